/*
 * Turns a catalogue's JSON into an AudioScriptable, checking every field on the way.
 * ReadAudioScriptable refuses unknown members first, then reads the top fields and passes each
 * element of SetAudio to readEntry. The small readers share one convention: where is the path of
 * the enclosing object, used in error texts, and an absent optional field leaves the output as it
 * was, so the defaults in the structs apply. The first fault throws, so a caller never gets a
 * half-read asset.
 */
#include "audio/AudioScriptable.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>

namespace lanefall {

namespace {

using platform::Json;

// Gives messages such as "SetAudio[2].Volume: out of range"; at the top level, where the path is
// empty, the text stands alone.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::invalid_argument(where.empty() ? what : where + ": " + what);
}

// Authored members only: a misspelt field is an error rather than a silent default.
void onlyMembers(const Json& j, const std::string& where,
                 std::initializer_list<std::string_view> known) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool found = false;
        for (std::string_view k : known) found = found || it.key() == k;
        if (!found) fail(where, "unknown field '" + it.key() + "'");
    }
}

// The result points into j and lives no longer than it. Null means absent and optional; a key that
// is present with a wrong type is returned for the caller to refuse.
const Json* member(const Json& j, const char* key, const std::string& where, bool required) {
    auto it = j.find(key);
    if (it != j.end()) return &*it;
    if (required) fail(where, "'" + std::string(key) + "' is missing");
    return nullptr;
}

std::string field(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

// Empty text is accepted here; fields that may not be empty are checked by the caller.
void readText(const Json& j, const char* key, const std::string& where, bool required,
              std::string& out) {
    const Json* v = member(j, key, where, required);
    if (v == nullptr) return;
    if (!v->is_string()) fail(field(where, key), "expected text");
    out = v->get<std::string>();
}

void readFloat(const Json& j, const char* key, const std::string& where, float& out) {
    const Json* v = member(j, key, where, false);
    if (v == nullptr) return;
    if (!v->is_number()) fail(field(where, key), "expected a number");
    // Checked as a double before narrowing: 1e39 is finite as a double but beyond the largest
    // float, and casting it would be undefined.
    double d = v->get<double>();
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        fail(field(where, key), "out of range");
    out = static_cast<float>(d);
}

// A fractional number such as 120.5 is refused, not rounded. high must not be negative, as it is
// cast to unsigned for the first range check.
std::int64_t readInteger(const Json& v, const std::string& where, std::int64_t low,
                         std::int64_t high) {
    if (!v.is_number_integer()) fail(where, "expected a whole number");
    // Has to come before the signed read: 18446744073709551615 would turn into -1 there and pass
    // as a valid Level.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(high))
        fail(where, "out of range");
    std::int64_t i = v.get<std::int64_t>();
    if (i < low || i > high) fail(where, "out of range");
    return i;
}

template <typename Enum, std::size_t N>
Enum readEnum(const Json& j, const char* key, const std::string& where, Enum fallback,
              const std::array<Enum, N>& values, std::string_view (*name)(Enum)) {
    const Json* v = member(j, key, where, false);
    if (v == nullptr) return fallback;
    if (v->is_string()) {
        for (Enum e : values)
            if (name(e) == v->get<std::string>()) return e;
        fail(field(where, key), "unknown value '" + v->get<std::string>() + "'");
    }
    // A number is a position in values, not a cast to the enum. In AllAudioTypes the two agree, so
    // 3 gives FX.
    std::int64_t i = readInteger(*v, field(where, key), 0, static_cast<std::int64_t>(N) - 1);
    return values[static_cast<std::size_t>(i)];
}

AllAudio readEntry(const Json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "expected an object");
    onlyMembers(
        j, where,
        {"AudioName", "Dossier", "Volume", "Pitch", "Audio", "NameMidi", "BPM", "TimeSpawn"});
    AllAudio entry;
    readText(j, "AudioName", where, true, entry.AudioName);
    if (entry.AudioName.empty()) fail(field(where, "AudioName"), "empty");
    readText(j, "Dossier", where, false, entry.Dossier);
    readFloat(j, "Volume", where, entry.Volume);
    readFloat(j, "Pitch", where, entry.Pitch);
    // Zero is let through; only a pitch below zero is refused.
    if (entry.Pitch < 0) fail(field(where, "Pitch"), "negative");
    readText(j, "Audio", where, true, entry.Audio.Ref);
    // A reference ending in a slash, such as "audio/clips/", has no last part and so names no
    // clip.
    if (entry.Audio.Name().empty()) fail(field(where, "Audio"), "names no clip");
    readText(j, "NameMidi", where, false, entry.NameMidi);
    if (const Json* bpm = member(j, "BPM", where, false))
        entry.BPM = static_cast<std::uint32_t>(
            readInteger(*bpm, field(where, "BPM"), 0, std::numeric_limits<std::uint32_t>::max()));
    if (const Json* delays = member(j, "TimeSpawn", where, false)) {
        std::string at = field(where, "TimeSpawn");
        if (!delays->is_array()) fail(at, "expected an array of milliseconds");
        entry.TimeSpawn.reserve(delays->size());
        // The index goes into the path, so a bad delay is reported as, for example,
        // "SetAudio[0].TimeSpawn[3]".
        for (std::size_t i = 0; i < delays->size(); ++i)
            entry.TimeSpawn.push_back(static_cast<std::int32_t>(
                readInteger((*delays)[i], at + "[" + std::to_string(i) + "]",
                            std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max())));
    }
    return entry;
}

}  // namespace

AudioScriptable ReadAudioScriptable(const Json& json) {
    const std::string top;
    if (!json.is_object()) fail(top, "expected an object");
    onlyMembers(json, top, {"ThisGameType", "Level", "CategorieName", "ThisType", "SetAudio"});
    AudioScriptable asset;
    asset.ThisGameType =
        readEnum(json, "ThisGameType", top, GameType::Standard, kGameTypes, &GameTypeName);
    if (const Json* level = member(json, "Level", top, false))
        asset.Level = static_cast<std::int32_t>(
            readInteger(*level, "Level", std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max()));
    readText(json, "CategorieName", top, true, asset.CategorieName);
    // The call throws when the field is missing, so the MBG fallback given to readEnum is never
    // used.
    if (member(json, "ThisType", top, true) != nullptr)
        asset.ThisType =
            readEnum(json, "ThisType", top, AudioType::MBG, AllAudioTypes, &AudioTypeName);
    const Json* entries = member(json, "SetAudio", top, true);
    if (!entries->is_array()) fail("SetAudio", "expected an array of entries");
    asset.SetAudio.reserve(entries->size());
    for (std::size_t i = 0; i < entries->size(); ++i)
        asset.SetAudio.push_back(readEntry((*entries)[i], "SetAudio[" + std::to_string(i) + "]"));
    return asset;
}

}  // namespace lanefall
