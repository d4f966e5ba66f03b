/*
 * Checks how settings are kept, in memory and in a JSON file, and what becomes of the file when
 * things go wrong. Typed values go through both stores with the same expectations. The file store
 * is then opened on damaged, unreadable, linked or locked data, and its saves are made to fail or
 * are killed midway. Most tests follow one path: prepare a temporary folder, open a store with a
 * capturing log, set a value, then look at the bytes on disk, the error lines and a second store
 * opened on the same folder. Steps that change process-wide limits or end in a kill run in a
 * forked child, which reports through its exit status.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Log.hpp"
#include "platform/headless/MemorySettingsStore.hpp"
#include "platform/store/FileIo.hpp"
#include "platform/store/FileSettingsStore.hpp"
#include "support/FsyncSpy.hpp"
#include "support/Unprivileged.hpp"

namespace lanefall::platform {
namespace {

namespace fs = std::filesystem;
using WriteStage = FileSettingsStore::WriteStage;

// A folder of its own for one test, removed with everything in it at the end. Copying is off
// because two owners would delete the same folder.
class TempDir {
  public:
    TempDir() {
        // Shared by all instances, so two folders in one test differ. The process id keeps test
        // programs that run side by side apart.
        static int counter = 0;
        const fs::path base = fs::temp_directory_path();
        for (;;) {
            path_ = base / ("lanefall-settings-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter++));
            // False means the name is already taken, perhaps left by an earlier process with the
            // same id, and the loop goes on to the next number. Other failures throw.
            if (fs::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken away write permission, without which the contents could not be
        // deleted. The error code keeps the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A missing file reads as an empty string, the same as an empty one, so tests that care about the
// difference check existence separately.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. The stream is a temporary, so the bytes are flushed and the
// file closed by the end of the statement.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The names come in directory order, which is unspecified. A missing folder throws, so callers
// need `dir` to exist.
std::vector<std::string> EntriesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// A log that tests can read back.
struct Logged {
    // The body runs after both members are initialised, so the sink exists here although it is
    // declared below the log.
    Logged() { log.AddSink(sink); }
    Log log;
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
};

// 2026-12-22 23:59:00 UTC.
std::chrono::system_clock::time_point FixedNow() {
    using namespace std::chrono;
    return sys_days{year{2026} / December / 22} + hours{23} + minutes{59};
}
// The stamp is FixedNow in UTC, so the two have to change together.
constexpr const char* kCorruptName = "settings.json.corrupt-20261222T235900Z";

// --- Values and types, the same for every backend ---

using Stored = std::variant<std::int32_t, float, std::string>;

// One stored value and what each of the three typed reads must give for it.
struct TypeCase {
    const char* key;
    Stored value;
    // Expected reads; nothing means the fallback.
    std::optional<std::int32_t> asInt;
    std::optional<float> asFloat;
    std::optional<std::string> asString;
};

const std::vector<TypeCase>& TypeCases() {
    using L = std::numeric_limits<std::int32_t>;
    using F = std::numeric_limits<float>;
    // Static, so the returned reference stays valid. Numbers cross types only where they fit: 3.0f
    // reads as the int 3, 0.1f is not cut to 0, and the largest float is whole but far outside an
    // int. The largest int reads as a float rounded to 2147483648, and the text "12" never becomes
    // a number.
    static const std::vector<TypeCase> cases = {
        {"int", 42, 42, 42.0f, {}},
        {"zero", 0, 0, 0.0f, {}},
        {"intMin", L::min(), L::min(), static_cast<float>(L::min()), {}},
        {"intMax", L::max(), L::max(), static_cast<float>(L::max()), {}},
        {"float", 0.1f, {}, 0.1f, {}},
        {"wholeFloat", 3.0f, 3, 3.0f, {}},  // a whole number is a number, as the file writes it
        {"negFloat", -1234.5f, {}, -1234.5f, {}},
        {"tinyFloat", F::denorm_min(), {}, F::denorm_min(), {}},
        {"maxFloat", F::max(), {}, F::max(), {}},
        {"text", std::string("Nope"), {}, {}, "Nope"},
        {"emptyText", std::string(), {}, {}, ""},
        {"digits", std::string("12"), {}, {}, "12"},
        {"escapes",
         std::string("\"q\" \\ \n\t \xC3\xBC \xE6\x97\xA5"),
         {},
         {},
         "\"q\" \\ \n\t \xC3\xBC \xE6\x97\xA5"},
        {"nul", std::string("a\0b", 3), {}, {}, std::string("a\0b", 3)},
        {"record",
         std::string(R"({"AllDetail":[],"ThisType":0,"CurrIndex":0})"),
         {},
         {},
         R"({"AllDetail":[],"ThisType":0,"CurrIndex":0})"},
    };
    return cases;
}

void Store(SettingsStore& store, const TypeCase& c) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Picks the setter from the type held in the variant. A plain call would not do, since
            // the setters have different names.
            if constexpr (std::is_same_v<T, std::int32_t>)
                store.SetInt(c.key, v);
            else if constexpr (std::is_same_v<T, float>)
                store.SetFloat(c.key, v);
            else
                store.SetString(c.key, v);
        },
        c.value);
}

// The fallbacks -7, -7.5 and "fallback" equal no stored value, so a read that falls back cannot be
// mistaken for one that found something.
void ExpectReads(const SettingsStore& store, const TypeCase& c) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(store.HasKey(c.key));
    EXPECT_EQ(store.GetInt(c.key, -7), c.asInt.value_or(-7));
    EXPECT_EQ(store.GetFloat(c.key, -7.5f), c.asFloat.value_or(-7.5f));
    EXPECT_EQ(store.GetString(c.key, "fallback"), c.asString.value_or("fallback"));
}

// Each backend behind one face: `reader()` is where the values are read back from.
class Backend {
  public:
    // Backends are destroyed through this type, and the file backend makes a check in its
    // destructor.
    virtual ~Backend() = default;
    virtual SettingsStore& writer() = 0;
    // To be called after the writes, since it may load from disk what has been saved by then.
    virtual const SettingsStore& reader() = 0;
};

class MemoryBackend final : public Backend {
  public:
    SettingsStore& writer() override { return store_; }
    const SettingsStore& reader() override { return store_; }

  private:
    MemorySettingsStore store_;
};

// Without reload the values come from the store that wrote them, which tests its memory. With
// reload a second store parses the file, which tests what was really saved.
class FileBackend final : public Backend {
  public:
    explicit FileBackend(bool reload) : reload_(reload) {}
    // Covers the whole test: by the time the backend goes, no error line may have been logged.
    ~FileBackend() override { EXPECT_TRUE(logged_.sink->Errors().empty()); }
    SettingsStore& writer() override { return store_; }
    const SettingsStore& reader() override {
        if (!reload_) return store_;
        // Builds the second store anew on each call, which ends the life of the one returned
        // before.
        reloaded_.emplace(dir_.path(), logged_.log);
        return *reloaded_;
    }

  private:
    bool reload_;
    TempDir dir_;
    Logged logged_;
    // Needs the folder and the log above it. The declaration order also means that both stores are
    // gone before the folder is removed.
    FileSettingsStore store_{dir_.path(), logged_.log};
    std::optional<FileSettingsStore> reloaded_;
};

struct BackendCase {
    const char* name;
    // A factory and not an instance, so each test starts on an empty store.
    std::function<std::unique_ptr<Backend>()> make;
};

class StoreTypes : public ::testing::TestWithParam<BackendCase> {};

TEST_P(StoreTypes, EachValueReadsBackAsItsTypeAndFallsBackAsAnother) {
    auto backend = GetParam().make();
    // All values are stored before the first is read, so one key disturbing another would show.
    for (const auto& c : TypeCases()) Store(backend->writer(), c);
    const SettingsStore& store = backend->reader();
    for (const auto& c : TypeCases()) ExpectReads(store, c);

    EXPECT_FALSE(store.HasKey("missing"));
    EXPECT_EQ(store.GetInt("missing", 5), 5);
    EXPECT_EQ(store.GetFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(store.GetString("missing", "nope"), "nope");
}

TEST_P(StoreTypes, ALaterSetOfAnotherTypeReplacesTheValue) {
    auto backend = GetParam().make();
    backend->writer().SetInt("k", 7);
    backend->writer().SetString("k", "seven");
    backend->writer().SetFloat("f", 1.5f);
    backend->writer().SetInt("f", 2);
    const SettingsStore& store = backend->reader();
    // The int stored first must not linger under the key: only the string is there now.
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetString("k"), "seven");
    EXPECT_EQ(store.GetInt("f", -1), 2);
    // The later int 2 also reads as a float, so 2.0 proves that the 1.5 is gone and not just
    // hidden.
    EXPECT_EQ(store.GetFloat("f", -1.0f), 2.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, StoreTypes,
    ::testing::Values(BackendCase{"Memory", [] { return std::make_unique<MemoryBackend>(); }},
                      BackendCase{"File", [] { return std::make_unique<FileBackend>(false); }},
                      BackendCase{"FileReloaded",
                                  [] { return std::make_unique<FileBackend>(true); }}),
    [](const auto& p) { return std::string(p.param.name); });

// --- The file backend ---

TEST(FileSettingsStore, MissingFileIsAnEmptyStoreAndTheFolderIsMadeOnTheFirstWrite) {
    TempDir tmp;
    // Two levels that do not exist yet, so the first write has to create the parent as well.
    const fs::path dir = tmp.path() / "a" / "b";
    Logged logged;
    FileSettingsStore store(dir, logged.log);
    EXPECT_FALSE(store.HasKey("OKTuto"));
    // Opening a store only reads. A player who changes no setting gets no folder, and a missing
    // file is no reason for a log line.
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(logged.sink->lines.empty());

    store.SetInt("OKTuto", 1);
    EXPECT_EQ(store.FilePath(), dir / "settings.json");
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(dir / "settings.json")),
              nlohmann::json({{"OKTuto", 1}}));
    EXPECT_TRUE(EntriesStartingWith(dir, "settings.json.tmp").empty());
    EXPECT_TRUE(logged.sink->lines.empty());
}

TEST(FileSettingsStore, OtherJsonTypesAndOutOfRangeNumbersReadAsAbsentAndAreKept) {
    TempDir tmp;
    // "over" and "under" lie one outside the 32-bit range and "edge" exactly on its lower end.
    // "bigFloat" fits a double but not a float.
    const auto original = nlohmann::json::parse(R"({
        "arr": [1, "two"], "flag": true, "none": null, "obj": {"a": 1},
        "over": 2147483648, "under": -2147483649, "huge": 18446744073709551615,
        "bigFloat": 1e300, "edge": -2147483648, "fine": 5
    })");
    WriteBytes(tmp.path() / "settings.json", original.dump());
    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log);
    EXPECT_TRUE(logged.sink->lines.empty());

    for (const char* key : {"arr", "flag", "none", "obj", "over", "under", "huge", "bigFloat"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(store.HasKey(key));
        EXPECT_EQ(store.GetInt(key, -7), -7);
        // "over" would fit a float, yet it is refused here too: a key that counts as absent is
        // absent for all of the typed reads.
        EXPECT_EQ(store.GetFloat(key, -7.5f), -7.5f);
        EXPECT_EQ(store.GetString(key, "fb"), "fb");
    }
    EXPECT_EQ(store.GetInt("edge"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store.GetInt("fine"), 5);

    store.SetInt("fine", 6);
    // The whole object is compared, so a save that dropped the entries the store cannot read would
    // fail here.
    auto expected = original;
    expected["fine"] = 6;
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(store.FilePath())), expected);
}

TEST(FileSettingsStore, NonFiniteFloatIsRefusedWithAnErrorLine) {
    TempDir tmp;
    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log);
    store.SetFloat("MBG", 0.5f);
    store.SetFloat("MBG", std::numeric_limits<float>::quiet_NaN());
    store.SetFloat("MBG", std::numeric_limits<float>::infinity());
    // JSON has no way to write NaN or infinity. Each attempt costs one line, and the 0.5 set
    // before stays in memory and, as the second store below shows, on disk.
    EXPECT_EQ(logged.sink->Errors().size(), 2u);
    EXPECT_TRUE(logged.sink->Contains("\"MBG\""));
    EXPECT_EQ(store.GetFloat("MBG"), 0.5f);
    EXPECT_EQ(FileSettingsStore(tmp.path(), logged.log).GetFloat("MBG"), 0.5f);
}

struct CorruptCase {
    const char* name;
    // A std::string and not a C string, because one case starts with a zero byte.
    std::string bytes;
};

class CorruptFile : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptFile, IsMovedAsideReportedAndReplacedByTheNextWrite) {
    TempDir tmp;
    const fs::path file = tmp.path() / "settings.json";
    WriteBytes(file, GetParam().bytes);

    Logged logged;
    // The fixed clock makes the name of the moved file predictable.
    FileSettingsStore store(tmp.path(), logged.log, FixedNow);
    const fs::path aside = tmp.path() / kCorruptName;
    // Moved and not copied: the name is free again and the old bytes are found unchanged under the
    // new one.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadBytes(aside), GetParam().bytes);
    ASSERT_EQ(logged.sink->Errors().size(), 1u);
    EXPECT_TRUE(logged.sink->Contains(file.string()));
    EXPECT_TRUE(logged.sink->Contains(aside.string()));
    EXPECT_FALSE(store.HasKey("a"));
    // "a" is legible in some of these files, such as the truncated one, but nothing is taken from
    // them.
    EXPECT_EQ(store.GetInt("a", -1), -1);

    store.SetInt("k", 3);
    EXPECT_EQ(logged.sink->Errors().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(file)), nlohmann::json({{"k", 3}}));
    // The next save starts a fresh file and leaves the one set aside alone, without a second error
    // line.
    EXPECT_EQ(ReadBytes(aside), GetParam().bytes);
}

// Valid JSON is not enough: an array or a bare number counts as corrupt because settings must be
// an object. An empty file is corrupt too, while a missing one is simply an empty store.
INSTANTIATE_TEST_SUITE_P(
    Contents, CorruptFile,
    ::testing::Values(CorruptCase{"Truncated", R"({"a": 1, "b": )"}, CorruptCase{"Empty", ""},
                      CorruptCase{"Array", R"([{"a": 1}])"}, CorruptCase{"Number", "42"},
                      CorruptCase{"TrailingGarbage", R"({"a": 1} x)"},
                      CorruptCase{"NotUtf8", "{\"a\": \"\xff\xfe\"}"},
                      CorruptCase{"Binary", std::string("\0\x01\x02", 3)},
                      // Beyond a double: not a parse error, still corrupt.
                      CorruptCase{"NumberTooLarge", R"({"a": 1e400})"},
                      // Settings are flat; this would exhaust every save.
                      CorruptCase{"DeeplyNested", R"({"a": )" + std::string(100000, '[') +
                                                      std::string(100000, ']') + "}"}),
    [](const auto& p) { return std::string(p.param.name); });

// Two damaged files can get the same stamp within one second. With the plain name and ".1" taken,
// the third becomes ".2", and the error line names the file really used.
TEST(FileSettingsStore, MovingAsideNeverOverwritesAnEarlierCorruptFile) {
    TempDir tmp;
    WriteBytes(tmp.path() / kCorruptName, "first");
    WriteBytes(tmp.path() / (std::string(kCorruptName) + ".1"), "second");
    WriteBytes(tmp.path() / "settings.json", "third");

    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log, FixedNow);
    EXPECT_EQ(ReadBytes(tmp.path() / kCorruptName), "first");
    EXPECT_EQ(ReadBytes(tmp.path() / (std::string(kCorruptName) + ".1")), "second");
    EXPECT_EQ(ReadBytes(tmp.path() / (std::string(kCorruptName) + ".2")), "third");
    EXPECT_TRUE(logged.sink->Contains(std::string(kCorruptName) + ".2"));
}

// A file that cannot be read is not corrupt: it stays where it is, as it is, and nothing this run
// writes over it.
struct UnreadableCase {
    const char* name;
    // Puts something unreadable at `file`.
    std::function<void(const fs::path& file)> make;
};

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFile, IsLeftAsItIsAndNeverWrittenOver) {
    TempDir tmp;
    const fs::path file = tmp.path() / "settings.json";
    GetParam().make(file);
    // symlink_status looks at a link itself. A check that followed it would see the device behind
    // the link and miss the link being replaced.
    const auto before = fs::symlink_status(file).type();

    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log, FixedNow);
    ASSERT_EQ(logged.sink->Errors().size(), 1u);
    EXPECT_TRUE(logged.sink->Contains(file.string()));
    EXPECT_FALSE(store.SaveProblem().empty());
    // Accepted in memory only. Unlike a failed save, this adds no further error line, as the one
    // from loading has already said it.
    store.SetInt("k", 1);
    EXPECT_EQ(store.GetInt("k"), 1);
    EXPECT_EQ(logged.sink->Errors().size(), 1u);
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    // The trailing dot covers files moved aside as well as temporary ones: neither may appear.
    EXPECT_TRUE(EntriesStartingWith(tmp.path(), "settings.json.").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableFile,
    ::testing::Values(
        UnreadableCase{"Folder",
                       [](const fs::path& file) {
                           // The file inside keeps the folder from being empty, so removing it
                           // would also lose something.
                           fs::create_directory(file);
                           WriteBytes(file / "inside", "kept");
                       }},
        // Opened as a file, it would block the start for ever.
        UnreadableCase{"Fifo",
                       [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        // Read whole, it would fill the memory.
        UnreadableCase{"LinkToDevZero",
                       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        UnreadableCase{"TooLarge",
                       [](const fs::path& file) {
                           WriteBytes(file, "{}");
                           // One byte over the limit. Growing the file this way spares the test
                           // from writing all those bytes.
                           fs::resize_file(file, FileSettingsStore::kMaxFileBytes + 1);
                       }}),
    [](const auto& p) { return std::string(p.param.name); });

// Runs `child` in a forked process and returns its wait status.
int RunInChild(const std::function<int()>& child) {
    pid_t pid = ::fork();
    // _exit skips destructors further up the stack and exit handlers, so the child does not delete
    // the parent's temporary folder or flush buffers copied from it. A failed EXPECT in the child
    // would not reach the parent either, which is why children return codes.
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(FileSettingsStore, AFileThePlayerMayNotReadKeepsItsRecords) {
    // As after one run under sudo: the folder is the player's, the file root's, mode 0600.
    TempDir tmp;
    const fs::path file = tmp.path() / "settings.json";
    const std::string records = R"({"Standard": 4200})";
    WriteBytes(file, records);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Giving up the user id cannot be undone, so it happens in a child.
    int status = RunInChild([&] {
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (::chown(tmp.path().c_str(), kNobody, kNobody) != 0) return 10;
            // The group goes first: once the user id is dropped, the process may no longer change
            // its group.
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 11;
        } else if (::chown(file.c_str(), ::geteuid(), ::getegid()) != 0 ||
                   ::chmod(file.c_str(), 0) != 0) {
            return 12;
        }
        Logged logged;
        FileSettingsStore store(tmp.path(), logged.log, FixedNow);
        // The folder is writable, so a rename over the unread file would succeed. Only the store's
        // own refusal protects the records.
        store.SetInt("Standard", 10);
        // Each failed check sets one bit, so a status of 5 means the first and the third. Trouble
        // in the setup returns 10 or more and cannot be confused with them.
        int faults = 0;
        if (logged.sink->Errors().size() != 1) faults |= 1;
        if (!logged.sink->Contains("Permission denied")) faults |= 2;
        if (store.SaveProblem().empty()) faults |= 4;
        return faults;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(file), records);
    EXPECT_FALSE(fs::exists(tmp.path() / kCorruptName));
}

TEST(FileSettingsStore, ANewFileIsReadableByAllAndAReplacedOneKeepsItsMode) {
    TempDir tmp;
    const fs::path file = tmp.path() / "settings.json";
    Logged logged;
    ::umask(077);  // a strict umask must not make the records private
    FileSettingsStore(tmp.path(), logged.log).SetInt("k", 1);
    ::umask(022);
    // Under a mask of 077 a plain open with 0644 would have ended as 0600, so the mode has to be
    // set explicitly.
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0644));
    fs::permissions(file, static_cast<fs::perms>(0640));
    FileSettingsStore(tmp.path(), logged.log).SetInt("k", 2);
    // A save puts a new file in place of the old one, so the mode the player chose survives only
    // if it is carried over.
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0640));
    EXPECT_TRUE(logged.sink->lines.empty());
}

TEST(FileSettingsStore, ALinkedFileIsWrittenWhereTheLinkPointsAndStaysALink) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    fs::create_directories(tmp.path() / "synced");
    WriteBytes(tmp.path() / "synced" / "real.json", R"({"Standard": 7})");
    // A relative target counts from the link's own folder, data, and not from the working
    // directory.
    fs::create_symlink("../synced/real.json", data / "settings.json");
    // Lies beside the target and carries the target's name: that is where temporary files have to
    // be looked for when the settings are a link.
    WriteBytes(tmp.path() / "synced" / "real.json.tmp-Ab12Cd", "left by a kill");

    Logged logged;
    FileSettingsStore store(data, logged.log);
    EXPECT_EQ(store.GetInt("Standard"), 7);
    store.SetInt("Standard", 8);
    // Renaming over the link would turn it into a plain file and leave the synced copy at 7.
    EXPECT_TRUE(fs::is_symlink(data / "settings.json"));
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(tmp.path() / "synced" / "real.json")),
              nlohmann::json({{"Standard", 8}}));
    EXPECT_TRUE(EntriesStartingWith(tmp.path() / "synced", "real.json.tmp").empty());
    EXPECT_TRUE(logged.sink->lines.empty());
}

TEST(FileSettingsStore, StaleTemporaryFilesGoAtLoadButNotWhileAnotherGameHoldsTheFolder) {
    TempDir tmp;
    const std::vector<std::string> stale = {"settings.json.tmp-Ab12Cd", "settings.json.tmp-000000"};
    // Near misses of the pattern: a suffix of eight characters instead of six, no temporary
    // marker, and another file's name. Cleaning up must leave them alone.
    const std::vector<std::string> notOurs = {"settings.json.tmp-toolong1", "settings.json.bak",
                                              "other.tmp-Ab12Cd"};
    for (const auto& name : stale) WriteBytes(tmp.path() / name, "x");
    for (const auto& name : notOurs) WriteBytes(tmp.path() / name, "x");
    Logged logged;
    {
        FileSettingsStore holder(tmp.path(), logged.log, {}, FileSettingsStore::Locking::Folder);
        ASSERT_FALSE(holder.FolderInUse());
        // The holder cleared the first set when it loaded, so they are put back as if its own save
        // were under way.
        for (const auto& name : stale) WriteBytes(tmp.path() / name, "in use");
        // Locks are per open folder, so a second store in one process meets the first.
        FileSettingsStore second(tmp.path(), logged.log, {}, FileSettingsStore::Locking::Folder);
        EXPECT_TRUE(second.FolderInUse());
        EXPECT_FALSE(second.SaveProblem().empty());
        second.SetInt("k", 2);
        // The second store keeps its value to itself, because a save would overwrite what the
        // holder writes.
        EXPECT_FALSE(fs::exists(tmp.path() / "settings.json"));
        for (const auto& name : stale) EXPECT_TRUE(fs::exists(tmp.path() / name)) << name;
    }
    // Both stores are gone, and with the holder its lock, so this one gets the folder and may
    // clean up.
    FileSettingsStore after(tmp.path(), logged.log, {}, FileSettingsStore::Locking::Folder);
    EXPECT_FALSE(after.FolderInUse());
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(tmp.path() / name)) << name;
    for (const auto& name : notOurs) EXPECT_TRUE(fs::exists(tmp.path() / name)) << name;
    EXPECT_TRUE(logged.sink->Errors().empty());
}

// A value the game cannot read under a key it writes: kept beside the settings first.
TEST(FileSettingsStore, AValueOfTheWrongTypeIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* stored;                 // JSON of the value under "Standard"
        std::optional<std::int32_t> reads;  // as an int; none: unreadable
        // Null where the value is readable and nothing has to be kept.
        const char* kept;                   // the aside file's text
    };
    for (const Case& c :
         {Case{"99999.0", 99999, nullptr}, Case{R"("99999")", {}, "99999"},
          Case{"5000000000", {}, "5000000000"}, Case{"1.5", {}, "1.5"}, Case{"[1]", {}, "[1]"}}) {
        SCOPED_TRACE(c.stored);
        TempDir tmp;
        WriteBytes(tmp.path() / "settings.json", std::string(R"({"Standard": )") + c.stored + "}");
        Logged logged;
        FileSettingsStore store(tmp.path(), logged.log, FixedNow);
        EXPECT_EQ(store.GetInt("Standard", -1), c.reads.value_or(-1));
        store.SetInt("Standard", 10);
        store.SetInt("Standard", 11);  // the value read is kept once, not the game's own
        const fs::path aside = tmp.path() / "Standard.unreadable-20261222T235900Z.txt";
        if (c.kept == nullptr) {
            EXPECT_TRUE(logged.sink->lines.empty());
            EXPECT_FALSE(fs::exists(aside));
        } else {
            ASSERT_EQ(logged.sink->Errors().size(), 1u);
            EXPECT_TRUE(logged.sink->Contains("\"Standard\""));
            EXPECT_TRUE(logged.sink->Contains(aside.string()));
            EXPECT_EQ(ReadBytes(aside), c.kept);
        }
        // The replacement did reach the disk, whether or not a copy was made first.
        EXPECT_EQ(FileSettingsStore(tmp.path(), logged.log).GetInt("Standard"), 11);
    }
}

// Write failures: one error line per failed Set, the value kept in memory, the old file intact.
struct FailCase {
    const char* name;
    // Breaks writing in `dir` after the store has loaded.
    std::function<void(const fs::path& dir)> breakIt;
};

class FailedWrite : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailedWrite, IsOneErrorLineAndTheValueStaysInMemory) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data";
    {
        Logged first;
        // The temporary store saves its value and is gone at the end of the statement, leaving a
        // good file for the test to start from.
        FileSettingsStore(dir, first.log).SetInt("old", 1);
    }
    const std::string before = ReadBytes(dir / "settings.json");

    Logged logged;
    FileSettingsStore store(dir, logged.log);
    GetParam().breakIt(dir);
    store.SetInt("new", 2);
    store.SetString("text", "x");
    // One line per Set: the second save tries again and is not skipped because the first failed.
    EXPECT_EQ(logged.sink->Errors().size(), 2u);
    EXPECT_TRUE(logged.sink->Contains("Could not save settings to " + store.FilePath().string()));
    // What Home shows: once, whatever the number of failures.
    EXPECT_TRUE(store.SaveProblem().starts_with("cannot save to " + store.FilePath().string()))
        << store.SaveProblem();
    EXPECT_EQ(store.GetInt("new"), 2);
    EXPECT_EQ(store.GetString("text"), "x");
    // Read at load and still there: a failed save does not empty the store.
    EXPECT_EQ(store.GetInt("old"), 1);
    // In one case `dir` has become a file, and listing it would throw.
    if (fs::is_directory(dir)) {
        EXPECT_TRUE(EntriesStartingWith(dir, "settings.json.tmp").empty());
    }
    if (fs::is_regular_file(dir / "settings.json")) {
        EXPECT_EQ(ReadBytes(dir / "settings.json"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedWrite,
    ::testing::Values(FailCase{"FolderCannotBeCreated",
                               [](const fs::path& dir) {
                                   fs::remove_all(dir);
                                   // A plain file under the folder's name makes both creating the
                                   // folder and writing into it impossible.
                                   WriteBytes(dir, "a file where the folder should be");
                               }},
                      FailCase{"FileCannotBeReplaced",
                               [](const fs::path& dir) {
                                   fs::rename(dir / "settings.json", dir / "moved.json");
                                   // rename() cannot put a file over a directory, so the failure
                                   // comes at the last step, with the temporary file already
                                   // written.
                                   fs::create_directories(dir / "settings.json" / "busy");
                               }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FileSettingsStore, ReadOnlyFolderIsAnErrorLineNotACrash) {
    TempDir tmp;
    // Root ignores permission bits and would write happily, so the check needs an ordinary user.
    // It answers with a sum of bits, 0 when all is well.
    const int faults = testing::RunUnprivileged(
        [&] {
            Logged logged;
            FileSettingsStore store(tmp.path(), logged.log);
            // Reading and entering stay allowed and only creating files is not. It comes after the
            // store has loaded, so the one error expected is that of the save.
            fs::permissions(tmp.path(), fs::perms::owner_read | fs::perms::owner_exec);
            store.SetInt("k", 4);
            int found = 0;
            if (logged.sink->Errors().size() != 1) found |= 1;
            if (store.GetInt("k") != 4) found |= 2;
            if (fs::exists(tmp.path() / "settings.json")) found |= 4;
            return found;
        },
        {tmp.path()});
    EXPECT_EQ(faults, 0);
    EXPECT_FALSE(fs::exists(tmp.path() / "settings.json"));
}

// One value the game cannot read costs only that value: the others are read, and the file as
// it was is copied aside before any save replaces it.
TEST(FileSettingsStore, OneUnreadableValueKeepsTheOthersAndCopiesTheFileAside) {
    // A hundred levels is too deep for one value, but it is an ordinary length of text, so the
    // entries around it can still be read.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The bad value sits between good ones in the first two cases. The third has one at the very
    // start as well, with uneven spacing and a negative number, so skipping a value must cope with
    // commas and blanks on either side.
    for (const Case& c :
         {Case{"OutOfRange", R"({"Standard": 4200, "Bad": 1e400, "Name": "Ann"})"},
          Case{"TooDeep", R"({"Standard": 4200, "Bad": )" + deep + R"(, "Name": "Ann"})"},
          Case{"Both",
               R"({ "Bad": -1e999 ,"Standard":4200,"Worse":)" + deep + R"(,"Name":"Ann"} )"}}) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path file = tmp.path() / "settings.json";
        WriteBytes(file, c.bytes);
        Logged logged;
        FileSettingsStore store(tmp.path(), logged.log, FixedNow);
        EXPECT_EQ(store.GetInt("Standard"), 4200);
        EXPECT_EQ(store.GetString("Name"), "Ann");
        EXPECT_FALSE(store.HasKey("Bad"));
        // One line for the file, even in the case with two bad values.
        ASSERT_EQ(logged.sink->Errors().size(), 1u);
        EXPECT_TRUE(logged.sink->Contains("\"Bad\"")) << logged.sink->Errors()[0];
        EXPECT_TRUE(logged.sink->Contains(kCorruptName)) << logged.sink->Errors()[0];
        EXPECT_EQ(ReadBytes(tmp.path() / kCorruptName), c.bytes);
        // Untouched until a save, which keeps what was read.
        EXPECT_EQ(ReadBytes(file), c.bytes);
        store.SetInt("Infini", 7);
        // The save drops the bad entries for good, which is why the copy beside it must hold the
        // whole original text.
        EXPECT_EQ(nlohmann::json::parse(ReadBytes(file)),
                  nlohmann::json({{"Standard", 4200}, {"Name", "Ann"}, {"Infini", 7}}));
        EXPECT_EQ(ReadBytes(tmp.path() / kCorruptName), c.bytes);
    }
}

// A save's temporary file is synced before it is renamed, and only a file is renamed over:
// something else put in the file's place while the save ran stays.
TEST(FileSettingsStore, ASaveSyncsItsFileAndReplacesNothingButAFile) {
    TempDir tmp;
    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log);
    {
        // Limited to this block, so it records the syncs of a single save.
        testing::FsyncSpy spy;
        store.SetInt("k", 1);
        EXPECT_TRUE(spy.Synced((tmp.path() / "settings.json.tmp-").string()))
            << ::testing::PrintToString(spy.Paths());
        const std::vector<std::string> paths = spy.Paths();
        // Syncing the folder is what makes the rename itself last. Once is enough, and more would
        // only slow each save down.
        EXPECT_EQ(std::count(paths.begin(), paths.end(), tmp.path().string()), 1)
            << ::testing::PrintToString(paths);
    }
    const fs::path file = tmp.path() / "settings.json";
    store.SetWriteHook([&](WriteStage s) {
        // This stage lies between the sync and the rename, the last moment at which something else
        // can take the file's place.
        if (s != WriteStage::TempSynced) return;
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    });
    store.SetInt("k", 2);
    // rename() replaces a FIFO without complaint, so the store has to look at what is there first.
    // It then gives up with one error and removes its temporary file.
    EXPECT_TRUE(fs::is_fifo(file));
    EXPECT_EQ(logged.sink->Errors().size(), 1u);
    EXPECT_TRUE(EntriesStartingWith(tmp.path(), "settings.json.tmp").empty());
}

// A replaced output is on disk before its name is: synced, then renamed.
TEST(ReplacingFile, SyncsTheNewFileBeforeItTakesTheName) {
    TempDir tmp;
    const fs::path file = tmp.path() / "report.json";
    WriteBytes(file, "old");
    testing::FsyncSpy spy;
    ReplacingFile out;
    // An empty string means success; otherwise the text is the reason.
    ASSERT_EQ(out.Open(file), "");
    out.Write("new");
    // Writing alone syncs nothing, so the sync seen after Commit is Commit's own work.
    EXPECT_FALSE(spy.Synced(file.string() + ".partial-"));
    EXPECT_EQ(out.Commit(), "");
    EXPECT_TRUE(spy.Synced(file.string() + ".partial-")) << ::testing::PrintToString(spy.Paths());
    EXPECT_EQ(ReadBytes(file), "new");
}

// A report or a recording survives a power cut once committed: its folder is synced after the
// rename, once.
TEST(ReplacingFile, ItsNameIsOnDiskOnceCommitted) {
    TempDir tmp;
    const fs::path file = tmp.path() / "rec.txt";
    testing::FsyncSpy spy;
    ReplacingFile out;
    ASSERT_EQ(out.Open(file), "");
    out.Write("new");
    ASSERT_EQ(out.Commit(), "");
    const std::vector<std::string> paths = spy.Paths();
    const auto temp = std::find_if(paths.begin(), paths.end(), [&](const std::string& p) {
        return p.rfind(file.string() + ".partial-", 0) == 0;
    });
    // A missing folder sync would give the end position here and slip past the comparison below,
    // and the count of exactly one catches that. A missing temporary file fails the comparison
    // itself.
    const auto folder = std::find(paths.begin(), paths.end(), tmp.path().string());
    EXPECT_LT(temp, folder) << ::testing::PrintToString(paths);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), tmp.path().string()), 1)
        << ::testing::PrintToString(paths);
}

// A file kept aside takes a name of its own: whatever holds the name already stays as it is,
// a link too, and one that cannot be written whole does not stay behind.
TEST(ReplacingFile, ANewFileNeverTakesANameAlreadyThereAndAFailedOneGoes) {
    TempDir tmp;
    const fs::path taken = tmp.path() / "taken.txt";
    const fs::path link = tmp.path() / "link.txt";
    WriteBytes(taken, "mine");
    // The link points at nothing. A check that follows links would call the name free, and opening
    // it would create the target.
    fs::create_symlink(tmp.path() / "nowhere.txt", link);
    for (const fs::path& name : {taken, link}) {
        SCOPED_TRACE(name.string());
        ReplacingFile out;
        ReplaceOptions options;
        options.newFileOnly = true;
        EXPECT_EQ(out.Open(name, options), name.string() + " already exists; it is not replaced");
        EXPECT_EQ(out.FailedErrno(), EEXIST);
    }
    EXPECT_EQ(ReadBytes(taken), "mine");
    EXPECT_TRUE(fs::is_symlink(link));
    // Nothing was created through the link either.
    EXPECT_FALSE(fs::exists(tmp.path() / "nowhere.txt"));

    // A file size limit fails write() part-way, as a full disk does.
    const fs::path big = tmp.path() / "big.txt";
    int status = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The signal for passing the limit is ignored above, so write() returns an error instead
        // of the process being killed. The hard limit is lowered too and an ordinary user cannot
        // raise it again, hence the child.
        const rlimit limit{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ReplacingFile out;
        ReplaceOptions options;
        options.newFileOnly = true;
        if (!out.Open(big, options).empty()) return 1;
        out.Write(std::string(4096, 'x'));
        // Write returns nothing that is checked here: the error is kept and comes out at Commit.
        if (out.Commit() != "cannot write " + big.string() + " (File too large)") return 2;
        return out.InPlace() ? 3 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The first 256 bytes fit under the limit, but a partial file must not be left under the name.
    EXPECT_FALSE(fs::exists(big));
}

// The lock is the game's alone: a program the game starts (a file dialog) must not inherit it
// and keep the data folder held after the game has quit.
TEST(FileSettingsStore, TheFolderLockIsNotInheritedByProgramsTheGameStarts) {
    TempDir tmp;
    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log, {}, FileSettingsStore::Locking::Folder);
    ASSERT_FALSE(store.FolderInUse());
    int lockFds = 0;
    // On Linux this folder lists the process's own open descriptors as links to what they have
    // open, so the lock shows up as a link to the data folder.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor can be gone by the time its link is read, the one used for this listing for
        // example. The error code turns that into a mismatch.
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) != tmp.path()) continue;
        ++lockFds;
        const int fd = std::stoi(entry.path().filename().string());
        // Closes the descriptor when another program is executed. Without the flag that program
        // would hold the lock as long as it runs.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "fd " << fd;
    }
    // Also proves that the loop met the lock at all, as its check would otherwise pass without
    // having run.
    EXPECT_EQ(lockFds, 1);
}

TEST(FileSettingsStore, FullDiskFailsTheWriteCleanly) {
    TempDir tmp;
    {
        Logged first;
        FileSettingsStore(tmp.path(), first.log).SetInt("old", 1);
    }
    const std::string before = ReadBytes(tmp.path() / "settings.json");

    // A file size limit fails write() part-way, as a full disk does.
    int status = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        Logged logged;
        FileSettingsStore store(tmp.path(), logged.log);
        // Set after loading, so only the save is hit: 4096 characters cannot fit into 256 bytes.
        const rlimit limit{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(4096, 'x');
        store.SetString("big", big);
        int faults = 0;
        if (logged.sink->Errors().size() != 1) faults |= 1;
        if (store.GetString("big") != big) faults |= 2;
        return faults;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The partial write went to the temporary file, so the settings are byte for byte what they
    // were.
    EXPECT_EQ(ReadBytes(tmp.path() / "settings.json"), before);
    EXPECT_TRUE(EntriesStartingWith(tmp.path(), "settings.json.tmp").empty());
}

// --- Crashes while writing ---

// The store found after a crash: the file must parse, as the store and as plain JSON.
void ExpectIntactAfterCrash(const fs::path& dir, const std::string& padding) {
    // With exceptions off, a parse failure gives a discarded value, which is not an object and
    // fails the next check.
    const auto parsed = nlohmann::json::parse(ReadBytes(dir / "settings.json"), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    Logged logged;
    FileSettingsStore store(dir, logged.log);
    // A crash during a save is no fault to report at the next start: the store loads without a
    // word.
    EXPECT_TRUE(logged.sink->lines.empty());
    EXPECT_EQ(store.GetString("Padding"), padding);
}

struct StageCase {
    WriteStage stage;
    std::int32_t expected;  // the old value 1 or the new value 2
};

// One run per stage of a save, with the process killed exactly there.
class KilledAtStage : public ::testing::TestWithParam<StageCase> {};

TEST_P(KilledAtStage, LeavesTheOldFileOrTheNewOne) {
    TempDir tmp;
    // Makes the file large enough for a half-written one to be clearly broken.
    const std::string padding(20000, 'p');
    {
        Logged logged;
        FileSettingsStore store(tmp.path(), logged.log);
        store.SetString("Padding", padding);
        store.SetInt("Counter", 1);
    }
    int status = RunInChild([&] {
        Logged logged;
        FileSettingsStore store(tmp.path(), logged.log);
        store.SetWriteHook([&](WriteStage s) {
            // SIGKILL cannot be caught, so no destructor or cleanup code gets to tidy up after the
            // interrupted save.
            if (s == GetParam().stage) ::raise(SIGKILL);
        });
        store.SetInt("Counter", 2);
        // Reached only if the hook never saw the stage. The child then exits normally and the
        // signal check below fails.
        return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    ExpectIntactAfterCrash(tmp.path(), padding);
    // Loading the store cleared what the crash left.
    EXPECT_TRUE(EntriesStartingWith(tmp.path(), "settings.json.tmp").empty());
    Logged logged;
    FileSettingsStore store(tmp.path(), logged.log);
    EXPECT_EQ(store.GetInt("Counter"), GetParam().expected);
    // What the crash left behind must not get in the way of the next save either.
    store.SetInt("Counter", 3);
    EXPECT_EQ(FileSettingsStore(tmp.path(), logged.log).GetInt("Counter"), 3);
    EXPECT_TRUE(logged.sink->lines.empty());
}

// The rename is the turning point: before it the settings file is the old one, after it the new
// one. Syncing the folder changes nothing that another process can see.
INSTANTIATE_TEST_SUITE_P(Stages, KilledAtStage,
                         ::testing::Values(StageCase{WriteStage::TempPartlyWritten, 1},
                                           StageCase{WriteStage::TempSynced, 1},
                                           StageCase{WriteStage::Renamed, 2},
                                           StageCase{WriteStage::DirSynced, 2}),
                         [](const auto& p) {
                             switch (p.param.stage) {
                                 case WriteStage::TempPartlyWritten:
                                     return "TempPartlyWritten";
                                 case WriteStage::TempSynced:
                                     return "TempSynced";
                                 case WriteStage::Renamed:
                                     return "Renamed";
                                 case WriteStage::DirSynced:
                                     return "DirSynced";
                             }
                             // Needed because an enum may hold a value that no case names.
                             return "Unknown";
                         });

// Reads exactly one number. A pipe may deliver it in pieces and a signal may interrupt the read,
// so it loops. False means an error, or that the writer's end was closed.
bool ReadReport(int fd, std::int32_t& value) {
    char* out = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        ssize_t n = ::read(fd, out + got, sizeof value - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

TEST(FileSettingsStore, SurvivesAWriterKilledAtAnyMoment) {
    TempDir tmp;
    const std::string padding(20000, 'p');
    // The folder is shared by all of them, so each run starts from whatever the previous kill
    // left.
    constexpr int kRuns = 150;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::array<int, 2> fds{};
        ASSERT_EQ(::pipe(fds.data()), 0);
        // Each run counts from its own thousand, run 3 from 3000, so a low number left by an
        // earlier run cannot pass for this run's.
        const std::int32_t first = run * 1000;
        pid_t pid = ::fork();
        // The child never leaves this block: it writes until it is killed or calls _exit, so it
        // cannot go on with the parent's loop.
        if (pid == 0) {
            ::close(fds[0]);
            Logged logged;
            FileSettingsStore store(tmp.path(), logged.log);
            store.SetString("Padding", padding);
            for (std::int32_t n = first;; ++n) {
                store.SetInt("Counter", n);
                if (!logged.sink->lines.empty()) ::_exit(2);
                // Sent only after SetInt has returned, so a number the parent receives stands for
                // a finished save.
                if (::write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(3);
            }
        }
        ::close(fds[1]);
        // Stop after a varying number of completed writes, so the kill lands at varied points.
        const int reports = 1 + run % 5;
        std::int32_t last = -1;
        bool childAlive = true;
        // The parent closed its own writing end above. Otherwise a child that stopped early would
        // leave this read waiting for ever.
        for (int i = 0; i < reports && childAlive; ++i) childAlive = ReadReport(fds[0], last);
        // Then a varying amount of busy work, so the kill falls anywhere in the next write.
        for (volatile int spin = (run * 7919) % 40000; spin > 0;) spin = spin - 1;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        ASSERT_TRUE(childAlive) << "writer stopped by itself, status " << status;
        ASSERT_GE(last, first);

        ExpectIntactAfterCrash(tmp.path(), padding);
        EXPECT_TRUE(EntriesStartingWith(tmp.path(), "settings.json.tmp").empty());
        Logged logged;
        // At least and not equal: the child goes on saving while its numbers wait in the pipe, so
        // the file may be ahead of the last one read, but never behind it.
        EXPECT_GE(FileSettingsStore(tmp.path(), logged.log).GetInt("Counter", -1), last);
        // One broken run is enough, and later ones would start from its damaged folder.
        if (HasFailure()) break;
    }
}

// --- Where the data lives ---

class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied at once, because the pointer from getenv may not survive the change below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        // An unset variable and an empty one are different things, so a variable that was unset is
        // removed again and not set to "".
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultDataDir, PrefersAnAbsoluteXdgDataHomeOverHome) {
    struct Case {
        const char* xdg;
        const char* expected;
    };
    // An empty or relative value counts as unset. Taken as it stands, "relative/data" would put
    // the settings wherever the game happened to be started.
    for (const Case& c :
         {Case{"/xdg/data", "/xdg/data/lanefall"}, Case{nullptr, "/home/p/.local/share/lanefall"},
          Case{"", "/home/p/.local/share/lanefall"},
          Case{"relative/data", "/home/p/.local/share/lanefall"}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // A fixed home makes the expected paths the same on any machine. The real values come back
        // at the end of each pass.
        EnvVar home("HOME", "/home/p");
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(DefaultDataDir(), fs::path(c.expected));
    }
}

}  // namespace
}  // namespace lanefall::platform
