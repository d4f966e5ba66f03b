/*
 * Keeps the settings as one JSON object in memory and writes the whole object to disk after a
 * change. Construction reads the file once; a file that cannot be read or holds no JSON object is
 * renamed away, and if that fails canSave_ goes false and later saves return at once. The getters
 * go through find() and the AsInt and AsFloat conversions without touching the disk. The setters
 * go through set(), which updates values_ before it calls save(), and save() turns an error text
 * or exception from writeFile() into one log line.
 */
#include "platform/FileSettingsStore.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace lanefall::platform {

namespace {

using nlohmann::json;

constexpr std::string_view kFileName = "settings.json";

std::string ErrnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// The parser stores non-negative integers as unsigned, and is_number_integer() is true for those
// too, so the unsigned case has to come first. There 2147483647 passes and 2147483648 gives
// nullopt instead of wrapping to a negative number. Floats give nullopt as well, even 2.0.
std::optional<std::int32_t> AsInt(const json& v) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(hi)) return static_cast<std::int32_t>(u);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= lo && i <= hi) return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

std::optional<float> AsFloat(const json& v) {
    if (v.is_number_float()) {
        double d = v.get<double>();
        // The range is tested before the cast because converting a double beyond float's range is
        // undefined; 1e300 is refused here.
        if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
            return static_cast<float>(d);
        return std::nullopt;
    }
    // Whole numbers share AsInt's range: 3000000000 is refused, while 3e9 is parsed as a float and
    // accepted above.
    if (auto i = AsInt(v)) return static_cast<float>(*i);
    return std::nullopt;
}

// Text the file can hold as is; anything else is written with replacement characters.
bool IsCleanUtf8(std::string_view s) {
    // dump() is strict by default and throws type_error on invalid UTF-8, so a trial serialization
    // does the checking.
    try {
        (void)json(std::string(s)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& out, int& err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        // Only ENOENT means a fresh store. Another error, such as a denied permission, makes
        // load() move the file aside, since treating it as missing would let the next save replace
        // it.
        return err == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    std::array<char, 1 << 16> buf{};
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close(), which may change errno.
            err = errno;
            ::close(fd);
            return ReadResult::Failed;
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. On
    // false, errno still holds the write error for the caller's message.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// 0 on success, else errno; EEXIST when `to` is taken, which is never overwritten.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the file system or kernel lacks the no-replace form, so they fall
    // through to the check below; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // No atomic form on this file system: checking first is the best left.
    struct stat st {};
    // lstat() does not follow links, so even a dangling symlink counts as a taken name.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    return 0;
}

std::string UtcStamp(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::array<char, 32> buf{};
    std::strftime(buf.data(), buf.size(), "%Y%m%dT%H%M%SZ", &tm);
    return buf.data();
}

// Closes and removes a temp file unless the save got as far as renaming it.
struct TempFile {
    // An fd of -1 and an empty path each mean there is nothing left to clean up; writeFile() sets
    // them as it gives up the descriptor and the name.
    int fd = -1;
    std::string path;

    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

std::filesystem::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "lanefall";
    std::filesystem::path home;
    // An unset or empty HOME falls back to the home folder in the user database.
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home / ".local" / "share" / "lanefall";
}

FileSettingsStore::FileSettingsStore(std::filesystem::path dataDir, Log& log, Clock now)
    : dir_(std::move(dataDir)), file_(dir_ / kFileName), log_(log), now_(std::move(now)) {
    // Has to precede load(), because moveAside() calls now_ and calling an empty std::function
    // throws.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
    load();
}

void FileSettingsStore::load() {
    std::string text;
    int err = 0;
    switch (ReadWholeFile(file_, text, err)) {
        case ReadResult::Missing:
            return;
        case ReadResult::Failed:
            moveAside("could not be read (" + ErrnoText(err) + ")");
            return;
        case ReadResult::Ok:
            break;
    }
    json parsed;
    try {
        parsed = json::parse(text);
    } catch (const json::parse_error& e) {
        moveAside(std::string("is not valid JSON (") + e.what() + ")");
        return;
    }
    // Valid JSON such as [1, 2] must stop here: values_ has to stay an object, or the lookup by
    // key in set() would throw.
    if (!parsed.is_object()) {
        moveAside("does not hold a JSON object");
        return;
    }
    values_ = std::move(parsed);
}

void FileSettingsStore::moveAside(const std::string& reason) {
    const std::string base = std::string(kFileName) + ".corrupt-" + UtcStamp(now_());
    int err = EEXIST;
    // Starting from EEXIST gets the loop going; a taken name leads to the next one, so the tries
    // are base, base.1, base.2 up to base.999. Any other error ends the loop at once, since a new
    // name would not help.
    for (int n = 0; n < 1000 && err == EEXIST; ++n) {
        std::filesystem::path target = dir_ / (n == 0 ? base : base + "." + std::to_string(n));
        err = RenameNoReplace(file_, target);
        if (err == 0) {
            log_.Error("Settings file " + file_.string() + " " + reason + "; moved it to " +
                       target.string() + " and started with empty settings");
            return;
        }
    }
    canSave_ = false;
    log_.Error("Settings file " + file_.string() + " " + reason +
               " and could not be moved aside (" + ErrnoText(err) +
               "); settings will not be saved this run so that it is kept");
}

// The pointer refers into values_, so it is for immediate use and must not be kept across a set().
const json* FileSettingsStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

std::int32_t FileSettingsStore::GetInt(std::string_view key, std::int32_t fallback) const {
    const json* v = find(key);
    return v ? AsInt(*v).value_or(fallback) : fallback;
}

float FileSettingsStore::GetFloat(std::string_view key, float fallback) const {
    const json* v = find(key);
    return v ? AsFloat(*v).value_or(fallback) : fallback;
}

std::string FileSettingsStore::GetString(std::string_view key, std::string_view fallback) const {
    const json* v = find(key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::string(fallback);
}

// True just when GetFloat or GetString could return the stored value, as AsFloat covers integers
// too. A key holding true, null, an array or 3000000000 counts as absent, though its entry stays
// in values_.
bool FileSettingsStore::HasKey(std::string_view key) const {
    const json* v = find(key);
    return v && (v->is_string() || AsFloat(*v).has_value());
}

void FileSettingsStore::SetInt(std::string_view key, std::int32_t value) {
    set(key, value);
}

void FileSettingsStore::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        log_.Error("Settings: not storing a non-finite float under key " + Quoted(key));
        return;
    }
    set(key, static_cast<double>(value));
}

// Memory keeps the original bytes, so GetString returns them unchanged during this run; the
// replacement characters show up after the file is loaded again.
void FileSettingsStore::SetString(std::string_view key, std::string_view value) {
    if (!IsCleanUtf8(value))
        log_.Error("Settings: the text under key " + Quoted(key) +
                   " is not valid UTF-8; it is saved with replacement characters");
    set(key, std::string(value));
}

void FileSettingsStore::set(std::string_view key, json value) {
    if (!IsCleanUtf8(key))
        log_.Error("Settings: key " + Quoted(key) +
                   " is not valid UTF-8; it is saved with replacement characters");
    // Stored before saving, so a failed or disabled save still leaves the new value readable.
    values_[std::string(key)] = std::move(value);
    save();
}

void FileSettingsStore::save() {
    if (!canSave_) return;  // already reported when the file was loaded
    std::string problem;
    try {
        problem = writeFile();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty())
        log_.Error("Could not save settings to " + file_.string() + ": " + problem);
}

void FileSettingsStore::stage(WriteStage s) const {
    if (hook_) hook_(s);
}

std::string FileSettingsStore::writeFile() {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return "cannot create folder " + dir_.string() + " (" + ec.message() + ")";

    // The replace handler keeps one bad string from making dump() throw and blocking the save of
    // the other settings.
    std::string text = values_.dump(2, ' ', false, json::error_handler_t::replace);
    text += '\n';

    TempFile temp;
    // The temp file sits in the same folder because rename() is atomic only within one file
    // system. mkostemp() writes the real name over the X's in place.
    temp.path = (dir_ / (std::string(kFileName) + ".tmp-XXXXXX")).string();
    temp.fd = ::mkostemp(temp.path.data(), O_CLOEXEC);
    if (temp.fd < 0) {
        int err = errno;
        // No file was created, so the destructor must have no name to unlink.
        temp.path.clear();
        return "cannot create a temporary file (" + ErrnoText(err) + ")";
    }
    // Writing in two parts gives the hook a point where the file is incomplete: an empty store is
    // "{}" plus a newline, 3 bytes, split into 1 and 2.
    const std::size_t half = text.size() / 2;
    if (!WriteAll(temp.fd, text.data(), half)) return "write failed (" + ErrnoText(errno) + ")";
    stage(WriteStage::TempPartlyWritten);
    if (!WriteAll(temp.fd, text.data() + half, text.size() - half))
        return "write failed (" + ErrnoText(errno) + ")";
    // Must come before the rename; otherwise a power loss could leave the new name pointing at
    // data that never reached the disk.
    if (::fsync(temp.fd) != 0) return "fsync failed (" + ErrnoText(errno) + ")";
    stage(WriteStage::TempSynced);
    // Given up before close(), so the destructor does not close the same number again if close()
    // reports an error.
    int fd = std::exchange(temp.fd, -1);
    if (::close(fd) != 0) return "close failed (" + ErrnoText(errno) + ")";
    if (::rename(temp.path.c_str(), file_.c_str()) != 0)
        return "cannot replace the file (" + ErrnoText(errno) + ")";
    // The temp name is gone after the rename, so the destructor is told not to unlink it.
    temp.path.clear();
    stage(WriteStage::Renamed);

    // The rename is only durable once the folder's entry is on disk.
    int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on an error no longer means the old file is in place: the new one is, and only its
    // durability is in doubt.
    if (dirFd < 0) return "cannot open the folder to sync it (" + ErrnoText(errno) + ")";
    // Some file systems cannot sync a folder (EINVAL); nothing more can be done there.
    int syncErr = ::fsync(dirFd) == 0 ? 0 : errno;
    ::close(dirFd);
    if (syncErr != 0 && syncErr != EINVAL)
        return "fsync of the folder failed (" + ErrnoText(syncErr) + ")";
    stage(WriteStage::DirSynced);
    return {};
}

}  // namespace lanefall::platform
