/*
 * Reads JSON assets under one root folder, checks their size and nesting, parses them and keeps
 * the result in a cache keyed by reference. Listing a folder goes through the same loading path,
 * so its entries point into that cache. A failed load throws and caches nothing, so a later call
 * reads the file again.
 */
#include "platform/scene/Assets.hpp"

#include <algorithm>
#include <string>

#include "platform/store/FileIo.hpp"

namespace lanefall::platform {

namespace fs = std::filesystem;

Assets::Assets(fs::path root) : root_(std::move(root)) {}

fs::path Assets::PathOf(std::string_view ref, std::string_view extension) const {
    fs::path p = root_ / fs::path(std::string(ref));
    // Appended rather than set with replace_extension, so a dot in the name survives: "maps/v1.2"
    // becomes "maps/v1.2.json".
    p += std::string(extension);
    return p;
}

const Json& Assets::Load(std::string_view ref) {
    if (auto it = cache_.find(ref); it != cache_.end()) return it->second;
    fs::path path = PathOf(ref, ".json");
    std::string text, why;
    if (ReadRegularFile(path, kMaxAssetBytes, text, why) != ReadStatus::Ok)
        throw AssetError("cannot open asset " + path.string() + ": " + why);
    // Deeper than any asset is made; built and walked, it would overflow the stack.
    if (JsonNestingDepth(text) > kMaxAssetDepth)
        throw AssetError("asset " + path.string() + " nests values deeper than " +
                         std::to_string(kMaxAssetDepth) + " levels");
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::exception& e) {
        // Not only syntax: a number beyond a double (1e400) is an error of the reader too.
        throw AssetError("asset " + path.string() + " is not valid JSON: " + e.what());
    }
    // Map nodes never move, so this reference stays good while other assets load; the pointers
    // LoadAll hands out depend on that.
    return cache_.emplace(std::string(ref), std::move(parsed)).first->second;
}

std::vector<DataAsset> Assets::LoadAll(std::string_view folder) {
    fs::path dir = root_ / fs::path(std::string(folder));
    std::vector<std::string> refs;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
            fs::path rel = fs::relative(entry.path(), root_);
            rel.replace_extension();
            refs.push_back(rel.generic_string());
        }
    }
    // Directory iteration promises no order; sorting gives the same list on each run.
    std::sort(refs.begin(), refs.end());
    std::vector<DataAsset> out;
    out.reserve(refs.size());
    for (const auto& ref : refs) {
        const Json& json = Load(ref);
        out.push_back({fs::path(ref).filename().string(), ref, &json});
    }
    return out;
}

}  // namespace lanefall::platform
