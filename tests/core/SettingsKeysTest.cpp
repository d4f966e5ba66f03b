/*
 * Pins down the keys, defaults and limits under which settings and song records are stored, so
 * that data already on a player's device keeps being understood. Most tests seed an in-memory
 * store, call a SettingsKeys reader or writer, and compare both the returned value and the raw
 * stored one. Song records go further: a list is written as JSON text under its asset name plus
 * "G", and reading merges that text into an authored list, song by song. Captured log lines tell
 * the quiet cases from those that must report an error.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "core/AudioType.hpp"
#include "core/DetailScriptable.hpp"
#include "core/GameType.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/base/Log.hpp"
#include "platform/headless/MemorySettingsStore.hpp"
#include "platform/store/FileSettingsStore.hpp"

namespace lanefall {

// Readable failures: records print as their JSON.
void PrintTo(const AllDetail& d, std::ostream* os) {
    *os << nlohmann::ordered_json(d).dump();
}
// The name is printed separately because the JSON text leaves it out.
void PrintTo(const DetailScriptable& d, std::ostream* os) {
    *os << d.Name << " " << DetailToText(d);
}

namespace {

using platform::MemorySettingsStore;
using namespace std::chrono;

struct Logged {
    // The sink's member initialiser has run by the time this body does, so it exists when it is
    // added. The log and the test share it, which lets a test read the captured lines afterwards.
    Logged() { log.AddSink(sink); }
    platform::Log log;
    std::shared_ptr<platform::CapturingSink> sink = std::make_shared<platform::CapturingSink>();
};

// Counts integer writes, to tell "stored the same value" from "stored nothing".
class CountingStore final : public MemorySettingsStore {
  public:
    // Counts a write even when the value is the same as the stored one. Writes made by the test
    // itself count too, so the counter has to be reset after seeding.
    void SetInt(std::string_view key, std::int32_t value) override {
        ++intWrites;
        MemorySettingsStore::SetInt(key, value);
    }
    int intWrites = 0;
};

TEST(SettingsKeys, EnumNamesAreTheKeys) {
    const std::vector<std::string_view> channels = {"MBG", "Menu", "Sound", "FX", "Other"};
    // Stops the test on a mismatch, since the loop below indexes AllAudioTypes by the length of
    // the expected list.
    ASSERT_EQ(AllAudioTypes.size(), channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // The enumerators must also number 0 to 4 in this order, not only carry the right names.
        EXPECT_EQ(static_cast<std::size_t>(AllAudioTypes[i]), i);
        EXPECT_EQ(AudioTypeName(AllAudioTypes[i]), channels[i]);
    }
    // These names double as the store keys of the best totals, so a changed spelling would no
    // longer find totals stored under the old one.
    const std::vector<std::string_view> modes = {"Standard", "GodMode", "BlackWhith", "Infini",
                                                 "Nothing"};
    for (std::size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(GameTypeName(static_cast<GameType>(i)), modes[i]);
}

TEST(SettingsKeys, ChannelVolumeIsReadUnderTheChannelNameAndDefaultsToOne) {
    MemorySettingsStore store;
    for (AudioType channel : AllAudioTypes)
        EXPECT_EQ(SettingsKeys::ReadVolume(store, channel), 1.0f);

    store.SetFloat("FX", 0.25f);
    store.SetInt("Menu", 0);  // an integer is a number too
    // Text under a volume key is not a number, so the reader falls back to 1.
    store.SetString("Sound", "loud");
    EXPECT_EQ(SettingsKeys::ReadVolume(store, AudioType::FX), 0.25f);
    EXPECT_EQ(SettingsKeys::ReadVolume(store, AudioType::Menu), 0.0f);
    EXPECT_EQ(SettingsKeys::ReadVolume(store, AudioType::Sound), 1.0f);
    EXPECT_EQ(SettingsKeys::ReadVolume(store, AudioType::MBG), 1.0f);
}

TEST(SettingsKeys, TutorialFlags) {
    MemorySettingsStore store;
    EXPECT_EQ(SettingsKeys::ReadOKTuto(store), 0);
    SettingsKeys::WriteOKTuto(store);
    // The fallback of -1 can't be mistaken for a stored flag; a missing key would show up as -1,
    // not as 0 or 1.
    EXPECT_EQ(store.GetInt("OKTuto", -1), 1);
    EXPECT_EQ(SettingsKeys::ReadOKTuto(store), 1);

    // The two readers' defaults differ only by case; both must survive exactly.
    EXPECT_EQ(SettingsKeys::TutoDefaultAtStart, "Nope");
    EXPECT_EQ(SettingsKeys::TutoDefaultAtLevel, "nope");
    EXPECT_EQ(SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtStart), "Nope");
    EXPECT_EQ(SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtLevel), "nope");
    // Once a value is stored, the caller's default stops mattering, so both readers agree from
    // here on.
    SettingsKeys::WriteTutoOk(store);
    EXPECT_EQ(store.GetString("tuto"), "Ok");
    EXPECT_EQ(SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtStart), "Ok");
    EXPECT_EQ(SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtLevel), "Ok");
}

TEST(SettingsKeys, UnlockStoresTheDayAfter) {
    struct Case {
        std::int32_t lock;
        year_month_day today;
        const char* prefix;  // the key's index as written
        SettingsKeys::UnlockDate stored;
    };
    // The dates cross the end of a year, of a month, and of February: 28 February gives the 29th
    // in 2024 but 1 March in 2023. Lock 12 checks that a two-digit index is written out whole.
    const std::vector<Case> cases = {
        {2, 2025y / December / 31, "2", {2026, 1, 1}},
        {0, 2026y / January / 31, "0", {2026, 2, 1}},
        {1, 2024y / February / 28, "1", {2024, 2, 29}},
        {1, 2024y / February / 29, "1", {2024, 3, 1}},
        {3, 2023y / February / 28, "3", {2023, 3, 1}},
        {12, 2026y / June / 15, "12", {2026, 6, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " +
                     std::to_string(static_cast<int>(c.today.year())) + "-" +
                     std::to_string(static_cast<unsigned>(c.today.month())) + "-" +
                     std::to_string(static_cast<unsigned>(c.today.day())));
        MemorySettingsStore store;
        // A lock with no stored date reads as three zeros, which is no calendar date and so can't
        // be confused with a real one.
        EXPECT_EQ(SettingsKeys::ReadUnlockDate(store, c.lock), (SettingsKeys::UnlockDate{0, 0, 0}));
        EXPECT_EQ(SettingsKeys::WriteUnlockDate(store, c.lock, c.today), c.stored);
        const std::string p = c.prefix;
        // The three parts are separate integers, so 31 December 2025 for lock 2 becomes 2YEAR
        // 2026, 2MONTH 1 and 2DAY 1.
        EXPECT_EQ(store.GetInt(p + "YEAR", -1), c.stored.Year);
        EXPECT_EQ(store.GetInt(p + "MONTH", -1), c.stored.Month);
        EXPECT_EQ(store.GetInt(p + "DAY", -1), c.stored.Day);
        EXPECT_EQ(SettingsKeys::ReadUnlockDate(store, c.lock), c.stored);
        // The neighbouring index must still read as unset, which shows that the date went under
        // this lock's keys only.
        EXPECT_EQ(SettingsKeys::ReadUnlockDate(store, c.lock + 1),
                  (SettingsKeys::UnlockDate{0, 0, 0}));
    }
}

TEST(SettingsKeys, AdCountIsTen) {
    MemorySettingsStore store;
    SettingsKeys::WriteAdCount(store);
    EXPECT_EQ(store.GetInt("AdCount", -1), 10);
}

// A stored offset outside what the game takes (a hand edit, an older build) reads as the
// nearest it takes, as a written one is kept to it; the hit-error bar shows unless set to 0.
TEST(SettingsKeys, AudioOffsetIsKeptWithinItsRangeAndTheErrorBarDefaultsToShown) {
    MemorySettingsStore store;
    for (auto [stored, read] : {std::pair{5000, 1000}, {-5000, -1000}, {1000, 1000}, {-37, -37}}) {
        // Seeds the raw value past the writer, as a hand edit would, so the read has to do the
        // limiting itself: 5000 reads as 1000, while -37 is within range and passes unchanged.
        store.SetInt("AudioOffset", stored);
        EXPECT_EQ(SettingsKeys::ReadAudioOffset(store), read) << stored;
        // The store still holds the raw value at this point, so finding 1000 after writing 5000
        // shows that the writer limits too.
        SettingsKeys::WriteAudioOffset(store, stored);
        EXPECT_EQ(store.GetInt("AudioOffset", 0), read) << stored;
    }
    EXPECT_TRUE(SettingsKeys::ReadHitErrorBar(store));
    SettingsKeys::WriteHitErrorBar(store, false);
    EXPECT_FALSE(SettingsKeys::ReadHitErrorBar(store));
    EXPECT_EQ(store.GetInt("HitErrorBar", -1), 0);
}

TEST(SettingsKeys, BestTotalIsStoredOnlyWhenItBeatsTheStoredOne) {
    struct Case {
        std::int32_t total;
        bool stores;
        std::int32_t after;
    };
    // Below, above and equal to the stored 700. The equal case must not store, so a tie counts as
    // no new best.
    for (const Case& c : {Case{500, false, 700}, Case{900, true, 900}, Case{700, false, 700}}) {
        SCOPED_TRACE(c.total);
        CountingStore store;
        store.SetInt("GodMode", 700);
        // Seeding the store went through the counting override, so its write is dropped from the
        // count here.
        store.intWrites = 0;
        EXPECT_EQ(SettingsKeys::WriteBestTotal(store, GameType::GodMode, c.total), c.stores);
        // The stored value alone can't settle the tie, as 700 written over 700 looks the same; the
        // write count can.
        EXPECT_EQ(store.intWrites, c.stores ? 1 : 0);
        EXPECT_EQ(store.GetInt("GodMode"), c.after);
        EXPECT_EQ(SettingsKeys::ReadBestTotal(store, GameType::GodMode), c.after);
        EXPECT_FALSE(store.HasKey("Standard"));
    }
}

TEST(SettingsKeys, BestTotalsAreKeptPerMode) {
    CountingStore store;
    EXPECT_FALSE(SettingsKeys::WriteBestTotal(store, GameType::Infini, 0));  // 0 is not above 0
    EXPECT_EQ(store.intWrites, 0);
    EXPECT_TRUE(SettingsKeys::WriteBestTotal(store, GameType::Standard, 10));
    EXPECT_TRUE(SettingsKeys::WriteBestTotal(store, GameType::BlackWhith, 20));
    EXPECT_EQ(store.GetInt("Standard"), 10);
    EXPECT_EQ(store.GetInt("BlackWhith"), 20);
    // The refused write left no key behind, and a missing total reads as 0.
    EXPECT_EQ(SettingsKeys::ReadBestTotal(store, GameType::Infini), 0);
}

// --- Song records ---

DetailScriptable AuthoredList() {
    // Built anew on each call, so a test can change one copy and compare it with another. An
    // entry's values are category, audio name, level, score, perfect and unlock, in that order.
    // The mode and current index keep their defaults.
    DetailScriptable list;
    list.Name = "StandardList";
    list.AllDetail = {
        {"Pop", "Alpha", 1, 0, false, true},
        {"Rock", "Beta", 2, 0, false, true},
        {"Pop", "Gamma", 3, 0, false, false},
        {"Jazz", "Alpha", 4, 0, false, false},  // same name again: only the first one merges
    };
    return list;
}

TEST(SongRecord, TextHasTheMembersInDeclarationOrder) {
    DetailScriptable list;
    // Set only to show that it does not appear in the text below; a record is tied to its list by
    // the store key instead.
    list.Name = "NotWritten";
    list.AllDetail = {{"Pop", "Alpha", 1, 250, true, false}};
    list.ThisType = GameType::Infini;
    list.CurrIndex = 4;
    // Compared as exact text, so member order matters as well as values. The mode is written as
    // its number, 3 for Infini.
    EXPECT_EQ(DetailToText(list),
              R"({"AllDetail":[{"CategorieName":"Pop","AudioName":"Alpha","Lvl":1,"Score":250,)"
              R"("Perfect":true,"UnLock":false}],"ThisType":3,"CurrIndex":4})");
}

TEST(SongRecord, ReaderTakesBackWhatTheWriterMade) {
    DetailScriptable list;
    // Covers empty strings, non-ASCII UTF-8, characters that JSON must escape, and both ends of
    // the 32-bit range. The list keeps its default name, since the text could not bring another
    // one back.
    list.AllDetail = {
        {"Pop", "Alpha", 1, 250, true, false},
        {"", "", 0, 0, false, true},
        {"Caf\xC3\xA9 \"live\"", "Back\\slash\n", std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::min(), false, true},
    };
    list.CurrIndex = -3;
    for (GameType type : {GameType::Standard, GameType::GodMode, GameType::BlackWhith,
                          GameType::Infini, GameType::Nothing}) {
        list.ThisType = type;
        EXPECT_EQ(DetailFromText(DetailToText(list)), list);
    }
}

TEST(SongRecord, StoredSongsReplaceTheirAuthoredEntriesWhole) {
    MemorySettingsStore store;
    Logged logged;
    // The stored songs are in another order than the authored ones and include one that the
    // authored list lacks. Entries therefore have to be matched by AudioName, not by position.
    store.SetString("StandardListG",
                    R"({"AllDetail":[
        {"CategorieName":"Rock","AudioName":"Beta","Lvl":2,"Score":120,"Perfect":true,"UnLock":false},
        {"CategorieName":"Pop","AudioName":"Retired","Lvl":9,"Score":999,"Perfect":true,"UnLock":true},
        {"CategorieName":"Pop","AudioName":"Gamma","Lvl":5,"Score":55,"Perfect":false,"UnLock":true},
        {"CategorieName":"Pop","AudioName":"Alpha","Lvl":1,"Score":10,"Perfect":false,"UnLock":true}
    ],"ThisType":2,"CurrIndex":2})");

    DetailScriptable list = AuthoredList();
    SettingsKeys::ReadSongRecord(store, logged.log, list);

    DetailScriptable expected = AuthoredList();
    // Only the first Alpha takes the stored values. The Jazz song of the same name stays as
    // authored, at level 4.
    expected.AllDetail[0] = {"Pop", "Alpha", 1, 10, false, true};
    expected.AllDetail[1] = {"Rock", "Beta", 2, 120, true, false};  // locked again
    expected.AllDetail[2] = {"Pop", "Gamma", 5, 55, false, true};
    EXPECT_EQ(list, expected);  // also: no "Retired" entry, ThisType and CurrIndex as authored
    // Dropping a stored song that the list no longer has is ordinary and must not be logged.
    EXPECT_TRUE(logged.sink->lines.empty());
}

TEST(SongRecord, WrittenRecordComesBackUnderTheAssetKey) {
    MemorySettingsStore store;
    Logged logged;
    // Leaves out the second Alpha. With it, the merge would update only the first of the two, and
    // the comparison below would say less about the round trip.
    const auto authored = [] {
        DetailScriptable list = AuthoredList();
        list.AllDetail.pop_back();  // names must be unique for a record to come back whole
        return list;
    };
    DetailScriptable played = authored();
    played.AllDetail[2] = {"Pop", "Gamma", 3, 77, true, true};
    played.CurrIndex = 2;
    SettingsKeys::WriteSongRecord(store, logged.log, played);
    EXPECT_EQ(store.GetString("StandardListG"), DetailToText(played));

    DetailScriptable fresh = authored();
    SettingsKeys::ReadSongRecord(store, logged.log, fresh);
    DetailScriptable expected = played;
    // The stored text holds index 2, but the reader takes only the songs from a record, so the
    // fresh list keeps its own 0.
    expected.CurrIndex = 0;
    EXPECT_EQ(fresh, expected);
}

TEST(SongRecord, MissingOrMistypedMembersTakeTheFreshRecordsValues) {
    struct Case {
        const char* stored;
        AllDetail beta;  // the authored "Beta" entry afterwards
    };
    const AllDetail authoredBeta = AuthoredList().AllDetail[1];
    // A matched entry is replaced whole, so gaps are filled with blank defaults, not with the
    // authored values: in the first row Beta loses its Rock category, its level 2 and its unlock.
    // A value of the wrong type counts as missing, as do 2.5, which is no integer, and 4294967296,
    // which exceeds 32 bits. Array elements that are not objects are skipped. Where AllDetail is
    // absent or no array, the list stays as authored.
    const std::vector<Case> cases = {
        {R"({"AllDetail":[{"AudioName":"Beta"}]})", {"", "Beta", 0, 0, false, false}},
        {R"({"AllDetail":[{"AudioName":"Beta","CategorieName":5,"Lvl":7,"Score":"120",)"
         R"("Perfect":1,"UnLock":"true"}]})",
         {"", "Beta", 7, 0, false, false}},
        {R"({"AllDetail":[{"AudioName":"Beta","Lvl":2.5,"Score":4294967296,"UnLock":true}]})",
         {"", "Beta", 0, 0, false, true}},
        {R"({"AllDetail":[5,"x",{"AudioName":"Beta","Score":9}]})",
         {"", "Beta", 0, 9, false, false}},
        {R"({"AllDetail":{"AudioName":"Beta","Score":9}})", authoredBeta},
        {R"({"ThisType":1})", authoredBeta},
        {R"({})", authoredBeta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        MemorySettingsStore store;
        Logged logged;
        store.SetString("StandardListG", c.stored);
        DetailScriptable list = AuthoredList();
        SettingsKeys::ReadSongRecord(store, logged.log, list);
        EXPECT_EQ(list.AllDetail[1], c.beta);
        // Alpha has no stored entry in these rows, so it must keep its authored values whatever
        // happens to Beta.
        EXPECT_EQ(list.AllDetail[0], AuthoredList().AllDetail[0]);
        EXPECT_EQ(list.AllDetail.size(), 4u);
        // Gaps and wrong types inside readable JSON are filled in silently; the error line is kept
        // for records that can't be read as an object.
        EXPECT_TRUE(logged.sink->lines.empty());
    }
}

TEST(SongRecord, UnreadableRecordLeavesTheAuthoredListAndNamesTheKey) {
    // Cut-off JSON, empty text and an array are unreadable. So are the last two, because only the
    // exact text "nope" stands for no record: a trailing space or a capital letter makes it an
    // error.
    for (const char* stored : {"{\"AllDetail\":[", "", "[]", "nope ", "Nope"}) {
        SCOPED_TRACE(stored);
        MemorySettingsStore store;
        Logged logged;
        store.SetString("StandardListG", stored);
        DetailScriptable list = AuthoredList();
        SettingsKeys::ReadSongRecord(store, logged.log, list);
        EXPECT_EQ(list, AuthoredList());
        ASSERT_EQ(logged.sink->Errors().size(), 1u);
        EXPECT_TRUE(logged.sink->Contains("StandardListG"));
    }
}

// The next game over must not lose what the unreadable record held: the store keeps it first.
TEST(SongRecord, AnUnreadableRecordIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* stored;  // null: nothing stored
        bool keptAside;
    };
    // Only text that can't be read as a record is kept aside. The "nope" placeholder, a missing
    // key and a readable record hold nothing that would be lost this way, so they are replaced
    // without a log line.
    for (const Case& c : {Case{"{\"AllDetail\":[", true}, Case{"[]", true}, Case{"nope", false},
                          Case{nullptr, false}, Case{R"({"AllDetail":[]})", false}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        MemorySettingsStore store;
        Logged logged;
        if (c.stored) store.SetString("StandardListG", c.stored);
        SettingsKeys::WriteSongRecord(store, logged.log, AuthoredList());
        // The new record is stored in every case; keeping the old one aside must not stop the
        // write.
        EXPECT_EQ(store.GetString("StandardListG"), DetailToText(AuthoredList()));
        if (c.keptAside) {
            EXPECT_EQ(store.keptAside, std::vector<std::string>{"StandardListG"});
            ASSERT_EQ(logged.sink->Errors().size(), 1u);
            EXPECT_TRUE(logged.sink->Contains("StandardListG"));
        } else {
            EXPECT_TRUE(store.keptAside.empty());
            EXPECT_TRUE(logged.sink->lines.empty());
        }
    }
}

TEST(SongRecord, TheFileStoreKeepsAnUnreadableRecordBesideTheSettings) {
    namespace fs = std::filesystem;
    // The process id keeps runs going on at the same time out of each other's directory.
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-record-" + std::to_string(::getpid()));
    // Clears whatever an earlier run with the same id left, so the count of kept files below
    // starts from zero.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The settings file is valid JSON itself; only the string inside it is a cut-off record. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // store opens it.
    std::ofstream(dir / "settings.json") << R"({"StandardListG": "{\"AllDetail\": [{\"Au"})";
    Logged logged;
    {
        // The store lives only within this block, so the directory is examined after it has been
        // destroyed.
        platform::FileSettingsStore store(dir, logged.log);
        SettingsKeys::WriteSongRecord(store, logged.log, AuthoredList());
    }
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("StandardListG.unreadable-"))
            kept.push_back(e.path());
    // Exactly one is needed before kept[0] may be used, so this check ends the test if it fails.
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream in(kept[0]);
    // The file holds the record's own text, without the escaping it had as a string inside the
    // settings file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"AllDetail": [{"Au)");
    ASSERT_EQ(logged.sink->Errors().size(), 1u);
    // The error gives the full path of the kept file, so a player can find it.
    EXPECT_TRUE(logged.sink->Contains(kept[0].string()));
    fs::remove_all(dir);
}

TEST(SongRecord, NoRecordLeavesTheAuthoredListQuietly) {
    MemorySettingsStore store;
    Logged logged;
    DetailScriptable list = AuthoredList();
    // The first read finds no key at all, the second finds the placeholder "nope". Both mean no
    // record, so neither changes the list or logs a line.
    SettingsKeys::ReadSongRecord(store, logged.log, list);
    store.SetString("StandardListG", "nope");
    SettingsKeys::ReadSongRecord(store, logged.log, list);
    EXPECT_EQ(list, AuthoredList());
    EXPECT_TRUE(logged.sink->lines.empty());
}

TEST(SongListAsset, LoadsUnderTheGivenName) {
    Logged logged;
    // The name comes from the caller, as the JSON has none. Beta leaves out its last three
    // members, which must come back as 0, false and false.
    auto list = LoadDetailScriptable("GodModeList", R"({
        "AllDetail": [
            {"CategorieName": "Pop", "AudioName": "Alpha", "Lvl": 1, "Score": 0,
             "Perfect": false, "UnLock": true},
            {"CategorieName": "Rock", "AudioName": "Beta", "Lvl": 2}
        ],
        "ThisType": 1, "CurrIndex": 0 })",
                                     logged.log);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->Name, "GodModeList");
    EXPECT_EQ(list->ThisType, GameType::GodMode);
    EXPECT_EQ(list->AllDetail, (std::vector<AllDetail>{{"Pop", "Alpha", 1, 0, false, true},
                                                       {"Rock", "Beta", 2, 0, false, false}}));
    // The loaded name decides where the player's record goes, so each list asset has its own key.
    EXPECT_EQ(SettingsKeys::RecordKey(list->Name), "GodModeListG");
    EXPECT_TRUE(logged.sink->lines.empty());

    // A mode number outside the enumeration keeps the fresh value.
    EXPECT_EQ(LoadDetailScriptable("L", R"({"ThisType": 9})", logged.log)->ThisType,
              GameType::Standard);
}

TEST(SongListAsset, BadAssetIsAnErrorLineNamingIt) {
    Logged logged;
    // The first text is cut off; the second is valid JSON but an array where an object is needed.
    // Both give an empty result and one error line with the asset's name.
    EXPECT_FALSE(LoadDetailScriptable("BrokenList", "{\"AllDetail\": [", logged.log).has_value());
    EXPECT_FALSE(LoadDetailScriptable("ArrayList", "[]", logged.log).has_value());
    ASSERT_EQ(logged.sink->Errors().size(), 2u);
    EXPECT_TRUE(logged.sink->Contains("BrokenList"));
    EXPECT_TRUE(logged.sink->Contains("ArrayList"));
}

// Keys are stored by name, one per action, and read back as the menu bound them; a file
// edited by hand (an unknown name, Esc, one key named twice) still gives one key per action
// and never takes Esc's place.
TEST(SettingsKeysBindings, StoredByNameAndReadBackOneKeyPerAction) {
    using platform::Action;
    using platform::Key;
    MemorySettingsStore store;
    // An empty store gives the default bindings.
    EXPECT_EQ(SettingsKeys::ReadKeyBindings(store), platform::KeyBindings{});
    platform::KeyBindings keys;
    // Binding a key that another action holds swaps the two, so move right now has Left and no key
    // serves two actions.
    keys.Bind(Action::MoveLeft, Key::Right);  // swapped with move right
    keys.Bind(Action::Pause, Key::K);
    SettingsKeys::WriteKeyBindings(store, keys);
    EXPECT_EQ(store.GetString("KeyMoveLeft"), "Right");
    EXPECT_EQ(store.GetString("KeyPause"), "K");
    // Comparing the whole set also covers move right, which was changed only by the swap.
    EXPECT_EQ(SettingsKeys::ReadKeyBindings(store), keys);

    MemorySettingsStore edited;
    // An unknown name and Escape are both passed over, so move left keeps its default Left and hit
    // keeps Space. J is named twice: move right takes it first, then pause takes it over and hands
    // back its own P.
    edited.SetString("KeyMoveLeft", "Nope");
    edited.SetString("KeyHit", "Escape");
    edited.SetString("KeyMoveRight", "J");
    edited.SetString("KeyPause", "J");
    const platform::KeyBindings read = SettingsKeys::ReadKeyBindings(edited);
    EXPECT_EQ(read[Action::MoveLeft], Key::Left);
    EXPECT_EQ(read[Action::Hit], Key::Space);
    EXPECT_EQ(read[Action::Pause], Key::J);
    EXPECT_EQ(read[Action::MoveRight], Key::P) << "swapped away from pause, read last";
    EXPECT_EQ(read[Action::QuickRestart], Key::R);

    // Keys stored before quick restart was one: the player's hit on R stays, and the restart
    // takes a free letter, not hit's old Space.
    MemorySettingsStore older;
    // Four actions are stored and quick restart is not, while its default R already belongs to
    // hit. With T held by pause as well, the restart ends up on Y.
    older.SetString("KeyMoveLeft", "Left");
    older.SetString("KeyMoveRight", "Right");
    older.SetString("KeyHit", "R");
    older.SetString("KeyPause", "T");
    const platform::KeyBindings kept = SettingsKeys::ReadKeyBindings(older);
    EXPECT_EQ(kept[Action::Hit], Key::R);
    EXPECT_EQ(kept[Action::Pause], Key::T);
    EXPECT_EQ(kept[Action::QuickRestart], Key::Y);

    // Fullscreen is off until it has been stored.
    EXPECT_FALSE(SettingsKeys::ReadFullscreen(store));
    SettingsKeys::WriteFullscreen(store, true);
    EXPECT_TRUE(SettingsKeys::ReadFullscreen(store));
}

TEST(SettingsKeysTextSize, OnlyTheOfferedSizesAreReadOrWritten) {
    platform::MemorySettingsStore store;
    EXPECT_EQ(SettingsKeys::ReadTextSize(store), 100);
    // The offered sizes are 100, 125 and 150. Any other value here falls back to 100, not to the
    // nearest size: 175 becomes 100, not 150. This differs from the audio offset, which is limited
    // to its nearest end.
    for (auto [stored, read] :
         {std::pair{125, 125}, {150, 150}, {100, 100}, {175, 100}, {0, 100}, {-125, 100}}) {
        store.SetInt(SettingsKeys::TextSize, stored);
        EXPECT_EQ(SettingsKeys::ReadTextSize(store), read) << stored;
        // The raw value is still stored here, so reading 100 back after writing 175 shows that the
        // writer applies the same rule as the reader.
        SettingsKeys::WriteTextSize(store, stored);
        EXPECT_EQ(store.GetInt(SettingsKeys::TextSize, -1), read) << stored;
    }
}

}  // namespace
}  // namespace lanefall
