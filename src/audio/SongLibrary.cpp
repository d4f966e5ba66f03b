#include "audio/SongLibrary.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/Json.hpp"
#include "platform/SettingsStore.hpp"

namespace lanefall {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInfoFile = "song.json";
constexpr const char* kDelayFile = "beats.mid.txt";
constexpr std::uintmax_t kMaxInfoBytes = 64 * 1024;

// A folder name from the song's file name: no separators, no leading dot, not too long.
std::string folderName(const fs::path& song) {
    std::string name;
    for (char c : song.stem().string())
        name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    if (name.size() > 80) name.resize(80);
    return name.empty() ? "song" : name;
}

bool writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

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
            song.title = json.value("title", name);
            song.audio = it->path() / fs::path(json.value("audio", "")).filename();
            song.length = json.value("length", 0.0f);
            song.bpm = json.value("bpm", 0.0);
            order = json.value("order", std::int64_t{0});
        }
        song.delays = it->path() / kDelayFile;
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
                             std::string& error) const {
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
        if (json.is_object()) order = std::max(order, json.value("order", std::int64_t{0}) + 1);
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
    const std::string audioName = "audio" + song.extension().string();
    if (!fs::copy_file(song, part / audioName, ec) || ec) return fail("cannot copy the song");
    if (!writeFile(part / kDelayFile, delayFile)) return fail("cannot write its beats");
    platform::Json info = {{"title", title},   {"audio", audioName},
                           {"length", length}, {"bpm", bpm},
                           {"order", order},   {"source", song.filename().string()}};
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

std::int32_t SongLibrary::BestTotal(const platform::SettingsStore& store, const std::string& name) {
    return store.GetInt("MySongs/" + name, 0);
}

void SongLibrary::RecordTotal(platform::SettingsStore& store, const std::string& name,
                              std::int32_t total) {
    if (name.empty() || total <= BestTotal(store, name)) return;
    store.SetInt("MySongs/" + name, total);
}

}  // namespace lanefall
