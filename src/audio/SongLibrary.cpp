#include "audio/SongLibrary.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "platform/FileIo.hpp"
#include "platform/Json.hpp"
#include "platform/SettingsStore.hpp"

namespace lanefall {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInfoFile = "song.json";
constexpr const char* kDelayFile = "beats.mid.txt";
constexpr std::uintmax_t kMaxInfoBytes = 64 * 1024;
// A 30-minute song heard at most about ten onsets a second is well under this.
constexpr std::size_t kMaxHeardBytes = 8 * 1024 * 1024;
// A tag can be any length; song.json must stay well under the size it is read at.
constexpr std::size_t kMaxTitleBytes = 1024;

// Text as UTF-8: a byte that starts no valid sequence is taken as Latin-1, as old tags and
// file names written on other systems are. The settings and song.json hold only UTF-8.
std::string utf8Text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        bool valid = n > 0 && i + n <= text.size() && !(n == 2 && b < 0xC2) && !(b > 0xF4);
        for (std::size_t k = 1; valid && k < n; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && n == 3) {
            const auto c = static_cast<unsigned char>(text[i + 1]);
            valid = !(b == 0xE0 && c < 0xA0) && !(b == 0xED && c >= 0xA0);  // overlong, surrogate
        }
        if (valid && n == 4) {
            const auto c = static_cast<unsigned char>(text[i + 1]);
            valid = !(b == 0xF0 && c < 0x90) && !(b == 0xF4 && c >= 0x90);
        }
        if (valid) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
            ++i;
        }
    }
    return out;
}

// What song.json says, or the fallback when it says nothing usable there.
std::string textField(const platform::Json& json, const char* key, const std::string& fallback) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : fallback;
}

double numberField(const platform::Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) && v > 0 && v < 1e9 ? v : 0;
}

std::int64_t orderField(const platform::Json& json) {
    auto it = json.find("order");
    return it != json.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// A folder name from the song's file name: no separators, no leading dot, not too long.
std::string folderName(const fs::path& song) {
    std::string name;
    for (char c : song.stem().string())
        name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    name = SongLibrary::Utf8(name);
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    if (name.size() > 80) {
        name.resize(80);
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();  // not half a character
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return name.empty() ? "song" : name;
}

bool writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

std::string SongLibrary::Utf8(std::string_view text) { return utf8Text(text); }

std::vector<LibrarySong> SongLibrary::List() const {
    std::vector<std::pair<std::int64_t, LibrarySong>> found;
    std::error_code ec;
    if (root_.empty() || !fs::is_directory(folder(), ec)) return {};
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !it->is_directory(ec)) continue;
        LibrarySong song;
        song.name = name;
        song.title = name;
        std::int64_t order = 0;
        const fs::path info = it->path() / kInfoFile;
        std::ifstream in(info, std::ios::binary);
        platform::Json json;
        if (in && fs::file_size(info, ec) <= kMaxInfoBytes)
            json = platform::Json::parse(in, nullptr, false);
        if (!json.is_object()) {
            song.missing = "its description is missing or damaged";
        } else {
            song.title = textField(json, "title", name);
            if (song.title.empty()) song.title = name;
            const fs::path audio = fs::path(textField(json, "audio", "")).filename();
            if (!audio.empty()) song.audio = it->path() / audio;
            song.length = static_cast<float>(numberField(json, "length"));
            song.bpm = numberField(json, "bpm");
            order = orderField(json);
            if (auto t = json.find("tempo_strength"); t != json.end() && t->is_number()) {
                const double v = t->get<double>();
                if (std::isfinite(v) && v >= 0 && v <= 1) song.tempoStrength = v;
            }
        }
        song.delays = it->path() / kDelayFile;
        song.maps[static_cast<std::size_t>(SongLevel::Normal)] = song.delays;
        for (SongLevel level : {SongLevel::Easy, SongLevel::Hard})
            if (fs::is_regular_file(it->path() / MapFile(level), ec))
                song.maps[static_cast<std::size_t>(level)] = it->path() / MapFile(level);
        if (fs::is_regular_file(it->path() / kHeardFile, ec)) song.heard = it->path() / kHeardFile;
        if (song.missing.empty() && !fs::is_regular_file(song.audio, ec))
            song.missing = "its audio file is missing";
        if (song.missing.empty() && !fs::is_regular_file(song.delays, ec))
            song.missing = "its beats are missing";
        found.emplace_back(order, std::move(song));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.name < b.second.name;
    });
    std::vector<LibrarySong> songs;
    for (auto& [order, song] : found) songs.push_back(std::move(song));
    return songs;
}

std::string SongLibrary::Add(const fs::path& song, std::string_view delayFile,
                             const std::string& title, float length, double bpm,
                             std::string& error, const std::vector<SongFile>& more,
                             const platform::Json& extraInfo) const {
    error.clear();
    if (root_.empty()) {
        error = "no data folder to keep it in";
        return {};
    }
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(song, ec);
    if (ec) {
        error = "cannot be read";
        return {};
    }
    if (bytes > kMaxSongBytes) {
        error = "larger than 1 GiB, too large to keep";
        return {};
    }
    fs::create_directories(folder(), ec);
    std::int64_t order = 1;
    for (const LibrarySong& s : List()) {
        std::ifstream in(folder() / s.name / kInfoFile, std::ios::binary);
        platform::Json json = platform::Json::parse(in, nullptr, false);
        if (json.is_object()) order = std::max(order, orderField(json) + 1);
    }
    const std::string base = folderName(song);
    std::string name = base;
    for (int n = 2; fs::exists(folder() / name, ec); ++n) name = base + " " + std::to_string(n);

    // Built beside the library under a hidden name, then renamed in whole.
    const fs::path part = folder() / ("." + name + ".part");
    fs::remove_all(part, ec);
    auto fail = [&](const std::string& why) {
        fs::remove_all(part, ec);
        error = why;
        return std::string();
    };
    if (!fs::create_directory(part, ec)) return fail("cannot write the data folder");
    const std::string audioName = SongLibrary::Utf8("audio" + song.extension().string());
    if (!fs::copy_file(song, part / audioName, ec) || ec) return fail("cannot copy the song");
    if (!writeFile(part / kDelayFile, delayFile)) return fail("cannot write its beats");
    for (const SongFile& file : more)
        if (file.name.empty() || file.name.find('/') != std::string::npos ||
            !writeFile(part / file.name, file.bytes))
            return fail("cannot write its beats");
    platform::Json info = {{"title", SongLibrary::Utf8(title.substr(0, kMaxTitleBytes))},
                           {"audio", audioName},
                           {"length", length},
                           {"bpm", bpm},
                           {"order", order},
                           {"source", SongLibrary::Utf8(song.filename().string())}};
    if (extraInfo.is_object())
        for (const auto& [key, value] : extraInfo.items())
            if (!info.contains(key)) info[key] = value;
    if (!writeFile(part / kInfoFile, info.dump(2) + "\n"))
        return fail("cannot write its description");
    fs::rename(part, folder() / name, ec);
    if (ec) return fail("cannot write the data folder");
    return name;
}

bool SongLibrary::Remove(const std::string& name) const {
    if (root_.empty() || name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return false;
    std::error_code ec;
    const fs::path target = folder() / name;
    if (!fs::exists(target, ec)) return false;
    // Renamed away first, so a removal cut short never leaves half a song listed.
    const fs::path gone = folder() / ("." + name + ".gone");
    fs::remove_all(gone, ec);
    fs::rename(target, gone, ec);
    if (ec) return false;
    fs::remove_all(gone, ec);
    return true;
}

bool SongLibrary::Update(const std::string& name, const std::vector<SongFile>& files,
                         const platform::Json& changes) const {
    if (root_.empty() || name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return false;
    const fs::path entry = folder() / name;
    std::error_code ec;
    if (!fs::is_directory(entry, ec)) return false;
    for (const SongFile& file : files) {
        if (file.name.empty() || file.name.find('/') != std::string::npos || file.name == kInfoFile)
            return false;
        if (!platform::ReplaceFileWith(entry / file.name, file.bytes).empty()) return false;
    }
    if (!changes.is_object() || changes.empty()) return true;
    std::string text, why;
    if (platform::ReadRegularFile(entry / kInfoFile, kMaxInfoBytes, text, why) !=
        platform::ReadStatus::Ok)
        return false;
    platform::Json info = platform::Json::parse(text, nullptr, false);
    if (!info.is_object()) return false;
    for (const auto& [key, value] : changes.items()) info[key] = value;
    return platform::ReplaceFileWith(entry / kInfoFile, info.dump(2) + "\n").empty();
}

namespace {

std::string bestKey(const std::string& name, SongLevel level) {
    // Normal keeps the key bests had before there were levels.
    return level == SongLevel::Normal ? "MySongs/" + name
                                      : "MySongs/" + name + "/" + std::string(SongLevelName(level));
}

}  // namespace

std::int32_t SongLibrary::BestTotal(const platform::SettingsStore& store, const std::string& name,
                                    SongLevel level) {
    return store.GetInt(bestKey(name, level), 0);
}

void SongLibrary::RecordTotal(platform::SettingsStore& store, const std::string& name,
                              std::int32_t total, SongLevel level) {
    if (name.empty() || total <= BestTotal(store, name, level)) return;
    store.SetInt(bestKey(name, level), total);
}

SongLevel SongLibrary::ChosenLevel(const platform::SettingsStore& store, const std::string& name) {
    const std::string chosen = store.GetString("MySongs/" + name + "/Level", "Normal");
    for (SongLevel level : kSongLevels)
        if (chosen == SongLevelName(level)) return level;
    return SongLevel::Normal;
}

void SongLibrary::ChooseLevel(platform::SettingsStore& store, const std::string& name,
                              SongLevel level) {
    if (name.empty()) return;
    store.SetString("MySongs/" + name + "/Level", SongLevelName(level));
}

void SongLibrary::ForgetRecords(platform::SettingsStore& store, const std::string& name) {
    for (SongLevel level : kSongLevels)
        if (store.HasKey(bestKey(name, level))) store.SetInt(bestKey(name, level), 0);
    if (store.HasKey("MySongs/" + name + "/Level")) store.SetString("MySongs/" + name + "/Level", "");
}

const char* SongLibrary::MapFile(SongLevel level) {
    return level == SongLevel::Easy ? "easy.mid.txt" : level == SongLevel::Hard ? "hard.mid.txt"
                                                                                : kDelayFile;
}

std::string SongLibrary::HeardJson(const platform::FoundBeats& found) {
    platform::Json beats = platform::Json::array(), onsets = platform::Json::array();
    for (double b : found.beats) beats.push_back(std::round(b * 1e5) / 1e5);
    for (const platform::Onset& o : found.onsets)
        onsets.push_back({std::round(o.time * 1e5) / 1e5, std::round(o.strength * 1e3) / 1e3});
    const platform::Json heard = {{"bpm", found.bpm},
                                  {"first_sound", found.firstSound},
                                  {"tempo_strength", found.tempoStrength},
                                  {"beats", std::move(beats)},
                                  {"onsets", std::move(onsets)}};
    return heard.dump() + "\n";
}

bool SongLibrary::ReadHeard(const fs::path& file, platform::FoundBeats& out) {
    std::string text, why;
    if (platform::ReadRegularFile(file, kMaxHeardBytes, text, why) != platform::ReadStatus::Ok)
        return false;
    const platform::Json json = platform::Json::parse(text, nullptr, false);
    if (!json.is_object()) return false;
    auto number = [&](const char* key, double& to) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number() || !std::isfinite(it->get<double>())) return false;
        to = it->get<double>();
        return true;
    };
    platform::FoundBeats found;
    if (!number("bpm", found.bpm) || !number("first_sound", found.firstSound)) return false;
    number("tempo_strength", found.tempoStrength);
    const auto beats = json.find("beats");
    const auto onsets = json.find("onsets");
    if (beats == json.end() || !beats->is_array() || onsets == json.end() || !onsets->is_array())
        return false;
    double last = -1e9;
    for (const platform::Json& b : *beats) {
        if (!b.is_number() || !std::isfinite(b.get<double>()) || b.get<double>() < last)
            return false;
        found.beats.push_back(last = b.get<double>());
    }
    last = -1e9;
    for (const platform::Json& o : *onsets) {
        if (!o.is_array() || o.size() != 2 || !o[0].is_number() || !o[1].is_number()) return false;
        const double t = o[0].get<double>(), s = o[1].get<double>();
        if (!std::isfinite(t) || t < last || !(s >= 0 && s <= 1)) return false;
        found.onsets.push_back({last = t, static_cast<float>(s)});
    }
    found.times = found.beats;
    out = std::move(found);
    return true;
}

}  // namespace lanefall
