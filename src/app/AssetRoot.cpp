/*
 * Looks for the game's assets and window icon on disk, and asks the system for the running
 * program's own path. The lookups are probes: a file-system error lands in an error_code instead
 * of being thrown, so a place that cannot be read counts as absent and the next one is tried. The
 * executable's path is passed in, and an empty one rules out the installed places.
 */
#include "app/AssetRoot.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace lanefall {

namespace {

bool inBuildTree(const std::filesystem::path& executable) {
    const std::filesystem::path tree =
        std::filesystem::path(LANEFALL_BUILD_TREE).lexically_normal();
    const std::filesystem::path file = executable.lexically_normal();
    // Whole path elements are compared, so the tree /a/build holds /a/build/game but not
    // /a/build2/game. Only the text of the paths counts; links are not followed here.
    auto [t, f] = std::mismatch(tree.begin(), tree.end(), file.begin(), file.end());
    // A trailing separator of the tree leaves an empty last element.
    return t == tree.end() || (std::next(t) == tree.end() && t->empty());
}

}  // namespace

std::filesystem::path FindAssetRoot(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& executable,
                                    const char* environment) {
    if (given) return *given;
    std::filesystem::path installed;
    if (!executable.empty()) {
        installed = (executable.parent_path() / LANEFALL_INSTALLED_ASSETS).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_regular_file(installed / "scene.json", ec)) return installed;
    }
    if (environment != nullptr && *environment != '\0') return environment;
    // An empty executable ends here, so the return below always has an installed folder that was
    // filled in.
    if (executable.empty() || inBuildTree(executable)) return LANEFALL_SOURCE_ASSETS;
    return installed;
}

std::filesystem::path FindWindowIcon(const std::filesystem::path& executable) {
    if (executable.empty()) return {};
    std::error_code ec;
    std::filesystem::path installed =
        (executable.parent_path() / LANEFALL_INSTALLED_ICON).lexically_normal();
    if (std::filesystem::is_regular_file(installed, ec)) return installed;
    if (inBuildTree(executable) && std::filesystem::is_regular_file(LANEFALL_BUILD_ICON, ec))
        return LANEFALL_BUILD_ICON;
    return {};
}

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

}  // namespace lanefall
