/*
 * Keeps a game's settings as one JSON object in memory, answering reads from it and rewriting the
 * whole file after a change. Construction optionally locks the folder and then loads the file,
 * because what loading may move, copy or delete depends on whether saving is still allowed. A
 * setter first puts aside a loaded value it could not have read, then changes the object, then
 * saves through a temporary file that takes the real name. Values that came from the file are
 * tracked by key until they are replaced or put aside. Once saving is switched off it stays off
 * for the life of the store, while reads and changes in memory go on.
 */
#include "platform/store/FileSettingsStore.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/store/FileIo.hpp"

namespace lanefall::platform {

namespace {

using nlohmann::json;

// Also the stem of the names for leftover temporary files and for copies set aside, so they sort
// next to the settings.
constexpr std::string_view kFileName = "settings.json";

std::string ErrnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// Reads a JSON number as a 32-bit integer only when nothing is lost. The parser stores
// non-negative integers as unsigned and negative ones as signed, hence the separate branches:
// 2147483647 passes, 2147483648 gives nothing, and -5 takes the signed branch.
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
    // 99999.0 is the number 99999, as another program may well have written it.
    if (v.is_number_float()) {
        double d = v.get<double>();
        // NaN fails the comparison with its own truncation, and infinity fails the range test, so
        // the cast only sees values an int32 can hold. 7.0 gives 7 and 7.5 gives nothing.
        if (d == std::trunc(d) && d >= lo && d <= hi) return static_cast<std::int32_t>(d);
    }
    return std::nullopt;
}

// The ReadsAs functions share one signature so that a setter can hand keepUnreadableOld the test
// matching the type it is about to write.
bool ReadsAsInt(const json& v) {
    return AsInt(v).has_value();
}
bool ReadsAsString(const json& v) {
    return v.is_string();
}

// Settings are flat: a value nested deeper than this is not the game's.
constexpr std::size_t kMaxDepth = 16;
// Shared by writeFile, which names temporary files with it, and load, which finds leftovers by it.
// The two must agree or leftovers would stay in the folder.
constexpr std::string_view kTempInfix = ".tmp-";

// The range is checked while the value is still a double, since converting one beyond float's
// range is undefined: 1e39 gives nothing, 0.1 is rounded to the nearest float. A JSON integer goes
// through AsInt and so must fit 32 bits.
std::optional<float> AsFloat(const json& v) {
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
            return static_cast<float>(d);
        return std::nullopt;
    }
    if (auto i = AsInt(v)) return static_cast<float>(*i);
    return std::nullopt;
}

bool ReadsAsFloat(const json& v) {
    return AsFloat(v).has_value();
}

// Text the file can hold as is; anything else is written with replacement characters.
bool IsCleanUtf8(std::string_view s) {
    // dump() with its default strict error handling throws type_error on invalid UTF-8, so
    // serialising the text is itself the test.
    try {
        (void)json(std::string(s)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// The stamp has no colons or spaces, so it can go straight into a file name. It resolves to one
// second, which is why the callers add a counter when a name is taken.
std::string UtcStamp(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::array<char, 32> buf{};
    std::strftime(buf.data(), buf.size(), "%Y%m%dT%H%M%SZ", &tm);
    return buf.data();
}

// A file beside the settings that keeps what the player had; it never takes a name already
// there. 0, or errno: EEXIST when the name is taken.
int WriteNewFile(const std::filesystem::path& file, std::string_view text) {
    ReplacingFile out;
    ReplaceOptions options;
    options.newFileOnly = true;
    // An empty result from Open means there is a file to write to. Results of Write and Commit are
    // not looked at here, because InPlace() below decides the outcome.
    if (out.Open(file, std::move(options)).empty()) {
        out.Write(text);
        (void)out.Commit();
    }
    // Kept once it has its name, even if its folder's sync failed: the player can find it.
    return out.InPlace() ? 0 : out.FailedErrno() != 0 ? out.FailedErrno() : EIO;
}

// A failed save said in the store's words: the step that failed and why.
std::string SaveFailure(const ReplacingFile& temp, const std::string& problem) {
    // Taken for each call, but used only by the steps that carry a system error.
    const std::string err = ErrnoText(temp.FailedErrno());
    switch (temp.FailedStep()) {
        // On success the step is None and the problem is empty, so this returns an empty string.
        // writeFile relies on that to pass its result through here whether or not the save worked.
        case ReplaceStep::None:
        case ReplaceStep::Target:
            return problem;
        case ReplaceStep::Create:
            return "cannot create a temporary file (" + err + ")";
        case ReplaceStep::Mode:
            return "cannot set the file's mode (" + err + ")";
        case ReplaceStep::Write:
            return "write failed (" + err + ")";
        case ReplaceStep::Sync:
            return "fsync failed (" + err + ")";
        case ReplaceStep::Close:
            return "close failed (" + err + ")";
        case ReplaceStep::Rename:
            return "cannot replace the file (" + err + ")";
        case ReplaceStep::OpenFolder:
            return "cannot open the folder to sync it (" + err + ")";
        case ReplaceStep::SyncFolder:
            return "fsync of the folder failed (" + err + ")";
    }
    return problem;
}

// A key as part of a file name: nothing that leaves the folder or hides the file.
std::string FileNamePart(std::string_view key) {
    // Examples: "a/b" becomes "a_b", ".x" becomes "_.x", and an empty key becomes "_". Different
    // keys can give the same name; the caller copes by moving on to a numbered name.
    std::string out;
    for (char c : key) {
        auto u = static_cast<unsigned char>(c);
        out += (c == '/' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    if (out.empty() || out[0] == '.') out.insert(0, "_");
    return out;
}

// One member of the file's top-level object: its key, and its value as the text it is.
struct Member {
    std::string key;
    // A view into the text given to SplitMembers, so a Member must not outlive that text.
    std::string_view value;
};

// Skips the four whitespace characters JSON allows. Returns text.size() when nothing else follows,
// so callers check the bound before they read.
std::size_t SkipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// The end of the string that opens at `at`, just past its closing quote; npos when it has none.
std::size_t StringEnd(std::string_view text, std::size_t at) {
    // A backslash skips the character after it, so an escaped quote does not end the string. For
    // the six characters "a\"b" starting at 0, the quote at index 3 is passed over and the result
    // is 6.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return std::string_view::npos;
}

// The members of a top-level object, each value's text found without parsing it, so one
// value the game cannot read leaves the others readable. Nothing when the text is not shaped
// as an object with members (cut short, something after its end).
std::optional<std::vector<Member>> SplitMembers(std::string_view text) {
    std::vector<Member> members;
    std::size_t at = SkipSpace(text, 0);
    if (at >= text.size() || text[at] != '{') return std::nullopt;
    at = SkipSpace(text, at + 1);
    if (at < text.size() && text[at] == '}') return std::nullopt;  // nothing to keep
    for (;;) {
        // Also reached after a comma, so a trailing comma as in {"a":1,} ends here with nothing.
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        const std::size_t keyEnd = StringEnd(text, at);
        if (keyEnd == std::string_view::npos) return std::nullopt;
        Member member;
        try {
            // The key is parsed as JSON so that its escapes are decoded and it equals the key a
            // full parse would give.
            member.key = json::parse(text.substr(at, keyEnd - at)).get<std::string>();
        } catch (const json::exception&) {
            return std::nullopt;
        }
        at = SkipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        const std::size_t start = SkipSpace(text, at + 1);
        // Counts open brackets within this value, so that a comma or closing brace inside a nested
        // array or object does not end it. The kinds of bracket are not matched here; parsing the
        // value does that.
        std::size_t depth = 0;
        for (at = start; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '"') {
                at = StringEnd(text, at);
                if (at == std::string_view::npos) return std::nullopt;
                // StringEnd points past the closing quote and the loop steps forward once more, so
                // without this the character after the string, perhaps the comma that ends the
                // value, would be missed.
                --at;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        // Either the text ran out before a comma or brace ended the value, or there is no value at
        // all, as in {"a":,}.
        if (at >= text.size() || at == start) return std::nullopt;
        std::size_t end = at;
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' ||
                               text[end - 1] == '\n' || text[end - 1] == '\r'))
            --end;
        member.value = text.substr(start, end - start);
        members.push_back(std::move(member));
        // The loop above can also stop on a stray ']' at depth 0, which is neither case here and
        // rejects the whole text.
        if (text[at] == '}') break;
        if (text[at] != ',') return std::nullopt;
        at = SkipSpace(text, at + 1);
    }
    if (SkipSpace(text, at + 1) != text.size()) return std::nullopt;
    return members;
}

}  // namespace

std::filesystem::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "lanefall";
    // An empty HOME counts as unset, and the user's password entry is asked instead.
    std::filesystem::path home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home / ".local" / "share" / "lanefall";
}

// file_ is built from dir_, so dir_ must stay declared before it in the class. Locking comes
// before load() because load() renames, copies and deletes files only while canSave_ is on.
FileSettingsStore::FileSettingsStore(std::filesystem::path dataDir, Log& log, Clock now,
                                     Locking locking)
    : dir_(std::move(dataDir)), file_(dir_ / kFileName), log_(log), now_(std::move(now)) {
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
    if (locking == Locking::Folder && !lockFolder()) {
        // Still read: the game runs with the player's records, it only never writes them.
        canSave_ = false;
    }
    load();
}

FileSettingsStore::~FileSettingsStore() {
    // Closing the descriptor releases the lock, so it stays open for as long as the store lives.
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool FileSettingsStore::lockFolder() {
    if (std::string problem = FolderProblem(dir_); !problem.empty()) {
        stopSaving("cannot use the data folder: " + problem);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        stopSaving("cannot create the data folder " + dir_.string() + " (" + ec.message() + ")");
        return false;
    }
    // The folder itself is locked, so no lock file is left behind. O_CLOEXEC keeps a program
    // started by the game from inheriting the descriptor and holding the lock after the game ends.
    lockFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd_ < 0) {
        stopSaving("cannot open the data folder " + dir_.string() + " (" + ErrnoText(errno) + ")");
        return false;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // game to quit. A call interrupted by a signal is simply repeated.
    while (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved before close(), which may change errno.
        int err = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (err == EWOULDBLOCK) {
            // Said by the caller, who decides whether the game goes on.
            folderInUse_ = true;
            canSave_ = false;
            saveProblem_ = "another game is running on the data folder " + dir_.string();
        } else {
            stopSaving("cannot lock the data folder " + dir_.string() + " (" + ErrnoText(err) +
                       ")");
        }
        return false;
    }
    return true;
}

// Nothing turns canSave_ back on, so after this the file on disk is not written by this store
// again. Setters still change values_ in memory.
void FileSettingsStore::stopSaving(const std::string& problem) {
    canSave_ = false;
    saveProblem_ = problem;
    log_.Error("Progress cannot be saved: " + problem + "; the game keeps it in memory this run");
}

void FileSettingsStore::load() {
    std::string text;
    std::string why;
    // A missing file leaves values_ as the empty object it starts as and still goes on to the
    // clean-up below.
    switch (ReadRegularFile(file_, kMaxFileBytes, text, why)) {
        case ReadStatus::Missing:
            break;
        case ReadStatus::Failed:
        case ReadStatus::TooLarge:
            // Not read is not corrupt: whatever is there stays, untouched and never written over.
            if (saveProblem_.empty())
                stopSaving("the settings file " + file_.string() + " cannot be read (" + why +
                           "); it is left as it is");
            else
                canSave_ = false;
            return;
        case ReadStatus::Ok: {
            json parsed;
            // Depth is measured on the raw text, before a parse builds the nested values.
            // Salvaging single members is tried first, and the whole file is moved aside only if
            // that yields nothing.
            if (JsonNestingDepth(text) > kMaxDepth) {
                if (!keepReadableValues(text)) moveAside("nests values deeper than settings do");
            } else {
                try {
                    parsed = json::parse(text);
                    if (!parsed.is_object()) {
                        moveAside("does not hold a JSON object");
                    } else {
                        values_ = std::move(parsed);
                        // Marks each key as the player's own until it is first set or put aside;
                        // keepUnreadableOld and KeepAside look here.
                        for (const auto& item : values_.items()) fromFile_.insert(item.key());
                    }
                } catch (const json::exception& e) {
                    if (!keepReadableValues(text))
                        moveAside(std::string("is not valid JSON (") + e.what() + ")");
                }
            }
            break;
        }
    }
    // Only a store that may write owns the temporary files: another game's may be in use.
    if (canSave_) {
        // Temporary files are made beside the file a link points to, so when settings.json is a
        // link into another folder, both folders are searched.
        const std::filesystem::path target = ResolveWriteTarget(file_);
        removeStaleTemps(dir_, std::string(kFileName) + std::string(kTempInfix));
        if (target.parent_path() != dir_)
            removeStaleTemps(target.parent_path(),
                             target.filename().string() + std::string(kTempInfix));
    }
}

void FileSettingsStore::removeStaleTemps(const std::filesystem::path& folder,
                                         const std::string& prefix) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only the prefix plus exactly six more characters matches: settings.json.tmp- has 18, so
        // a name must have 24. settings.json.tmp-old has 21 and is left alone.
        if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 6) continue;
        std::error_code kindEc;
        // is_regular_file follows links, so the second test is what spares a link to a regular
        // file. A failed check counts as not regular and the entry is skipped.
        if (!it->is_regular_file(kindEc) || it->is_symlink(kindEc)) continue;
        ::unlink(it->path().c_str());
    }
}

void FileSettingsStore::moveAside(const std::string& reason) {
    if (!canSave_) {
        // Nothing will be written, so nothing needs to make room.
        log_.Error("Settings file " + file_.string() + " " + reason +
                   "; it is left as it is and the game starts with empty settings");
        return;
    }
    const std::string base = std::string(kFileName) + ".corrupt-" + UtcStamp(now_());
    // Starting from EEXIST lets the loop run its first round. It tries the plain name, then .1 up
    // to .999, and any other error ends it at once.
    int err = EEXIST;
    for (int n = 0; n < 1000 && err == EEXIST; ++n) {
        std::filesystem::path target = dir_ / (n == 0 ? base : base + "." + std::to_string(n));
        err = RenameNoReplace(file_, target);
        if (err == 0) {
            log_.Error("Settings file " + file_.string() + " " + reason + "; moved it to " +
                       target.string() + " and started with empty settings");
            return;
        }
    }
    // The bad file still sits under the settings' name, so saving has to stop or the next Set
    // would replace it.
    stopSaving("the settings file " + file_.string() + " " + reason +
               " and could not be moved aside (" + ErrnoText(err) + ")");
}

bool FileSettingsStore::keepReadableValues(std::string_view text) {
    const std::optional<std::vector<Member>> members = SplitMembers(text);
    if (!members) return false;
    json kept = json::object();
    std::string bad;
    for (const Member& m : *members) {
        std::string why;
        // The added one is the top-level object around the value: with a limit of 16, a value 15
        // deep passes and one 16 deep is reported as bad.
        if (JsonNestingDepth(m.value) + 1 > kMaxDepth) {
            why = "nests deeper than settings do";
        } else {
            try {
                // In an assignment the right side is evaluated first, so when the parse throws, no
                // empty entry is left under the key and kept.empty() stays a true test. Of
                // repeated keys, the last readable one wins.
                kept[m.key] = json::parse(m.value);
                continue;
            } catch (const json::exception& e) {
                why = e.what();
            }
        }
        bad += (bad.empty() ? "" : "; ") + Printable(Quoted(m.key)) + " (" + why + ")";
    }
    // Nothing readable in it: the file as a whole is not the game's.
    if (kept.empty() || bad.empty()) return false;
    // The file as it is goes beside it before anything replaces it, so the value the game
    // cannot read is kept where the player can find it.
    std::string where;
    // Remembered because stopSaving below clears canSave_. It tells a store that could not write
    // from the start, which still needs its log line, from one whose copy just failed and was
    // already reported.
    const bool mayWrite = canSave_;
    if (mayWrite) {
        const std::string base = std::string(kFileName) + ".corrupt-" + UtcStamp(now_());
        int err = EEXIST;
        for (int n = 0; n < 1000 && err == EEXIST; ++n) {
            const std::filesystem::path copy =
                dir_ / (n == 0 ? base : base + "." + std::to_string(n));
            // The original text is written, not the parsed values, so the copy holds the
            // unreadable parts exactly as they were.
            err = WriteNewFile(copy, text);
            if (err == 0) where = copy.string();
        }
        if (where.empty()) {
            stopSaving("the settings file " + file_.string() +
                       " holds values the game cannot read (" + bad +
                       ") and could not be copied aside (" + ErrnoText(err) + ")");
        }
    }
    // Reached even when the copy failed: the readable values serve this run, while saving is
    // already off and the file stays as it was.
    values_ = std::move(kept);
    for (const auto& item : values_.items()) fromFile_.insert(item.key());
    if (!where.empty())
        log_.Error("Settings file " + file_.string() + ": the game cannot read " + bad +
                   "; the file is copied to " + where + " and its other values are kept");
    else if (!mayWrite)
        log_.Error("Settings file " + file_.string() + ": the game cannot read " + bad +
                   "; the file is left as it is and its other values are read");
    return true;
}

// The pointer goes into values_ and must not be used after the object changes.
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
    // Numbers are not turned into text: a key holding 5 gives the fallback.
    if (v && v->is_string()) return v->get<std::string>();
    return std::string(fallback);
}

bool FileSettingsStore::HasKey(std::string_view key) const {
    const json* v = find(key);
    // Agrees with the getters: a boolean, null, array, object or number out of range counts as
    // absent although it is still in values_. AsFloat covers integers too, since it accepts
    // whatever AsInt accepts.
    return v && (v->is_string() || AsFloat(*v).has_value());
}

void FileSettingsStore::SetInt(std::string_view key, std::int32_t value) {
    // Has to come before set(), which overwrites the old value this looks at.
    keepUnreadableOld(key, "an integer", &ReadsAsInt);
    set(key, value);
}

void FileSettingsStore::SetFloat(std::string_view key, float value) {
    // Refused before anything is touched, so the earlier value stays in memory and in the file.
    if (!std::isfinite(value)) {
        log_.Error("Settings: not storing a non-finite float under key " + Quoted(key));
        return;
    }
    keepUnreadableOld(key, "a number", &ReadsAsFloat);
    set(key, static_cast<double>(value));
}

void FileSettingsStore::SetString(std::string_view key, std::string_view value) {
    // Only a warning: memory keeps the bytes as given, and GetString returns them unchanged this
    // run. The replacement happens when writeFile dumps the object.
    if (!IsCleanUtf8(value))
        log_.Error("Settings: the text under key " + Quoted(key) +
                   " is not valid UTF-8; it is saved with replacement characters");
    keepUnreadableOld(key, "a text", &ReadsAsString);
    set(key, std::string(value));
}

void FileSettingsStore::keepUnreadableOld(std::string_view key, const char* wanted,
                                          bool (*readable)(const json&)) {
    auto loaded = fromFile_.find(key);
    if (loaded == fromFile_.end()) return;
    const json* old = find(key);
    // A readable old value may be overwritten without a copy. The key is dropped from the loaded
    // ones, so later sets of it skip this check.
    if (old == nullptr || readable(*old)) {
        fromFile_.erase(loaded);
        return;
    }
    // Built before KeepAside and set() run, while the old value is still there; -1 puts it on one
    // line for the log.
    const std::string text = Printable(old->dump(-1, ' ', false, json::error_handler_t::replace));
    // Takes the key off the loaded ones.
    const std::string where = KeepAside(key);
    log_.Error("Settings: the value " + text + " under key " + Quoted(key) + " is not " + wanted +
               "; " + where);
}

std::string FileSettingsStore::KeepAside(std::string_view key) {
    auto loaded = fromFile_.find(key);
    if (loaded == fromFile_.end()) return "it was not loaded from the file, so nothing is kept";
    // Removed before the outcome is known, so a value is put aside at most once per run. If
    // keeping it fails, stopSaving protects the copy in the file instead.
    fromFile_.erase(loaded);
    if (!canSave_) return "the settings file, never written this run, still holds it";
    std::filesystem::path written;
    std::string problem = writeAside(key, written);
    if (problem.empty()) return "its old value is kept in " + written.string();
    // Replacing it now would lose it: nothing more is written this run.
    stopSaving("the value under key " + Quoted(key) + " could not be kept aside (" + problem + ")");
    return "it could not be kept aside, so the settings file is left as it is";
}

std::string FileSettingsStore::writeAside(std::string_view key, std::filesystem::path& written) {
    const json* old = find(key);
    if (old == nullptr) return "no such key";
    // A text is written without JSON quotes or escapes, so the player can read it as it was; other
    // types are written as compact JSON.
    std::string text = old->is_string() ? old->get<std::string>()
                                        : old->dump(-1, ' ', false, json::error_handler_t::replace);
    // Beside the real file when the settings are a link, the same folder writeFile uses.
    const std::filesystem::path folder = ResolveWriteTarget(file_).parent_path();
    const std::string base = FileNamePart(key) + ".unreadable-" + UtcStamp(now_());
    // Only a taken name leads to another try; any other result is final. The path in written names
    // a kept file only when the returned text is empty.
    for (int n = 0; n < 1000; ++n) {
        written = folder / (n == 0 ? base + ".txt" : base + "." + std::to_string(n) + ".txt");
        const int err = WriteNewFile(written, text);
        if (err == EEXIST) continue;
        return err == 0 ? std::string() : ErrnoText(err);
    }
    return "too many kept values of this key";
}

void FileSettingsStore::set(std::string_view key, json value) {
    if (!IsCleanUtf8(key))
        log_.Error("Settings: key " + Quoted(key) +
                   " is not valid UTF-8; it is saved with replacement characters");
    // Memory is updated first and whatever the save does, so getters see the new value even when
    // nothing reaches the disk.
    values_[std::string(key)] = std::move(value);
    save();
}

void FileSettingsStore::save() {
    if (!canSave_) return;  // already reported
    std::string problem;
    // Exceptions from building paths or text become an ordinary problem message, so a failed save
    // does not throw out of a setter.
    try {
        problem = writeFile();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // canSave_ stays on after a failure here, so the next Set tries again, and as the whole object
    // is written it carries the earlier changes too.
    if (problem.empty()) return;
    log_.Error("Could not save settings to " + file_.string() + ": " + problem);
    // The player hears of it once on screen; the log has every failure.
    if (saveProblem_.empty())
        saveProblem_ = "cannot save to " + file_.string() + " (" + problem + ")";
}

void FileSettingsStore::stage(WriteStage s) const {
    if (hook_) hook_(s);
}

std::string FileSettingsStore::writeFile() {
    // A link stays a link: the new file goes where it points.
    const std::filesystem::path target = ResolveWriteTarget(file_);
    const std::filesystem::path folder = target.parent_path();
    // The folder is checked and created on each save, so one deleted while the game runs is made
    // again.
    if (std::string problem = FolderProblem(folder); !problem.empty()) return problem;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create folder " + folder.string() + " (" + ec.message() + ")";

    ReplaceOptions options;
    options.tempInfix = kTempInfix;
    // Passes the writer's progress on to the test hook; without a hook, stage() does nothing.
    options.stage = [this](ReplaceStage s) {
        stage(s == ReplaceStage::Synced    ? WriteStage::TempSynced
              : s == ReplaceStage::Renamed ? WriteStage::Renamed
                                           : WriteStage::DirSynced);
    };
    ReplacingFile temp;
    std::string problem = temp.Open(target, std::move(options));
    if (problem.empty() && temp.FailedStep() == ReplaceStep::None) {
        // Invalid UTF-8 is replaced rather than thrown on, so one bad text cannot block the saving
        // of all the others.
        std::string text = values_.dump(2, ' ', false, json::error_handler_t::replace);
        text += '\n';
        // Written in two parts only so that the hook can stop between them with a partly written
        // temporary file: 101 bytes go out as 50 and 51. The real file is untouched at that point.
        const std::size_t half = text.size() / 2;
        if (temp.Write(std::string_view(text).substr(0, half))) {
            stage(WriteStage::TempPartlyWritten);
            temp.Write(std::string_view(text).substr(half));
        }
        // Called after a failed Write as well; SaveFailure then names the step that failed.
        problem = temp.Commit();
    }
    return SaveFailure(temp, problem);
}

}  // namespace lanefall::platform
