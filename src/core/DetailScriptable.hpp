#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameType.hpp"
#include "platform/base/Log.hpp"

namespace lanefall {

// One song of a mode's list with the player's record on it.
struct AllDetail {
    std::string CategorieName;
    std::string AudioName;  // the song's identity when stored records are merged
    std::int32_t Lvl = 0;
    std::int32_t Score = 0;
    bool Perfect = false;
    bool UnLock = false;

    friend bool operator==(const AllDetail&, const AllDetail&) = default;
};

// A mode's song list, authored as a data asset; its JSON form is also the stored song record.
struct DetailScriptable {
    std::string Name;  // the asset's name; not part of the JSON form
    std::vector<::lanefall::AllDetail> AllDetail;
    GameType ThisType = GameType::Standard;
    std::int32_t CurrIndex = 0;

    friend bool operator==(const DetailScriptable&, const DetailScriptable&) = default;
};

// Members come out in declaration order. Reading starts from a fresh record: a member that is
// missing or of the wrong JSON type keeps the fresh value, and a non-object song is skipped.
void to_json(nlohmann::ordered_json& j, const AllDetail& d);
void from_json(const nlohmann::ordered_json& j, AllDetail& d);
void to_json(nlohmann::ordered_json& j, const DetailScriptable& d);
void from_json(const nlohmann::ordered_json& j, DetailScriptable& d);

// Compact JSON text of the record (without Name).
std::string DetailToText(const DetailScriptable& d);

// Nothing when the text is not JSON or not an object; Name is left empty.
std::optional<DetailScriptable> DetailFromText(std::string_view text);

// An authored song list; `name` is the asset's file name without extension. A bad asset is an
// error line and nothing.
std::optional<DetailScriptable> LoadDetailScriptable(std::string name, std::string_view text,
                                                     platform::Log& log);

}  // namespace lanefall
