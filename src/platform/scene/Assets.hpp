#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Json.hpp"

namespace lanefall::platform {

// A data asset that is missing or not valid JSON; the message names the file.
class AssetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DataAsset {
    std::string name;  // file name without extension
    std::string ref;   // path relative to the asset root, without extension
    const Json* json;
};

// The authored data under one root folder. References are paths relative to the root without
// the extension ("data/levels/Standard"); a parsed file is kept for the whole run.
class Assets {
  public:
    // Far beyond what any asset needs; a file past them is refused with its name.
    static constexpr std::size_t kMaxAssetBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxAssetDepth = 512;

    explicit Assets(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path PathOf(std::string_view ref, std::string_view extension) const;

    const Json& Load(std::string_view ref);
    // Every .json file under the folder (recursively), in path order.
    std::vector<DataAsset> LoadAll(std::string_view folder);

  private:
    std::filesystem::path root_;
    std::map<std::string, Json, std::less<>> cache_;
};

}  // namespace lanefall::platform
