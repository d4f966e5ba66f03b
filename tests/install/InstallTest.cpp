#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/RunCommand.hpp"

// This build installed into a temporary prefix, and packaged as a .deb unpacked into a throwaway
// root: each must play from where it landed.
namespace {

namespace fs = std::filesystem;
using lanefall::testing::RunCommand;

// The process id keeps two test runs on one machine from deleting each other's trees.
const fs::path kScratch =
    fs::temp_directory_path() / ("lanefall-install-" + std::to_string(::getpid()));

// Single quotes keep spaces and most shell characters literal; the path itself must not contain a
// single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

bool haveTool(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null 2>&1").exitCode == 0;
}

// The installed game, with an environment that points nowhere: it must find its own assets.
lanefall::testing::CommandOutcome runInstalled(const fs::path& executable,
                                               const std::string& args) {
    // The path must be absolute, because the shell has moved to / by the time it starts the game.
    // The arguments are pasted in unquoted, so a caller can end them with a redirection, which
    // then applies to the game alone.
    return RunCommand("cd / && LANEFALL_ASSETS=/nonexistent " + quoted(executable) +
                      " --data-dir " + quoted(kScratch / "data") + " " + args);
}

// A perfect bot's Standard game: it starts and every hit it makes is worth 3.
void expectBotGame(const fs::path& executable) {
    // The report goes to standard output, so standard error is dropped to keep stray messages out
    // of the JSON.
    auto r = runInstalled(executable,
                          "--headless --start Standard --bot perfect --frames 1500 "
                          "--report - 2>/dev/null");
    ASSERT_EQ(r.exitCode, 0) << executable << "\n" << r.output;
    nlohmann::json report = nlohmann::json::parse(r.output);
    ASSERT_EQ(report["games"].size(), 1u) << r.output;
    const nlohmann::json& hits = report["games"][0]["hits"];
    // Without a minimum, a game that recorded no hits would pass the loop below unnoticed.
    EXPECT_GE(hits.size(), 3u) << r.output;
    for (const auto& hit : hits) EXPECT_EQ(hit, 3) << r.output;
}

class Install : public ::testing::Test {
  protected:
    static inline fs::path prefix = kScratch / "prefix";

    static void SetUpTestSuite() {
        fs::remove_all(kScratch);
        fs::create_directories(kScratch);
        auto r = RunCommand(std::string(LANEFALL_CMAKE) + " --install " +
                            quoted(LANEFALL_BUILD_DIR) + " --prefix " + quoted(prefix) + " 2>&1");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    static void TearDownTestSuite() { fs::remove_all(kScratch); }

    static fs::path under(const std::string& folder, const std::string& rest) {
        // Joining paths with / drops everything on the left when the right side is absolute, so
        // the folder must be relative to stay inside the prefix.
        return prefix / folder / rest;
    }
};

TEST_F(Install, PutsTheGameItsAssetsAndItsDesktopFilesUnderThePrefix) {
    const std::string id = LANEFALL_APP_ID;
    const fs::path assets = prefix / LANEFALL_INSTALL_ASSETDIR;
    for (const fs::path& file :
         {under(LANEFALL_INSTALL_BINDIR, "lanefall"), assets / "scene.json",
          under(LANEFALL_INSTALL_DATADIR, "applications/" + id + ".desktop"),
          under(LANEFALL_INSTALL_DATADIR, "metainfo/" + id + ".metainfo.xml"),
          under(LANEFALL_INSTALL_MANDIR, "man6/lanefall.6.gz"),
          under(LANEFALL_INSTALL_DATADIR, "doc/lanefall/copyright"),
          under(LANEFALL_INSTALL_DATADIR, "doc/lanefall/changelog.gz"),
          under(LANEFALL_INSTALL_DATADIR, "doc/lanefall-data/copyright"),
          under(LANEFALL_INSTALL_DATADIR, "doc/lanefall-data/changelog.gz")})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // The newest entry of the changelog is this version.
    auto changes = RunCommand("gzip -dc " +
                              quoted(under(LANEFALL_INSTALL_DATADIR, "doc/lanefall/changelog.gz")));
    EXPECT_EQ(changes.output.rfind(std::string("lanefall (") + LANEFALL_VERSION + ")", 0), 0u)
        << changes.output.substr(0, 200);
    // Only what the game reads: no MIDI sources, no notes for authors.
    for (const auto& entry : fs::recursive_directory_iterator(assets)) {
        EXPECT_NE(entry.path().filename(), "midi") << entry.path();
        EXPECT_NE(entry.path().extension(), ".md") << entry.path();
    }
}

TEST_F(Install, IconIsAPngAtEveryHicolorSize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon = under(LANEFALL_INSTALL_DATADIR,
                                    "icons/hicolor/" + dimension + "/apps/" LANEFALL_APP_ID ".png");
        std::ifstream in(icon, std::ios::binary);
        ASSERT_TRUE(in) << icon;
        // The signature, then the header chunk with the width and height, big-endian.
        std::array<unsigned char, 24> head{};
        in.read(reinterpret_cast<char*>(head.data()), head.size());
        // The first signature byte is not a letter, so the comparison starts at the second. The
        // array starts zeroed, so a file too short to hold the signature fails here.
        ASSERT_EQ(std::string(reinterpret_cast<char*>(head.data()) + 1, 3), "PNG") << icon;
        auto word = [&](std::size_t at) {
            // Each byte is widened before shifting so that the top one cannot land in an int's
            // sign bit. Bytes 0, 0, 1, 0 give 1 << 8 = 256.
            return static_cast<int>(std::uint32_t{head[at]} << 24 |
                                    std::uint32_t{head[at + 1]} << 16 |
                                    std::uint32_t{head[at + 2]} << 8 | std::uint32_t{head[at + 3]});
        };
        // Eight signature bytes, four of chunk length and four of chunk type put the width at 16
        // and the height at 20.
        EXPECT_EQ(word(16), size) << icon;
        EXPECT_EQ(word(20), size) << icon;
    }
}

TEST_F(Install, InstalledGamePlaysWithItsOwnAssets) {
    const fs::path game = under(LANEFALL_INSTALL_BINDIR, "lanefall");
    auto r = runInstalled(game, "--headless --frames 60 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    expectBotGame(game);
}

TEST_F(Install, DesktopEntryAndMetainfoValidate) {
    const fs::path desktop =
        under(LANEFALL_INSTALL_DATADIR, "applications/" LANEFALL_APP_ID ".desktop");
    const fs::path metainfo =
        under(LANEFALL_INSTALL_DATADIR, "metainfo/" LANEFALL_APP_ID ".metainfo.xml");
    bool checked = false;
    if (haveTool("desktop-file-validate")) {
        auto r = RunCommand("desktop-file-validate " + quoted(desktop) + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "") << r.output;  // hints too
        checked = true;
    }
    if (haveTool("appstreamcli")) {
        auto r =
            RunCommand("appstreamcli validate --pedantic --no-net " + quoted(metainfo) + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Not a hint either: every line of one starts with its level and a colon.
        for (const char* level : {"E:", "W:", "I:", "P:"})
            EXPECT_EQ(r.output.find(level), std::string::npos) << r.output;
        checked = true;
    }
    if (!checked) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

// The manual page names every option the game takes, and renders without a warning.
TEST_F(Install, ManualPageHasEveryOptionOfTheHelp) {
    const fs::path page = under(LANEFALL_INSTALL_MANDIR, "man6/lanefall.6.gz");
    auto text = RunCommand("gzip -dc " + quoted(page));
    ASSERT_EQ(text.exitCode, 0);
    auto help = RunCommand(std::string(LANEFALL_BINARY) + " --help");
    ASSERT_EQ(help.exitCode, 0);
    // Every long option the help names: "--" and then lower-case letters and dashes.
    std::set<std::string> options;
    const std::string& h = help.output;
    for (std::size_t at = h.find("--"); at != std::string::npos; at = h.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < h.size() && ((h[end] >= 'a' && h[end] <= 'z') || h[end] == '-')) ++end;
        if (end > at + 3) options.insert(h.substr(at, end - at));
    }
    EXPECT_GT(options.size(), 15u);
    for (const std::string& name : options) {
        std::string inRoff = "\\fB";
        for (char c : name) inRoff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(text.output.find(inRoff), std::string::npos) << name;
    }
    // Dated, and with what each exit code means.
    EXPECT_EQ(text.output.find(".TH LANEFALL 6 \"\""), std::string::npos);
    const std::size_t status = text.output.find(".SH EXIT STATUS\n");
    ASSERT_NE(status, std::string::npos);
    for (const char* code : {".TP\n\\fB0\\fR\n", ".TP\n\\fB1\\fR\n", ".TP\n\\fB2\\fR\n"})
        EXPECT_NE(text.output.find(code, status), std::string::npos) << code;
    if (haveTool("groff")) {
        auto r = RunCommand("gzip -dc " + quoted(page) + " | groff -man -Tutf8 -ww -z 2>&1");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, "") << r.output;
    }
    if (haveTool("mandoc")) {
        auto r = RunCommand("gzip -dc " + quoted(page) + " | mandoc -Tlint 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "") << r.output;
    }
}

// The installed game's window carries the installed icon: it is no program of the build folder,
// so that icon is the only one it can take.
TEST_F(Install, InstalledGamesWindowShowsItsIcon) {
    if (!haveTool("xvfb-run") || !haveTool("xprop"))
        GTEST_SKIP() << "no xvfb-run or no xprop (x11-utils)";
    const fs::path game = under(LANEFALL_INSTALL_BINDIR, "lanefall");
    // The window's properties are read while it is open; the game stops itself after its
    // frames. The tests' dummy video driver is dropped so SDL talks to the X server.
    const fs::path script = kScratch / "icon.sh";
    std::ofstream(script) << quoted(game) << " --mute --data-dir " << quoted(kScratch / "data-icon")
                          << " --frames 1800 >/dev/null 2>&1 & game=$!\n"
                          << "timeout 60 sh -c 'until xprop -name Lanefall _NET_WM_ICON 2>/dev/null"
                             " | grep -q Icon; do sleep 0.1; done'\n"
                          << "xprop -name Lanefall _NET_WM_ICON 2>&1 | head -n 1\n"
                          << "kill $game; wait $game\n";
    auto r =
        RunCommand("cd / && env -u SDL_VIDEODRIVER xvfb-run -a -s \"-screen 0 1280x1024x24\" sh " +
                   quoted(script) + " 2>&1");
    EXPECT_NE(r.output.find("Icon (128 x 128)"), std::string::npos) << r.output;
}

// The two .deb files built by CPack, unpacked as dpkg would install them but into a throwaway
// root, and checked as Debian checks its own packages.
class Package : public ::testing::Test {
  protected:
    static inline fs::path scratch = kScratch / "deb";
    static inline fs::path game, data;  // lanefall and lanefall-data

    static void SetUpTestSuite() {
        if (!haveTool("dpkg-deb") || !haveTool("dpkg-shlibdeps")) return;
        fs::remove_all(kScratch);
        fs::create_directories(scratch);
        auto packed = RunCommand("cd " + quoted(scratch) + " && " + LANEFALL_CPACK + " --config " +
                                 quoted(fs::path(LANEFALL_BUILD_DIR) / "CPackConfig.cmake") +
                                 " -G DEB -B " + quoted(scratch / "out") + " 2>&1");
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
        for (const auto& entry : fs::directory_iterator(scratch / "out")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lanefall_", 0) == 0 && entry.path().extension() == ".deb")
                game = entry.path();
            if (name.rfind("lanefall-data_", 0) == 0 && entry.path().extension() == ".deb")
                data = entry.path();
        }
        ASSERT_FALSE(game.empty() || data.empty()) << packed.output;
    }
    static void TearDownTestSuite() { fs::remove_all(kScratch); }

    void SetUp() override {
        if (!haveTool("dpkg-deb") || !haveTool("dpkg-shlibdeps"))
            GTEST_SKIP() << "no dpkg-deb or dpkg-shlibdeps (dpkg-dev)";
        ASSERT_FALSE(game.empty() || data.empty());
    }

    static std::string field(const fs::path& deb, const std::string& name) {
        auto r = RunCommand("dpkg-deb -f " + quoted(deb) + " " + name);
        return r.output;
    }
};

TEST_F(Package, GameDependsOnItsDataAndEveryLibraryItLoads) {
    const std::string depends = field(game, "Depends");
    EXPECT_NE(depends.find(std::string("lanefall-data (= ") + LANEFALL_VERSION + ")"),
              std::string::npos)
        << depends;
    // Linked, and opened at run time (aubio, when a song is first listened to).
    for (const char* library : {"libsdl2-2.0-0", "libsdl2-ttf", "libopenal1", "libvorbisfile3",
                                "librubberband2", "libsndfile1", "libaubio5", "fonts-dejavu-core"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << "\n" << depends;
    EXPECT_EQ(field(game, "Section"), "games\n");
    EXPECT_EQ(field(data, "Section"), "games\n");
    EXPECT_EQ(field(data, "Architecture"), "all\n");
    EXPECT_EQ(field(data, "Depends"), "\n");
}

TEST_F(Package, UnpackedPlaysFromUsrGamesAndNeverFromTheBuildFolder) {
    const fs::path root = scratch / "root";
    fs::remove_all(root);
    auto unpacked = RunCommand("dpkg -x " + quoted(game) + " " + quoted(root) + " 2>&1");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    const fs::path executable = root / "usr/games/lanefall";
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/applications/" LANEFALL_APP_ID ".desktop"));
    // Without its data the game says where it looked, and the source tree stays out of it.
    auto lacking =
        RunCommand("cd / && env -u LANEFALL_ASSETS " + quoted(executable) + " --data-dir " +
                   quoted(kScratch / "data") + " --headless --frames 60 2>&1");
    EXPECT_EQ(lacking.exitCode, 1) << lacking.output;
    EXPECT_NE(lacking.output.find((root / "usr/share/games/lanefall").string()), std::string::npos)
        << lacking.output;

    unpacked = RunCommand("dpkg -x " + quoted(data) + " " + quoted(root) + " 2>&1");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/games/lanefall/scene.json"));
    auto r = runInstalled(executable, "--headless --frames 60 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    auto version = runInstalled(executable, "--version");
    EXPECT_EQ(version.output.rfind(std::string("Lanefall ") + LANEFALL_VERSION, 0), 0u)
        << version.output;
    expectBotGame(executable);
}

// No error and no warning from lintian on either package.
TEST_F(Package, LintianFindsNoErrorOrWarning) {
    if (!haveTool("lintian")) GTEST_SKIP() << "lintian is not installed (./scripts/deps --package)";
    // Its own temporary folder: lintian leaves files behind in it.
    const fs::path temporary = scratch / "lintian";
    fs::create_directories(temporary);
    auto r = RunCommand("TMPDIR=" + quoted(temporary) + " lintian --fail-on error,warning " +
                        quoted(game) + " " + quoted(data) + " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* level : {"E: ", "W: "})
        EXPECT_EQ(r.output.find(level), std::string::npos) << r.output;
}

}  // namespace
