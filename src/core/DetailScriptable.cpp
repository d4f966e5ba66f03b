/*
 * Converts song lists to and from JSON text, tolerating damaged input field by field.
 * DetailFromText parses without exceptions and rejects anything but an object; from_json then
 * fills a fresh record through the Read helpers, which leave their target alone when a member is
 * absent or unsuitable. LoadDetailScriptable adds the asset's name and an error line on top of
 * that.
 */
#include "core/DetailScriptable.hpp"

#include <limits>
#include <utility>

namespace lanefall {

namespace {

using nlohmann::ordered_json;

void ReadString(const ordered_json& j, const char* member, std::string& out) {
    auto it = j.find(member);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
}

void ReadInt(const ordered_json& j, const char* member, std::int32_t& out) {
    auto it = j.find(member);
    if (it == j.end() || !it->is_number_integer()) return;
    // Unsigned values are compared unsigned: read as a signed 64-bit number, 18446744073709551615
    // would wrap to -1 and pass the range check below. A value outside 32 bits leaves out
    // unchanged rather than being clamped.
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            out = static_cast<std::int32_t>(u);
        return;
    }
    auto i = it->get<std::int64_t>();
    if (i >= std::numeric_limits<std::int32_t>::min() &&
        i <= std::numeric_limits<std::int32_t>::max())
        out = static_cast<std::int32_t>(i);
}

void ReadBool(const ordered_json& j, const char* member, bool& out) {
    auto it = j.find(member);
    if (it != j.end() && it->is_boolean()) out = it->get<bool>();
}

}  // namespace

void to_json(ordered_json& j, const AllDetail& d) {
    j = ordered_json::object();
    j["CategorieName"] = d.CategorieName;
    j["AudioName"] = d.AudioName;
    j["Lvl"] = d.Lvl;
    j["Score"] = d.Score;
    j["Perfect"] = d.Perfect;
    j["UnLock"] = d.UnLock;
}

void from_json(const ordered_json& j, AllDetail& d) {
    d = AllDetail{};
    if (!j.is_object()) return;
    ReadString(j, "CategorieName", d.CategorieName);
    ReadString(j, "AudioName", d.AudioName);
    ReadInt(j, "Lvl", d.Lvl);
    ReadInt(j, "Score", d.Score);
    ReadBool(j, "Perfect", d.Perfect);
    ReadBool(j, "UnLock", d.UnLock);
}

void to_json(ordered_json& j, const DetailScriptable& d) {
    j = ordered_json::object();
    j["AllDetail"] = d.AllDetail;
    j["ThisType"] = static_cast<std::int32_t>(d.ThisType);
    j["CurrIndex"] = d.CurrIndex;
}

void from_json(const ordered_json& j, DetailScriptable& d) {
    // The name is not in the JSON, so it is set aside before the reset and survives reading into a
    // named record.
    std::string name = std::move(d.Name);
    d = DetailScriptable{};
    d.Name = std::move(name);
    if (!j.is_object()) return;
    if (auto it = j.find("AllDetail"); it != j.end() && it->is_array()) {
        for (const auto& entry : *it)
            if (entry.is_object()) d.AllDetail.push_back(entry.get<AllDetail>());
    }
    // The number is checked before it becomes a GameType: 3 gives Infini, while 7 is ignored and
    // the fresh Standard stays. Nothing is the upper bound, so a mode added after it would be
    // dropped here until the bound moves too.
    auto type = static_cast<std::int32_t>(d.ThisType);
    ReadInt(j, "ThisType", type);
    if (type >= static_cast<std::int32_t>(GameType::Standard) &&
        type <= static_cast<std::int32_t>(GameType::Nothing))
        d.ThisType = static_cast<GameType>(type);
    ReadInt(j, "CurrIndex", d.CurrIndex);
}

std::string DetailToText(const DetailScriptable& d) {
    // Replacement rather than an exception: a bad byte in a name must not lose the whole record.
    return ordered_json(d).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<DetailScriptable> DetailFromText(std::string_view text) {
    ordered_json j = ordered_json::parse(text, nullptr, false);
    // A failed parse yields a discarded value; arrays and bare numbers parse well but are no
    // record.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j.get<DetailScriptable>();
}

std::optional<DetailScriptable> LoadDetailScriptable(std::string name, std::string_view text,
                                                     platform::Log& log) {
    auto detail = DetailFromText(text);
    if (!detail) {
        log.Error("Song list asset " + name + " is not a JSON object");
        return std::nullopt;
    }
    detail->Name = std::move(name);
    return detail;
}

}  // namespace lanefall
