#include "audio/SongLibrary.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/store/FileIo.hpp"
#include "platform/store/SettingsStore.hpp"

namespace lanefall {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInfoFile = "song.json";
constexpr const char* kDelayFile = "beats.mid.txt";
constexpr std::uintmax_t kMaxInfoBytes = SongLibrary::kMaxInfoBytes;
// Beyond any count of imports: a hand-edited order past it is not one the library gave.
constexpr std::int64_t kMaxOrder = std::int64_t{1} << 53;
// A 30-minute song heard at most about ten onsets a second is well under this.
constexpr std::size_t kMaxHeardBytes = 8 * 1024 * 1024;
// A tag can be any length; song.json must stay well under the size it is read at.
constexpr std::size_t kMaxTitleBytes = 1024;

// Text as UTF-8: a byte that starts no valid sequence is taken as Latin-1, as old tags and
// file names written on other systems are. The settings and song.json hold only UTF-8.
std::string utf8Text(std::string_view text) {
    // The lead byte gives a sequence's length, its other bytes are checked, and a failure consumes
    // just one byte. E9 followed by a space claims three bytes, fails, and comes out as C3 A9, the
    // UTF-8 form of U+00E9; the space is then read by itself.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        // C0 and C1 could only start overlong forms, and a lead above F4 would pass U+10FFFF. The
        // length test stops a sequence cut off at the end of the text from being read past it.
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

// Zero stands for not known, so a missing, non-numeric, negative or huge value folds into it.
double numberField(const platform::Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) && v > 0 && v < 1e9 ? v : 0;
}

std::int64_t orderField(const platform::Json& json) {
    auto it = json.find("order");
    if (it == json.end() || !it->is_number_integer()) return 0;
    // An unsigned value past INT64_MAX reads as negative here, and is refused with the rest.
    const std::int64_t order = it->get<std::int64_t>();
    return order >= 0 && order <= kMaxOrder ? order : 0;
}

std::string errnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// A folder name from the song's file name: no separators, no leading dot, not too long.
std::string folderName(const fs::path& song) {
    std::string name;
    for (char c : song.stem().string())
        name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    name = SongLibrary::Utf8(name);
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    if (name.size() > SongLibrary::kMaxNameBytes) {
        // Cut before the character the limit falls in, never through it.
        std::size_t end = SongLibrary::kMaxNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name.empty() ? "song" : name;
}

// Why a new file was not put in place.
std::string whyNotWritten(const platform::ReplacingFile& out, const std::string& problem) {
    return out.FailedErrno() != 0 ? errnoText(out.FailedErrno()) : problem;
}

// A new file, written whole and synced; empty, or what went wrong.
std::string writeFile(const fs::path& file, std::string_view bytes) {
    platform::ReplacingFile out;
    platform::ReplaceOptions options;
    options.newFileOnly = true;
    std::string problem = out.Open(file, std::move(options));
    if (problem.empty()) {
        out.Write(bytes);
        problem = out.Commit();
    }
    // Its folder not synced is no failure here: the entry is synced whole before it is named.
    return out.InPlace() ? std::string() : whyNotWritten(out, problem);
}

// Copies a regular file of at most `maxBytes` into a new file, synced; empty, or what is
// wrong. Opened without blocking and checked before a byte is read, like every file read here.
std::string copyFile(const fs::path& from, const fs::path& to, std::uintmax_t maxBytes) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return errnoText(errno);
    struct stat st {};
    std::string why;
    if (::fstat(in, &st) != 0)
        why = errnoText(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        why = "larger than " + platform::SizeText(static_cast<std::size_t>(maxBytes));
    platform::ReplacingFile out;
    if (why.empty()) {
        platform::ReplaceOptions options;
        options.newFileOnly = true;
        if (std::string problem = out.Open(to, std::move(options)); !problem.empty())
            why = whyNotWritten(out, problem);
    }
    std::vector<char> buffer(why.empty() ? std::size_t{1} << 20 : 0);
    std::uintmax_t copied = 0;
    while (why.empty()) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = errnoText(errno);
        if (n <= 0) break;
        copied += static_cast<std::uintmax_t>(n);
        // One that grows while it is copied is held to the same limit.
        if (copied > maxBytes)
            why = "larger than " + platform::SizeText(static_cast<std::size_t>(maxBytes));
        else if (!out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            why = errnoText(out.FailedErrno());
    }
    ::close(in);
    if (!why.empty()) return why;
    const std::string problem = out.Commit();
    return out.InPlace() ? std::string() : whyNotWritten(out, problem);
}

// A folder's entries on disk: a new or renamed entry in it survives a power cut only then.
// Some file systems cannot sync a folder (EINVAL); nothing more can be done there.
std::string syncFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoText(errno);
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err == 0 || err == EINVAL ? std::string() : errnoText(err);
}

// A hidden folder an import or a removal leaves when it is cut short: ".NAME.part",
// ".NAME.part-XXXXXX" or ".NAME.gone".
bool leftoverName(const std::string& name) {
    if (name.size() < 2 || name.front() != '.') return false;
    if (name.ends_with(".part") || name.ends_with(".gone")) return true;
    const std::size_t at = name.rfind(".part-");
    return at != std::string::npos && at > 0 && name.size() == at + 12;
}

// A folder held with an advisory lock while this process builds in it, so that a listing in
// another process sees it is in use and leaves it.
struct HeldFolder {
    int fd = -1;
    ~HeldFolder() {
        if (fd >= 0) ::close(fd);
    }
    // False when another process holds it, or it went before the lock was taken.
    bool Hold(const fs::path& dir) {
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
    }
};

// song.json of an entry, or null (discarded) when it cannot be read as one.
platform::Json readInfo(const fs::path& file) {
    std::string text, why;
    if (platform::ReadRegularFile(file, kMaxInfoBytes, text, why) != platform::ReadStatus::Ok)
        return platform::Json(platform::Json::value_t::discarded);
    return platform::Json::parse(text, nullptr, false);
}

}  // namespace

std::string SongLibrary::Utf8(std::string_view text) {
    return utf8Text(text);
}

void SongLibrary::removeLeftovers() const {
    leftover_.clear();
    std::error_code ec;
    std::vector<fs::path> left;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
        if (leftoverName(it->path().filename().string())) left.push_back(it->path());
    for (const fs::path& path : left) {
        HeldFolder held;
        if (!held.Hold(path) && held.fd >= 0) continue;  // being built or removed right now
        std::error_code removeEc;
        fs::remove_all(path, removeEc);
        if (removeEc && leftover_.empty())
            leftover_ = "cannot remove " + path.string() +
                        ", left by an import or a removal "
                        "that was cut short (" +
                        removeEc.message() + ")";
    }
}

std::vector<LibrarySong> SongLibrary::List() const {
    std::vector<std::pair<std::int64_t, LibrarySong>> found;
    std::error_code ec;
    leftover_.clear();
    if (root_.empty() || !fs::is_directory(folder(), ec)) return {};
    // Only the game that holds the data folder imports: another's folders are never in flight.
    if (!readOnly_) removeLeftovers();
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !it->is_directory(ec)) continue;
        LibrarySong song;
        song.name = name;
        song.title = name;
        std::int64_t order = 0;
        const platform::Json json = readInfo(it->path() / kInfoFile);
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
            song.order = order;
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
                             const std::string& title, float length, double bpm, std::string& error,
                             const std::vector<SongFile>& more,
                             const platform::Json& extraInfo) const {
    error.clear();
    if (root_.empty()) {
        error = "no data folder to keep it in";
        return {};
    }
    if (readOnly_) {
        error = "another game is running on the data folder";
        return {};
    }
    if (std::string why = platform::RegularFileProblem(song); !why.empty()) {
        error = "cannot be read: " + why;
        return {};
    }
    std::error_code ec;
    const bool madeFolder = !fs::exists(folder(), ec);
    fs::create_directories(folder(), ec);
    if (ec) {
        error = "cannot write the data folder (" + ec.message() + ")";
        return {};
    }
    if (madeFolder) {
        if (std::string why = syncFolder(root_); !why.empty()) {
            error = "cannot write the data folder (" + why + ")";
            return {};
        }
    }
    std::int64_t order = 1;
    for (const LibrarySong& s : List()) order = std::max(order, s.order + 1);

    // Built under a hidden name of this process's own, so that another game importing a song
    // of the same name at the same moment never mixes its files in; then renamed in whole.
    const std::string base = folderName(song);
    std::string part;
    HeldFolder held;
    for (int attempt = 0; attempt < 10; ++attempt) {
        part = (folder() / ("." + base + ".part-XXXXXX")).string();
        if (::mkdtemp(part.data()) == nullptr) {
            error = "cannot write the data folder (" + errnoText(errno) + ")";
            return {};
        }
        // Another game's listing may have taken it for a leftover before the lock: anew then.
        if (held.Hold(part)) break;
        if (held.fd >= 0) ::close(std::exchange(held.fd, -1));
        part.clear();
    }
    if (part.empty()) {
        error = "cannot write the data folder (its folders keep vanishing)";
        return {};
    }
    auto fail = [&](const std::string& why) {
        fs::remove_all(part, ec);
        error = why;
        return std::string();
    };
    if (::chmod(part.c_str(), 0755) != 0) return fail("cannot write the data folder");
    const fs::path partPath = part;
    const std::string audioName = SongLibrary::Utf8("audio" + song.extension().string());
    if (std::string why = copyFile(song, partPath / audioName, kMaxSongBytes); !why.empty())
        return fail(why.starts_with("larger than") ? why + ", too large to keep"
                                                   : "cannot copy the song (" + why + ")");
    if (std::string why = writeFile(partPath / kDelayFile, delayFile); !why.empty())
        return fail("cannot write its beats (" + why + ")");
    for (const SongFile& file : more) {
        if (file.name.empty() || file.name.find('/') != std::string::npos)
            return fail("cannot write its beats");
        if (std::string why = writeFile(partPath / file.name, file.bytes); !why.empty())
            return fail("cannot write its beats (" + why + ")");
    }
    platform::Json info = {{"title", SongLibrary::Utf8(title.substr(0, kMaxTitleBytes))},
                           {"audio", audioName},
                           {"length", length},
                           {"bpm", bpm},
                           {"order", order},
                           {"source", SongLibrary::Utf8(song.filename().string())}};
    if (extraInfo.is_object())
        for (const auto& [key, value] : extraInfo.items())
            if (!info.contains(key)) info[key] = value;
    if (std::string why =
            writeFile(partPath / kInfoFile,
                      info.dump(2, ' ', false, platform::Json::error_handler_t::replace) + "\n");
        !why.empty())
        return fail("cannot write its description (" + why + ")");
    if (std::string why = syncFolder(partPath); !why.empty())
        return fail("cannot write the data folder (" + why + ")");
    // A name taken meanwhile, by this game or another, is passed over for the next.
    std::string name = base;
    int err = EEXIST;
    for (int n = 2; n < 10000 && (err == EEXIST || err == ENOTEMPTY); ++n) {
        err = platform::RenameNoReplace(partPath, folder() / name);
        if (err == EEXIST || err == ENOTEMPTY) name = base + " " + std::to_string(n);
    }
    if (err != 0) return fail("cannot write the data folder (" + errnoText(err) + ")");
    if (std::string why = syncFolder(folder()); !why.empty()) {
        // In place, but perhaps not after a power cut: kept, and said.
        error = "kept, but the data folder could not be synced (" + why + ")";
    }
    return name;
}

bool SongLibrary::Remove(const std::string& name, std::string& error) const {
    error.clear();
    if (readOnly_) {
        error = "another game is running on the data folder";
        return false;
    }
    if (root_.empty() || name.empty() || name.front() == '.' || name == ".." ||
        name.find('/') != std::string::npos) {
        error = "no such song";
        return false;
    }
    std::error_code ec;
    const fs::path target = folder() / name;
    if (!fs::exists(fs::symlink_status(target, ec))) {
        error = "no such song";
        return false;
    }
    // Renamed away first, so a removal cut short never leaves half a song listed.
    const fs::path gone = folder() / ("." + name + ".gone");
    fs::remove_all(gone, ec);
    fs::rename(target, gone, ec);
    if (ec) {
        error = "cannot move " + target.string() + " (" + ec.message() + ")";
        return false;
    }
    (void)syncFolder(folder());
    fs::remove_all(gone, ec);
    if (ec)
        error = "its files could not all be deleted: " + gone.string() + " (" + ec.message() + ")";
    return true;
}

bool SongLibrary::Update(const std::string& name, const std::vector<SongFile>& files,
                         const platform::Json& changes) const {
    if (readOnly_) return false;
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
    if (store.HasKey("MySongs/" + name + "/Level"))
        store.SetString("MySongs/" + name + "/Level", "");
}

const char* SongLibrary::MapFile(SongLevel level) {
    return level == SongLevel::Easy   ? "easy.mid.txt"
           : level == SongLevel::Hard ? "hard.mid.txt"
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
