/*
 * Checks where the program looks for its assets and its window icon, against a small tree of
 * folders in the temporary directory. SetUp gives one executable an assets folder with a scene and
 * another an assets folder without one, and the tests pass these paths to FindAssetRoot and
 * FindWindowIcon. The executables are only names here: the tests make no file for them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/AssetRoot.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;

// An installed layout (bin/lanefall beside its assets) and a bare executable elsewhere.
struct AssetRootTest : ::testing::Test {
    // Members are initialised in the order they are declared and the later ones are built from
    // root, so it must stay first.
    fs::path root =
        fs::temp_directory_path() / ("lanefall-asset-root-" + std::to_string(::getpid()));
    fs::path installedExe = root / "prefix/bin/lanefall";
    // lexically_normal folds the .. steps out: paths are compared part by part, and an unfolded
    // one would differ from the expected result.
    fs::path installedAssets =
        (installedExe.parent_path() / LANEFALL_INSTALLED_ASSETS).lexically_normal();
    fs::path bareExe = root / "build/lanefall";
    fs::path bareAssets = (bareExe.parent_path() / LANEFALL_INSTALLED_ASSETS).lexically_normal();
    fs::path builtExe = fs::path(LANEFALL_BUILD_TREE) / "src/lanefall";

    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(installedAssets);
        fs::create_directories(bareExe.parent_path());
        // scene.json is what makes this folder count as installed assets; the bare executable gets
        // the folder alone.
        std::ofstream(installedAssets / "scene.json") << "{}";
        // A folder where the installed assets would be, without a scene: not taken.
        fs::create_directories(
            (bareExe.parent_path() / LANEFALL_INSTALLED_ASSETS).lexically_normal());
    }
    void TearDown() override { fs::remove_all(root); }
};

TEST_F(AssetRootTest, GivenThenInstalledThenEnvironmentThenSourceTree) {
    // Not created by the test, so a given folder is taken as it is, without a look at what it
    // holds.
    const fs::path given = root / "mine";
    struct Case {
        std::optional<fs::path> given;
        fs::path executable;
        // Null stands for an unset variable; an empty string must be treated the same.
        const char* environment;
        fs::path expected;
    };
    for (const Case& c : {
             Case{given, installedExe, "/env/assets", given},
             Case{std::nullopt, installedExe, "/env/assets", installedAssets},
             Case{std::nullopt, bareExe, "/env/assets", "/env/assets"},
             Case{std::nullopt, fs::path(), "/env/assets", "/env/assets"},
             Case{std::nullopt, builtExe, "", LANEFALL_SOURCE_ASSETS},
             Case{std::nullopt, builtExe, nullptr, LANEFALL_SOURCE_ASSETS},
             Case{std::nullopt, fs::path(), nullptr, LANEFALL_SOURCE_ASSETS},
             // Out of the build folder the source tree is never taken: the installed folder
             // is named, for the start-up error to say what is missing.
             Case{std::nullopt, bareExe, nullptr, bareAssets},
             Case{std::nullopt, root / "build-elsewhere/lanefall", "",
                  root / "share/games/lanefall"},
         }) {
        EXPECT_EQ(FindAssetRoot(c.given, c.executable, c.environment), c.expected)
            << c.executable << " " << (c.environment ? c.environment : "(unset)");
    }
}

// The build folder's icon is taken only for the executable in that folder. A bare or unknown
// executable gets an empty path, though the installed icon exists by then.
TEST_F(AssetRootTest, WindowIconIsTheInstalledOneOrThisBuildFoldersOnly) {
    const fs::path icon = (installedExe.parent_path() / LANEFALL_INSTALLED_ICON).lexically_normal();
    fs::create_directories(icon.parent_path());
    std::ofstream(icon) << "png";
    EXPECT_EQ(FindWindowIcon(installedExe), icon);
    EXPECT_EQ(FindWindowIcon(bareExe), fs::path());
    EXPECT_EQ(FindWindowIcon(fs::path()), fs::path());
    EXPECT_EQ(FindWindowIcon(fs::path(LANEFALL_BUILD_TREE) / "src/lanefall"),
              fs::path(LANEFALL_BUILD_ICON));
}

TEST(ExecutablePath, IsThisTestProgram) {
    fs::path self = ExecutablePath();
    EXPECT_TRUE(self.is_absolute()) << self;
    // Tied to the name of the test binary: renaming that target means changing this.
    EXPECT_EQ(self.filename(), "test_app");
}

}  // namespace
}  // namespace lanefall
