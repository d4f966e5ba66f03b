/*
 * Picks the asset folder by trying sources in a fixed order, the first that applies winning. Of
 * the candidates, only the installed folder is looked at on disk.
 */
#include "app/AssetRoot.hpp"

#include <system_error>

namespace lanefall {

std::filesystem::path FindAssetRoot(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& executable,
                                    const char* environment) {
    if (given) return *given;
    if (!executable.empty()) {
        std::filesystem::path installed =
            (executable.parent_path() / LANEFALL_INSTALLED_ASSETS).lexically_normal();
        // With an error code, a folder that cannot be read counts as holding no scene instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(installed / "scene.json", ec)) return installed;
    }
    if (environment != nullptr && *environment != '\0') return environment;
    return LANEFALL_SOURCE_ASSETS;
}

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    // This link is Linux's; where reading it fails, the empty result makes FindAssetRoot skip the
    // installed folder.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

}  // namespace lanefall
