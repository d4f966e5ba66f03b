#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/AudioManager.hpp"
#include "audio/SongLibrary.hpp"
#include "core/GameType.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "gameplay/PlayMenu.hpp"
#include "menus/BonusMenu.hpp"
#include "menus/HomeMenu.hpp"
#include "midi/BeatMap.hpp"
#include "midi/DelayFile.hpp"
#include "midi/MidiFile.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Text.hpp"
#include "platform/listen/BeatListener.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Transform.hpp"
#include "support/PlayMenuAccess.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "support/WavFile.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;
using platform::Vector2;
using Open = std::vector<MenuType>;

// Where the templates put the buttons, in the reference layout.
constexpr Vector2 kHomeImport{0, -520}, kBonusBack{0, -800};

// A four-second test tone.
const fs::path kSong = fs::path(LANEFALL_FIXTURES) / "tones/audio/clips/tone-a.ogg";

// Files the player picks, in a folder of this test's own.
struct Folder {
    // The process id and the running test's name go into the folder name, so tests running side by
    // side in several processes do not share files. It has to be built while a test runs, because
    // the test info is null outside one.
    Folder() {
        path = fs::temp_directory_path() /
               ("lanefall-import-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    // Takes along whatever the tests put below the folder, including the "data" folder some of
    // them give the engine.
    ~Folder() { fs::remove_all(path); }
    // Creates or overwrites the file and returns its full path. The stream is a temporary that
    // closes at the end of its statement, so the bytes are on disk before the path is used; binary
    // mode keeps line ends as given.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
    std::string fifo(const std::string& name) const {
        // mkfifo fails when the name already exists, so a leftover goes first.
        fs::remove(path / name);
        EXPECT_EQ(::mkfifo((path / name).c_str(), 0644), 0);
        return (path / name).string();
    }
    fs::path path;
};

struct BonusMenuTest : ::testing::Test {
    void SetUp() override {
        t.store.SetString("tuto", "Ok");
        testing::LoadGameScene(t);
        t.Frames(1);
        bonus = dynamic_cast<BonusMenu*>(ui().GetMenu(MenuType::Bonus));
        play = dynamic_cast<PlayMenu*>(ui().GetMenu(MenuType::Play));
        if (bonus == nullptr || play == nullptr) throw std::runtime_error("menu missing");
    }
    UiManager& ui() { return *Manager::UI(); }
    Open open() {
        Open types;
        for (UiParent* m : ui().OpenMenus()) types.push_back(m->ThisType());
        return types;
    }
    void press(Vector2 at) {
        t.backend.PressPointerAt(t.engine.FrameCount() + 1, at);
        t.Frames(1);
    }
    // From home, as the player gets there, until the menu takes presses.
    void enter() {
        press(kHomeImport);
        for (int i = 0; i < 120 && !bonus->IsActive; ++i) t.Frames(1);
        ASSERT_TRUE(bonus->IsActive);
        ASSERT_EQ(open(), Open{MenuType::Bonus});
    }
    // The dialog answers song, then delays ("" cancels); the menu gets a few frames to load.
    void import(const std::string& song, const std::string& delays) {
        t.backend.Files().AnswerInAdvance(song);
        t.backend.Files().AnswerInAdvance(delays);
        bonus->openFile();
        t.Frames(3);
    }
    // The dialog answers the song only: a second question would be cancelled.
    void importSong(const std::string& song) {
        t.backend.Files().AnswerInAdvance(song);
        bonus->openFile();
        t.Frames(3);
    }
    std::shared_ptr<PlayModeToken> playToken() {
        return std::dynamic_pointer_cast<PlayModeToken>(play->flow().GetLastTok);
    }
    const std::string& message() { return bonus->Message->text; }
    // A row's title and its line of details, as one text.
    std::string rowText(std::size_t row) {
        auto text = [&](const char* child) -> std::string {
            platform::Transform* node = bonus->LibraryRows.at(row)->transform().Find(child);
            return node != nullptr ? node->gameObject().GetComponent<platform::Text>()->text : "?";
        };
        std::string all = text("Label") + " \u2014 " + text("Details");
        for (const char* more : {"Doubt", "Bests"})
            if (const std::string line = text(more); !line.empty()) all += " \u00b7 " + line;
        return all;
    }
    // Where the template puts a row's buttons, and the answers to "Remove ...?".
    static Vector2 levelOn(int row) { return {165, kRowY[row]}; }
    static Vector2 adjustOn(int row) { return {300, kRowY[row]}; }
    static Vector2 playOn(int row) { return {395, kRowY[row]}; }
    static Vector2 removeOn(int row) { return {453, kRowY[row]}; }
    static constexpr float kRowY[] = {212, 68, -76, -220};
    static constexpr Vector2 kConfirmRemove{-190, -110}, kKeep{190, -110};
    // Removes the row's song as the player does: asked, and answered Remove.
    void removeRow(int row) {
        press(removeOn(row));
        press(kConfirmRemove);
    }
    // From the play screen back to the import menu, as after a game.
    void back() {
        ui().CloseMenu(MenuType::Play);
        ui().DisplayMenu(MenuType::Bonus, nullptr);
        for (int i = 0; i < 120 && !bonus->IsActive; ++i) t.Frames(1);
    }
    // Nothing of the player's progress is stored.
    void expectNothingStored() {
        EXPECT_FALSE(t.store.HasKey(SettingsKeys::OKTuto));
        for (GameType mode :
             {GameType::Standard, GameType::GodMode, GameType::BlackWhith, GameType::Infini})
            EXPECT_EQ(SettingsKeys::ReadBestTotal(t.store, mode), 0);
        for (const char* list : {"Standard", "GodMode", "BlackWhith", "Infini"})
            EXPECT_FALSE(t.store.HasKey(SettingsKeys::RecordKey(list))) << list;
        EXPECT_EQ(t.store.GetString("tuto"), "Ok");
    }

    testing::TestEngine t;
    Folder folder;
    // Borrowed pointers into the loaded scene, filled by SetUp and never freed here.
    BonusMenu* bonus = nullptr;
    PlayMenu* play = nullptr;
};

TEST_F(BonusMenuTest, ADelayFileEndingInMidTxtOpensThePlayScreenOnTheImportedSong) {
    enter();
    const std::string delays = "# mine\n500, 1000\n750\n";
    const std::string path = folder.write("song.mid.txt", delays);
    import(kSong.string(), path);

    EXPECT_EQ(open().back(), MenuType::Play);
    auto token = playToken();
    ASSERT_NE(token, nullptr);
    // The token names the beat file without its last extension: "song.mid.txt" becomes "song.mid"
    // in the same folder.
    EXPECT_EQ(token->MusicName, std::vector<std::string>{(folder.path / "song.mid").string()});
    EXPECT_EQ(token->Title, "tone-a") << "what the screens show: the song's name, not its path";
    EXPECT_TRUE(token->CategorieName.empty());
    EXPECT_EQ(token->Level, 0);
    EXPECT_EQ(token->ThisMode, GameType::Standard);
    EXPECT_TRUE(token->CustomPath);
    EXPECT_TRUE(token->CustomMusique);
    // The bytes of the file go into the token as they are, comment and line breaks included; they
    // are not rewritten as parsed numbers.
    EXPECT_EQ(token->data, std::vector<std::uint8_t>(delays.begin(), delays.end()));
    ASSERT_NE(token->ThisClip, nullptr);
    EXPECT_EQ(token->ThisClip, bonus->saveClip);
    // The clip has this fixed name whatever file was picked, here an OGG. The playback test below
    // uses it to recognise the imported song among the running sources.
    EXPECT_EQ(token->ThisClip->name(), "test.mp3");
    EXPECT_NEAR(token->ThisClip->length(), 4.0, 0.01);
    EXPECT_TRUE(message().empty());

    const auto& asked = t.backend.Files().Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Choose a song (MP3, OGG, FLAC, WAV…)");
    EXPECT_EQ(asked[0].extension, "mp3 ogg oga opus flac wav");
    EXPECT_EQ(asked[1].title,
              "Choose its beat file (.mid or .mid.txt), or cancel to have the game find the beats");
    // Two separate extensions, because the last extension of a ".mid.txt" file is just "txt". The
    // filter thus also lets a plain .txt through, and the menu has to sort that out itself, as the
    // next test shows.
    EXPECT_EQ(asked[1].extension, "mid txt");
    for (const platform::FileQuestion& q : asked) EXPECT_EQ(q.startFolder, "");
}

TEST_F(BonusMenuTest, ASongThatCannotBePlayedSaysSoAndAsksForNoDelayFile) {
    enter();
    struct Case {
        std::string song;
        std::string shown;  // empty: nothing is said
    };
    const Case cases[] = {
        {"", ""},  // the first dialog cancelled
        {folder.write("notes.ogg", "not a song at all"), "Cannot play notes.ogg"},
        {(folder.path / "missing.ogg").string(), "Cannot play missing.ogg: it does not exist"},
        {folder.path.string(), "Cannot play"},
        // Handed to the decoder, these would hang the game or read for ever.
        {folder.fifo("fifo.ogg"), "Cannot play fifo.ogg: it is a FIFO, not a regular file"},
        {"/dev/zero", "Cannot play zero: it is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        // The count before the import. It must grow by exactly one, the song question, which shows
        // that no beat file was asked for after a refusal or a cancel.
        const std::size_t asked = t.backend.Files().Asked().size();
        importSong(c.song);
        EXPECT_EQ(t.backend.Files().Asked().size(), asked + 1);
        EXPECT_EQ(open(), Open{MenuType::Bonus});
        EXPECT_EQ(bonus->saveClip, nullptr);
        // An empty expectation needs its own branch: each string starts with the empty string, so
        // starts_with() would pass on any message.
        if (c.shown.empty()) {
            EXPECT_TRUE(message().empty()) << message();
        } else {
            EXPECT_TRUE(message().starts_with(c.shown)) << message();
        }
    }
}

TEST_F(BonusMenuTest, ARefusedDelayFileSaysWhatIsWrongAndWhereAndTheGameStaysOnTheMenu) {
    enter();
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"500, 250\n-5", "bad.mid.txt, line 2: a negative delay"},
        {"500\n\n\n700000", "bad.mid.txt, line 4: 700000 is above the longest delay"},
        {"500 ms", "bad.mid.txt, line 1: unexpected 'm'"},
        {"# nothing but a comment\n", "bad.mid.txt: no delay in it"},
        {"", "bad.mid.txt: no delay in it"},
        {std::string(2 * 1024 * 1024, '1'), "bad.mid.txt: larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        import(kSong.string(), folder.write("bad.mid.txt", c.bytes));
        EXPECT_TRUE(message().starts_with(c.shown)) << message();
        EXPECT_TRUE(t.log->Contains("Import refused: " + message()));
        EXPECT_EQ(open(), Open{MenuType::Bonus});
        EXPECT_TRUE(bonus->IsActive);
    }
    import(kSong.string(), (folder.path / "gone.mid.txt").string());
    EXPECT_EQ(message(), "gone.mid.txt cannot be read");
    import(kSong.string(), folder.fifo("fifo.mid.txt"));
    EXPECT_EQ(message(), "fifo.mid.txt cannot be read: it is a FIFO, not a regular file");
    EXPECT_EQ(play->flow().GetLastTok, nullptr);
    expectNothingStored();

    // A good pair after all: the line goes and the game starts.
    import(kSong.string(), folder.write("good.mid.txt", "500"));
    EXPECT_TRUE(message().empty());
    EXPECT_EQ(open().back(), MenuType::Play);
}

TEST_F(BonusMenuTest, BackDoesNothingDuringTheEntrySlideAndThenReturnsHome) {
    press(kHomeImport);
    ASSERT_EQ(open(), (Open{MenuType::Home, MenuType::Bonus}));
    ASSERT_FALSE(bonus->IsActive);
    // Both ways back are tried during the slide, the direct call and the button itself. Neither
    // may change the open menus while the menu is not active.
    bonus->BackHome();
    press(kBonusBack);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Bonus}));

    for (int i = 0; i < 120 && !bonus->IsActive; ++i) t.Frames(1);
    ASSERT_EQ(open(), Open{MenuType::Bonus});  // home closes when the slide ends
    press(kBonusBack);
    EXPECT_EQ(open(), Open{MenuType::Home});
    EXPECT_FALSE(bonus->IsActive);
    auto* home = dynamic_cast<HomeMenu*>(ui().GetMenu(MenuType::Home));
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->IsActive);
}

TEST_F(BonusMenuTest, AnImportedSongPlaysToItsEndWithAnObstacleOnEveryBeatOfItsFile) {
    const std::vector<int> delays{500, 1000, 750, 1250};
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    enter();
    std::vector<std::uint64_t> beats;
    PlayMenuAccess::flow(*play).thisAudio.MidiActSpawn =
        [this, &beats, spawn = play->flow().thisAudio.MidiActSpawn] {
            beats.push_back(t.engine.FrameCount());
            spawn();
        };
    PlayMenuAccess::marker(*play).autoValidate = true;  // every obstacle is hit
    import(kSong.string(), folder.write("four.mid.txt", "500, 1000\n750 # slower\n1250\n"));
    ASSERT_EQ(open().back(), MenuType::Play);

    bool sounded = false;
    // A beat is counted at the end of its frame and becomes an obstacle in the next update.
    std::vector<std::uint64_t> spawns;
    std::int32_t waiting = 0;
    for (int i = 0; i < 64 * 20 && !play->flow().checkGameOver; ++i) {
        t.engine.RunFrame();
        for (const sourceInfo& s : Manager::Aud()->AllMusics.at(AudioType::MBG).MusicRunning)
            sounded = sounded || (s.ThisAudio->isPlaying() && s.ThisAudio->clip() != nullptr &&
                                  s.ThisAudio->clip()->name() == "test.mp3");
        if (play->spawns().nbrToSpawn < waiting) spawns.push_back(t.engine.FrameCount());
        waiting = play->spawns().nbrToSpawn;
    }
    ASSERT_TRUE(play->flow().checkGameOver);
    EXPECT_TRUE(sounded);
    ASSERT_EQ(beats.size(), delays.size());
    ASSERT_EQ(spawns.size(), delays.size());
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        EXPECT_EQ(spawns[i], beats[i] + 1) << "obstacle " << i;
        if (i > 0) {  // 64 frames a second
            EXPECT_NEAR(static_cast<double>(spawns[i] - spawns[i - 1]), delays[i] * 64 / 1000.0, 1)
                << "obstacle " << i;
        }
    }
    EXPECT_EQ(play->flow().overTok->AllScore.size(), delays.size());
    EXPECT_FALSE(play->flow().overTok->searchData);
    EXPECT_EQ(play->flow().nbrReplay, 0);  // no continue: the game ended with its song, not a miss

    // The game ends with its song: the game-over menu, and no record of it.
    for (int i = 0; i < 64 * 10 && open().back() != MenuType::Over; ++i) t.Frames(1);
    EXPECT_EQ(open().back(), MenuType::Over);
    t.Frames(64 * 3);
    expectNothingStored();
    EXPECT_TRUE(t.log->Errors().empty()) << t.log->Errors().front();
}

// A mono 16-bit WAV of clicks, one every half second from `first` on: 120 BPM.
std::string clickWav(double first, double seconds) {
    constexpr int kRate = 22050;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * kRate));
    std::uint32_t noise = 7;
    for (double at = first; at < seconds; at += 0.5)
        for (std::size_t i = 0; i < 400; ++i) {
            const auto n = static_cast<std::size_t>(at * kRate) + i;
            if (n >= pcm.size()) break;
            noise = noise * 1664525u + 1013904223u;
            pcm[n] = static_cast<std::int16_t>((static_cast<int>(noise >> 17) - 16384) *
                                               std::exp(-static_cast<double>(i) / 80.0));
        }
    return testing::MonoWav(pcm, kRate);
}

// A MIDI file of one track of notes at the given quarter notes (120 BPM, 480 ticks each).
std::string midiBytes(const std::string& trackName, int channel, const std::vector<int>& quarters) {
    midi::File file;
    midi::Track track;
    if (!trackName.empty())
        track.events.push_back(midi::MetaText(0, midi::meta::TrackName, trackName));
    // Each note lasts 100 of the 480 ticks of a quarter, so it ends before the next begins. The
    // callers pass rising quarters, which keeps the events in order of time.
    for (int q : quarters) {
        const auto tick = static_cast<std::uint32_t>(q * 480);
        track.events.push_back(midi::NoteOn(tick, channel, 60, 100));
        track.events.push_back(midi::NoteOff(tick + 100, channel, 60));
    }
    file.tracks.push_back(std::move(track));
    std::vector<std::uint8_t> bytes = midi::Write(file);
    return {bytes.begin(), bytes.end()};
}

TEST_F(BonusMenuTest, AMidiBeatFileGivesTheBeatsOfItsBeatTrackOrItsDrums) {
    enter();
    struct Case {
        std::string bytes;
        std::vector<std::int32_t> delays;  // empty: refused with `shown`
        std::string shown;
    };
    // At 120 BPM a quarter lasts 500 ms, and the first delay counts from the start of the song.
    // Notes at quarters 1, 2 and 4 therefore give 500, 500 and 1000. The second case has no "Beat"
    // track and is accepted for its notes on channel 9, counted from 0, which is the General MIDI
    // drum channel.
    const Case cases[] = {
        {midiBytes("Beat", 0, {1, 2, 4}), {500, 500, 1000}, ""},
        {midiBytes("Drums", 9, {2, 3}), {1000, 500}, ""},
        {midiBytes("Piano", 0, {1, 2}),
         {},
         "beats.mid: no track named \"Beat\" and no drums to take the beats from"},
        {"MThd\x00\x00", {}, "beats.mid: "},
        {"", {}, "beats.mid: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        import(kSong.string(), folder.write("beats.mid", c.bytes));
        if (c.delays.empty()) {
            EXPECT_TRUE(message().starts_with(c.shown)) << message();
            // The message must be longer than the bare file name, so some reason has to follow it
            // even where the test does not fix the wording.
            EXPECT_GT(message().size(), std::string("beats.mid: ").size());
            EXPECT_EQ(open(), Open{MenuType::Bonus});
            continue;
        }
        ASSERT_EQ(open().back(), MenuType::Play);
        auto token = playToken();
        ASSERT_NE(token, nullptr);
        // The MIDI notes reach the play screen as delay text, the same form as a .mid.txt file, so
        // the delay parser reads them back.
        EXPECT_EQ(ParseDelayFile(std::string(token->data.begin(), token->data.end())), c.delays);
        EXPECT_EQ(token->MusicName, std::vector<std::string>{(folder.path / "beats.mid").string()});
        back();
    }
}

// The picker offers "*.mid" and "*.txt": what it offers is taken whatever its case, anything
// else is refused with a word, the song staying loaded.
TEST_F(BonusMenuTest, ABeatFileIsTakenWhateverItsCaseAndAnyOtherFileIsRefused) {
    enter();
    struct Case {
        std::string file;
        bool played;
    };
    const Case cases[] = {
        {folder.write("LOUD.MID.TXT", "500"), true},
        {folder.write("plain.txt", "500"), true},
        {folder.write("Beats.MID", midiBytes("Beat", 0, {1, 2})), true},
        {folder.write("song.wav", "500"), false},
        {folder.write("song.mid.tx", "500"), false},
        {folder.write(".mid", "500"), false},  // a name that is only the ending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bonus->saveClip = nullptr;
        import(kSong.string(), c.file);
        if (c.played) {
            EXPECT_EQ(open().back(), MenuType::Play) << message();
            back();
            continue;
        }
        EXPECT_EQ(open(), Open{MenuType::Bonus});
        EXPECT_NE(bonus->saveClip, nullptr);  // the song stays loaded
        EXPECT_EQ(message(), fs::path(c.file).filename().string() +
                                 " is not a beat file: choose a MIDI file (.mid) or a delay "
                                 "file (.mid.txt)");
    }
}

TEST_F(BonusMenuTest, WithoutABeatFileTheGameListensShowingHowFarAndPlaysWhatItFound) {
    enter();
    import(folder.write("clicks.wav", clickWav(1.0, 12)), "");
    ASSERT_NE(bonus->listening, nullptr);
    EXPECT_TRUE(message().starts_with("Listening\u2026 ")) << message();
    EXPECT_TRUE(message().ends_with(" %")) << message();
    ASSERT_NE(bonus->CancelButton, nullptr);
    EXPECT_TRUE(bonus->CancelButton->activeSelf());
    EXPECT_EQ(open(), Open{MenuType::Bonus});

    // Waits for the listening itself and not for a number of frames, so the test does not depend
    // on the speed of the machine. The menu picks up the result in the frames that follow.
    bonus->listening->Wait();
    t.Frames(2);
    EXPECT_EQ(bonus->listening, nullptr);
    EXPECT_FALSE(bonus->CancelButton->activeSelf());
    EXPECT_TRUE(message().empty()) << message();
    ASSERT_EQ(open().back(), MenuType::Play);
    auto token = playToken();
    ASSERT_NE(token, nullptr);
    const std::vector<std::int32_t> delays =
        ParseDelayFile(std::string(token->data.begin(), token->data.end()));
    // The song holds 22 clicks, from 1.0 s to 11.5 s. The test leaves room for some that are not
    // found, but what is found must lie on a click.
    ASSERT_GE(delays.size(), 15u);
    // Every obstacle on a click, the first not before the first sound.
    std::int32_t at = 0;
    for (std::int32_t d : delays) {
        at += d;
        // The first click is at 1000 ms; 10 ms of slack are allowed for the measurement.
        EXPECT_GE(at, 990);
        // The signed distance to the nearest click, which come every 500 ms from 1000 on. For 1490
        // it is (740 % 500) - 250 = -10, for 1020 it is 270 - 250 = 20. Adding 250 first puts the
        // wrap halfway between two clicks.
        EXPECT_LT(std::abs((at - 1000 + 250) % 500 - 250), 30) << "an obstacle at " << at << " ms";
    }
    EXPECT_TRUE(t.log->Contains("Listened to clicks.wav: " + std::to_string(delays.size()) +
                                " beats at 120 BPM"));
}

// The obstacles keep the gap of the level the song is played at, whatever the beats allow.
TEST_F(BonusMenuTest, TheFoundBeatsKeepTheLevelsShortestGap) {
    for (LevelScriptable& level : Manager::Game()->AllLevel)
        if (level.ThisType == GameType::Standard && level.LvlScript == 0) level.MaxFrequence = 0.9f;
    enter();
    import(folder.write("clicks.wav", clickWav(1.0, 12)), "");
    ASSERT_NE(bonus->listening, nullptr);
    bonus->listening->Wait();
    t.Frames(2);
    ASSERT_EQ(open().back(), MenuType::Play);
    const std::vector<std::int32_t> delays =
        ParseDelayFile(std::string(playToken()->data.begin(), playToken()->data.end()));
    ASSERT_GE(delays.size(), 8u);
    for (std::size_t i = 1; i < delays.size(); ++i) EXPECT_GT(delays[i], 900) << i;
}

TEST_F(BonusMenuTest, CancelStopsTheListeningAndTheMenuStaysAsItWas) {
    enter();
    import(folder.write("long.wav", clickWav(0.5, 600)), "");
    ASSERT_NE(bonus->listening, nullptr);
    press({0, -670});  // the Cancel button
    EXPECT_EQ(bonus->listening, nullptr);
    EXPECT_FALSE(bonus->CancelButton->activeSelf());
    t.Frames(3);
    EXPECT_TRUE(message().empty()) << message();
    EXPECT_EQ(open(), Open{MenuType::Bonus});
    EXPECT_EQ(play->flow().GetLastTok, nullptr);
    expectNothingStored();

    // Leaving the menu while it listens stops it too.
    import(folder.path / "long.wav", "");
    ASSERT_NE(bonus->listening, nullptr);
    press(kBonusBack);
    EXPECT_EQ(bonus->listening, nullptr);
}

// An MP3 the player picks, its beats found by listening, played by the perfect bot: every
// obstacle is hit and the game ends with the song.
TEST_F(BonusMenuTest, AnImportedMp3WithFoundBeatsPlaysToItsEndWithEveryObstacleHit) {
    const std::string wav = folder.write("beat.wav", clickWav(0.8, 10));
    const fs::path mp3 = folder.path / "beat.mp3";
    const std::string encode = "lame --quiet -b 128 '" + wav + "' '" + mp3.string() + "'";
    if (std::system(encode.c_str()) != 0 || !fs::exists(mp3))
        GTEST_SKIP() << "lame is not installed (scripts/deps installs it)";
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    t.engine.SetDataFolder(folder.path / "data");
    enter();
    PlayMenuAccess::marker(*play).autoValidate = true;
    import(mp3.string(), "");
    ASSERT_NE(bonus->listening, nullptr);
    bonus->listening->Wait();
    t.Frames(2);
    ASSERT_EQ(open().back(), MenuType::Play);
    const auto token = playToken();
    const std::size_t beats =
        ParseDelayFile(std::string(token->data.begin(), token->data.end())).size();
    ASSERT_GE(beats, 10u);
    for (int i = 0; i < 64 * 20 && !play->flow().checkGameOver; ++i) t.engine.RunFrame();
    ASSERT_TRUE(play->flow().checkGameOver);
    EXPECT_EQ(play->flow().overTok->AllScore.size(), beats);
    EXPECT_EQ(play->flow().nbrReplay, 0);
    for (int s : play->flow().overTok->AllScore) EXPECT_GT(s, 0);
    std::int32_t total = 0;
    for (int s : play->flow().overTok->AllScore) total += 25 * s + 25;

    // Its total is the song's best in the library, shown on its row.
    ASSERT_FALSE(token->LibraryName.empty());
    for (int i = 0; i < 64 * 10 && open().back() != MenuType::Over; ++i) t.Frames(1);
    t.Frames(64 * 3);
    EXPECT_EQ(SongLibrary::BestTotal(t.store, token->LibraryName), total);
    ui().DisplayMenu(MenuType::Bonus, nullptr);
    t.Frames(1);
    ASSERT_FALSE(bonus->LibraryRows.empty());
    EXPECT_EQ(rowText(0), "beat \u2014 0:10 \u00b7 120 BPM \u00b7 Best Easy 0 \u00b7 Normal " +
                              std::to_string(total) + " \u00b7 Hard 0");
    EXPECT_TRUE(t.log->Errors().empty()) << t.log->Errors().front();
}

TEST_F(BonusMenuTest, AnImportedSongIsKeptInTheLibraryAndPlaysAgainFromItsRowOrGoes) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    enter();
    EXPECT_FALSE(bonus->LibraryRows[0]->activeSelf());  // an empty library shows no row
    import(kSong.string(), folder.write("tone.mid.txt", "500, 1000"));
    ASSERT_EQ(open().back(), MenuType::Play);
    const std::string kept = playToken()->LibraryName;
    ASSERT_EQ(kept, "tone-a");
    const fs::path entry = data / "songs" / kept;
    EXPECT_TRUE(fs::exists(entry / "audio.ogg"));
    EXPECT_EQ(fs::file_size(entry / "audio.ogg"), fs::file_size(kSong));
    std::ifstream beats(entry / "beats.mid.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(beats), {}), "500, 1000");
    // Only the finished entry: nothing half-built beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "songs"), fs::directory_iterator()), 1);

    // The same song again is a second entry; the newest comes first.
    back();
    import(kSong.string(), folder.write("tone.mid.txt", "700"));
    EXPECT_EQ(playToken()->LibraryName, "tone-a 2");
    back();
    // Both are titled by their file, which has no tags.
    ASSERT_EQ(bonus->shownSongs.size(), 2u);
    EXPECT_EQ(bonus->shownSongs[0].name, "tone-a 2");
    EXPECT_EQ(rowText(0), "tone-a \u2014 0:04 \u00b7 Best 0");
    EXPECT_EQ(rowText(1), "tone-a \u2014 0:04 \u00b7 Best 0");
    EXPECT_FALSE(bonus->LibraryRows[2]->activeSelf());

    // Play again from the second row: its own beats, no new entry.
    press(playOn(1));
    ASSERT_EQ(open().back(), MenuType::Play);
    auto token = playToken();
    EXPECT_EQ(token->LibraryName, "tone-a");
    EXPECT_EQ(std::string(token->data.begin(), token->data.end()), "500, 1000");
    EXPECT_TRUE(token->CustomPath);
    back();
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "songs"), fs::directory_iterator()), 2);

    // Remove the first: asked first, kept when the answer is Keep (Esc too), then gone.
    press(removeOn(0));
    ASSERT_TRUE(bonus->ConfirmPanel->activeSelf());
    EXPECT_EQ(bonus->ConfirmText->text, "Remove 'tone-a' and its best?");
    press(playOn(1));  // the rows wait for the answer
    EXPECT_EQ(open().back(), MenuType::Bonus);
    press(kKeep);
    EXPECT_FALSE(bonus->ConfirmPanel->activeSelf());
    EXPECT_TRUE(fs::exists(data / "songs" / "tone-a 2"));
    press(removeOn(0));
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
    t.Frames(1);
    EXPECT_FALSE(bonus->ConfirmPanel->activeSelf());
    EXPECT_TRUE(fs::exists(data / "songs" / "tone-a 2"));
    t.store.SetInt("MySongs/tone-a 2", 300);
    press(removeOn(0));
    press(kConfirmRemove);
    EXPECT_FALSE(fs::exists(data / "songs" / "tone-a 2"));
    EXPECT_TRUE(fs::exists(data / "songs" / "tone-a"));
    EXPECT_EQ(rowText(0), "tone-a \u2014 0:04 \u00b7 Best 0");
    EXPECT_FALSE(bonus->LibraryRows[1]->activeSelf());
    EXPECT_EQ(message(), "tone-a removed");
    // Its best went with it: a song imported again under its name starts afresh.
    EXPECT_EQ(SongLibrary::BestTotal(t.store, "tone-a 2"), 0);
}

TEST_F(BonusMenuTest, ALibraryEntryWithMissingOrDamagedFilesSaysSoAndCanBeRemoved) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    enter();
    import(kSong.string(), folder.write("a.mid.txt", "500"));
    back();
    import(kSong.string(), folder.write("b.mid.txt", "500"));
    back();
    import(kSong.string(), folder.write("c.mid.txt", "500"));
    fs::remove(data / "songs" / "tone-a" / "audio.ogg");
    std::ofstream(data / "songs" / "tone-a 2" / "song.json") << "{ not json";
    std::ofstream(data / "songs" / "tone-a 3" / "beats.mid.txt") << "-5";
    back();
    EXPECT_EQ(rowText(0), "tone-a \u2014 0:04 \u00b7 Best 0");
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(rowText(row).ends_with(" \u2014 files missing")) << rowText(row);
        EXPECT_FALSE(bonus->LibraryRows[row]->transform().Find("Play")->gameObject().activeSelf());
    }
    // Damaged beats: refused with a reason, nothing played.
    press(playOn(0));
    EXPECT_EQ(open(), Open{MenuType::Bonus});
    EXPECT_TRUE(message().starts_with("tone-a: its beats are damaged (a negative delay"))
        << message();
    for (int i = 0; i < 3; ++i) removeRow(0);
    EXPECT_FALSE(bonus->LibraryRows[0]->activeSelf());
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "songs"), fs::directory_iterator()), 0);
    // The refusal is the one error line: the log says what the menu says.
    ASSERT_EQ(t.log->Errors().size(), 1u);
    EXPECT_TRUE(
        t.log->Errors().front().starts_with("Import refused: tone-a: its beats are damaged"))
        << t.log->Errors().front();
}

// What keeps the library from working is said on the menu, not taken for no songs, damaged
// beats or a quiet line in the log.
TEST_F(BonusMenuTest, WhatStopsTheLibraryIsSaidOnTheMenu) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    fs::create_directories(data);
    std::ofstream(data / "songs") << "a file where the songs' folder belongs";
    enter();
    EXPECT_TRUE(bonus->PageText->text.starts_with("My songs cannot be read: "))
        << bonus->PageText->text;
    import(kSong.string(), folder.write("a.mid.txt", "500"));
    ASSERT_EQ(open().back(), MenuType::Play);
    back();
    EXPECT_TRUE(message().starts_with("Not kept in My songs: tone-a.ogg: ")) << message();
    EXPECT_TRUE(t.log->Contains("Not kept in My songs: tone-a.ogg: "));

    fs::remove(data / "songs");
    import(kSong.string(), folder.write("a.mid.txt", "500"));
    back();
    EXPECT_TRUE(message().empty()) << message();
    EXPECT_EQ(rowText(0), "tone-a \u2014 0:04 \u00b7 Best 0");
    fs::remove(data / "songs" / "tone-a" / "beats.mid.txt");  // gone since it was listed
    press(playOn(0));
    EXPECT_EQ(open(), Open{MenuType::Bonus});
    EXPECT_EQ(message(), "tone-a: its beat file is missing");
}

// Eight songs on pages of four: each is reached by the pointer or the keys, played and
// removed; two damaged entries among them are shown as such and go like the others.
TEST_F(BonusMenuTest, EverySongOfALargeLibraryIsReachedPlayedAndRemoved) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    std::string error;
    for (int i = 1; i <= 8; ++i)
        ASSERT_FALSE(
            SongLibrary(data)
                .Add(kSong, std::to_string(100 * i), "Song " + std::to_string(i), 4, 100 + i, error)
                .empty())
            << error;
    // A title too long for its row, cut whole characters at a time.
    std::string longTitle = "Song 7 ";
    for (int i = 0; i < 50; ++i) longTitle += "\u00e9";
    std::ofstream(data / "songs" / "tone-a 7" / "song.json")
        << R"({"title": ")" << longTitle
        << R"(", "audio": "audio.ogg", "length": 4, "bpm": 107, "order": 7})";
    fs::remove(data / "songs" / "tone-a 3" / "audio.ogg");
    // Every field of the wrong type: listed by its folder, last, as missing.
    std::ofstream(data / "songs" / "tone-a 6" / "song.json")
        << R"({"title": 5, "audio": ["x"], "length": "long", "bpm": null, "order": 1e300})";
    std::ofstream(data / "songs" / "notes.txt") << "not a song";
    enter();

    const Vector2 next{400, -318}, previous{-400, -318};
    auto pageText = [&] { return bonus->PageText->text; };
    EXPECT_EQ(pageText(), "Songs 1\u20134 of 8");
    EXPECT_FALSE(bonus->PreviousPage->activeSelf());
    EXPECT_TRUE(bonus->NextPage->activeSelf());
    EXPECT_EQ(rowText(0), "Song 8 \u2014 0:04 \u00b7 108 BPM \u00b7 Best 0");
    EXPECT_EQ(rowText(1),
              longTitle.substr(0, 7 + 26 * 2) + "\u2026 \u2014 0:04 \u00b7 107 BPM \u00b7 Best 0");
    press(next);
    EXPECT_EQ(pageText(), "Songs 5\u20138 of 8");
    EXPECT_TRUE(bonus->PreviousPage->activeSelf());
    EXPECT_FALSE(bonus->NextPage->activeSelf());
    EXPECT_EQ(rowText(0), "Song 3 \u2014 files missing");
    EXPECT_EQ(rowText(3), "tone-a 6 \u2014 files missing");
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::PageUp);
    t.Frames(1);
    EXPECT_EQ(rowText(0), "Song 8 \u2014 0:04 \u00b7 108 BPM \u00b7 Best 0");
    press(previous);  // hidden on the first page: nothing
    EXPECT_EQ(pageText(), "Songs 1\u20134 of 8");

    // Each playable song plays its own beats, and the menu comes back on its page.
    std::vector<std::string> played;
    for (int p = 0; p < 2; ++p) {
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(rowText(row));
            const LibrarySong song = bonus->shownSongs.at(row);
            EXPECT_EQ(bonus->LibraryRows[row]->transform().Find("Play")->gameObject().activeSelf(),
                      song.missing.empty());
            if (!song.missing.empty()) continue;
            press(playOn(row));
            ASSERT_EQ(open().back(), MenuType::Play);
            EXPECT_EQ(playToken()->LibraryName, song.name);
            played.emplace_back(playToken()->data.begin(), playToken()->data.end());
            back();
            EXPECT_EQ(bonus->page, static_cast<std::size_t>(p));
        }
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::PageDown);
        t.Frames(1);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"800", "700", "500", "400", "200", "100"}));

    // Removed from the last page: the page empties and the one before shows; then all go.
    press(next);
    for (int i = 0; i < 4; ++i) removeRow(0);
    EXPECT_EQ(bonus->page, 0u);
    EXPECT_EQ(pageText(), "");
    EXPECT_FALSE(bonus->NextPage->activeSelf());
    for (int i = 0; i < 4; ++i) removeRow(0);
    EXPECT_EQ(pageText(), "No songs yet: import one");
    for (platform::GameObject* row : bonus->LibraryRows) EXPECT_FALSE(row->activeSelf());
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "songs"), fs::directory_iterator()), 1);
    EXPECT_FALSE(t.log->Contains("Import refused"));
}

// Adjust beats on a kept song: the tempo doubled or halved, the beats shifted, the tempo
// tapped; Cancel and Esc keep what was there, and a row says when the listener was unsure.
TEST_F(BonusMenuTest, AdjustBeatsMendsTheTempoAndTheRowSaysWhenTheBeatsAreUncertain) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    // What the listener heard in the tone: beats every second from 0.5 s, each on a sound.
    platform::FoundBeats heard;
    heard.firstSound = 0.5;
    heard.tempoStrength = 0.1;
    for (double b = 0.5; b < 4; b += 1) {
        heard.beats.push_back(b);
        heard.onsets.push_back({b, b == 0.5 || b == 2.5 ? 1.0f : 0.6f});
        heard.onsets.push_back({b + 0.5, 0.8f});
    }
    heard.bpm = 60;
    std::string error;
    const std::string name =
        SongLibrary(data).Add(kSong, "500, 1000, 1000, 1000", "Tone", 4, 60, error,
                              {{"easy.mid.txt", "500"},
                               {"hard.mid.txt", "500"},
                               {SongLibrary::kHeardFile, SongLibrary::HeardJson(heard)}},
                              platform::Json{{"tempo_strength", 0.1}});
    ASSERT_EQ(name, "tone-a") << error;
    // A best from before there were levels is the Normal one.
    t.store.SetInt("MySongs/tone-a", 700);
    enter();
    EXPECT_EQ(rowText(0),
              "Tone \u2014 0:04 \u00b7 60 BPM \u00b7 beats uncertain: adjust? \u00b7 Best "
              "Easy 0 \u00b7 Normal 700 \u00b7 Hard 0");
    const std::string before = SongLibrary::HeardJson(heard);

    auto info = [&] { return bonus->AdjustInfo->text; };
    press(adjustOn(0));
    ASSERT_TRUE(bonus->AdjustPanel->activeSelf());
    EXPECT_EQ(bonus->AdjustTitle->text, "Adjust beats: Tone");
    EXPECT_EQ(info(), "60 BPM");
    t.Frames(64 * 3);
    EXPECT_EQ(bonus->clicksPlayed, 3u);  // at 0.5, 1.5 and 2.5 s
    press({-230, 160});
    EXPECT_EQ(info(), "120 BPM");
    EXPECT_EQ(bonus->adjustBeats.size(), 7u);
    press({230, 160});
    press({230, 160});
    EXPECT_EQ(info(), "30 BPM");
    EXPECT_EQ(bonus->adjustBeats, (std::vector<double>{0.5, 2.5}));  // the louder half
    press({230, 160});  // two beats: nothing left to halve
    EXPECT_EQ(info(), "30 BPM");
    press({-230, 160});
    EXPECT_EQ(bonus->adjustBeats, heard.beats);  // doubled again, as found
    press({230, 0});
    press({230, 0});
    press({-230, 0});
    EXPECT_EQ(info(), "60 BPM \u00b7 beats +10 ms");
    EXPECT_NEAR(bonus->adjustBeats.front(), 0.51, 1e-9);
    // Cancelled: nothing changes.
    press({230, -380});
    EXPECT_FALSE(bonus->AdjustPanel->activeSelf());
    {
        std::ifstream in(data / "songs" / name / SongLibrary::kHeardFile);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
    // Tapped along, a beat every 0.4 s (26 frames or so), from wherever the song is: 150 BPM. Esc
    // then cancels as the Cancel button does; the menu stays.
    press(adjustOn(0));
    t.Frames(10);
    for (int i = 0; i < BonusMenu::kTapsToSet; ++i) {
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Space);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::Space);
        t.Frames(i % 2 == 0 ? 26 : 25);
        if (i < BonusMenu::kTapsToSet - 1) {
            EXPECT_EQ(info(), "60 BPM \u00b7 tap " + std::to_string(i + 1) + " of 8");
        }
    }
    EXPECT_EQ(info(), "150 BPM");
    ASSERT_GE(bonus->adjustBeats.size(), 8u);
    EXPECT_NEAR(bonus->adjustBeats[1] - bonus->adjustBeats[0], 0.4, 0.01);
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
    t.Frames(1);
    EXPECT_FALSE(bonus->AdjustPanel->activeSelf());
    EXPECT_EQ(open(), Open{MenuType::Bonus});
    // Taps all over the place set nothing.
    press(adjustOn(0));
    for (int frames : {12, 30, 8, 22, 35, 6, 18, 5}) {
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Space);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::Space);
        t.Frames(frames);
    }
    EXPECT_EQ(info(), "60 BPM \u00b7 taps uneven: tap again");
    press({230, -380});

    // Kept: no longer uncertain, the maps made again at the new tempo, the bests still there.
    press(adjustOn(0));
    press({-230, 160});
    press({-230, -380});
    EXPECT_EQ(message(), "Beats of Tone kept at 120 BPM");
    EXPECT_EQ(rowText(0),
              "Tone \u2014 0:04 \u00b7 120 BPM \u00b7 Best Easy 0 \u00b7 Normal 700 \u00b7 Hard 0");
    platform::FoundBeats kept;
    ASSERT_TRUE(SongLibrary::ReadHeard(data / "songs" / name / SongLibrary::kHeardFile, kept));
    EXPECT_EQ(kept.beats.size(), 7u);
    EXPECT_EQ(kept.onsets.size(), heard.onsets.size());
    std::ifstream normal(data / "songs" / name / "beats.mid.txt");
    EXPECT_EQ(ParseDelayFile(std::string(std::istreambuf_iterator<char>(normal), {})).size(), 7u);
    EXPECT_TRUE(t.log->Errors().empty()) << t.log->Errors().front();
}

// A song kept before the game kept what it heard, or with the player's own beats: Adjust listens
// to it first; a song with no beat in it says so and keeps its beats.
TEST_F(BonusMenuTest, AdjustingASongKeptWithoutWhatWasHeardListensToItFirst) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    std::string error;
    ASSERT_EQ(SongLibrary(data).Add(folder.write("quiet.wav", clickWav(100, 3)), "500", "Quiet", 3,
                                    0, error),
              "quiet")
        << error;
    ASSERT_EQ(SongLibrary(data).Add(folder.write("clicks.wav", clickWav(1.0, 8)), "700", "Clicks",
                                    8, 0, error),
              "clicks")
        << error;
    enter();
    // Only its own beats: one map, no level to choose.
    EXPECT_FALSE(bonus->LibraryRows[1]->transform().Find("Level")->gameObject().activeSelf());
    auto listened = [&](int row) {
        press(adjustOn(row));
        ASSERT_NE(bonus->listening, nullptr);
        EXPECT_TRUE(message().starts_with("Listening\u2026 ")) << message();
        bonus->listening->Wait();
        t.Frames(2);
    };
    // Row 1 is silence: nothing to adjust.
    listened(1);
    EXPECT_FALSE(bonus->AdjustPanel->activeSelf());
    EXPECT_EQ(message(), "Quiet: no beat heard in it");
    std::ifstream quietBeats(data / "songs" / "quiet" / "beats.mid.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(quietBeats), {}), "500");
    // Row 0, the clicks: heard, adjusted as it was heard, kept with three maps.
    listened(0);
    ASSERT_TRUE(bonus->AdjustPanel->activeSelf());
    EXPECT_EQ(bonus->AdjustInfo->text, "120 BPM");
    press({-230, -380});
    EXPECT_TRUE(bonus->LibraryRows[0]->transform().Find("Level")->gameObject().activeSelf());
    EXPECT_TRUE(fs::exists(data / "songs" / "clicks" / "hard.mid.txt"));
    EXPECT_TRUE(fs::exists(data / "songs" / "clicks" / SongLibrary::kHeardFile));
}

// Old tags and file names from other systems are Latin-1; song.json and the settings hold
// UTF-8 only, and writing them would throw.
TEST(SongLibrary, ALatin1TitleAndFileNameAreKeptAsUtf8) {
    // This test runs without the fixture, so it makes its own folder and removes it at the end.
    const fs::path dir =
        fs::temp_directory_path() / ("lanefall-latin1-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The byte E9 is é in Latin-1, but on its own it is not valid UTF-8. Both the name and the
    // title below have to be converted to the two-byte form.
    const fs::path song = dir / "Caf\xe9.ogg";
    fs::copy_file(kSong, song, fs::copy_options::overwrite_existing);
    std::string error;
    const std::string name =
        SongLibrary(dir / "data").Add(song, "500", "Caf\xe9 \xe0 minuit", 4, 0, error);
    EXPECT_EQ(name, "Caf\u00e9") << error;
    // A second library object on the same folder, so the title is read back and does not come from
    // the object that added it.
    const std::vector<LibrarySong> songs = SongLibrary(dir / "data").List();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].title, "Caf\u00e9 \u00e0 minuit");
    // An empty text means that the files of the entry were found, so the converted name still
    // leads to them.
    EXPECT_EQ(songs[0].missing, "");
    fs::remove_all(dir);
}

// Another game holds the data folder: its songs are listed and played, an import plays but is
// kept nowhere, nothing is removed, and the menu says so where the player imports.
TEST_F(BonusMenuTest, WhileAnotherGameHoldsTheDataFolderTheLibraryIsOnlyRead) {
    const fs::path data = folder.path / "data";
    std::string error;
    ASSERT_EQ(SongLibrary(data).Add(kSong, "500", "Kept", 4, 0, error), "tone-a") << error;
    t.engine.SetDataFolder(data, true);
    enter();
    EXPECT_TRUE(message().starts_with("Another game is running on the data folder")) << message();
    EXPECT_EQ(rowText(0), "Kept — 0:04 · Best 0");
    import(kSong.string(), folder.write("beats.mid.txt", "500 500"));
    ASSERT_EQ(open().back(), MenuType::Play);
    EXPECT_EQ(playToken()->LibraryName, "");
    EXPECT_TRUE(t.log->Contains("Not kept in My songs: tone-a.ogg: another game is running"));
    back();
    press(removeOn(0));
    bonus->confirmRemove();
    EXPECT_TRUE(
        message().ends_with("cannot be removed: another game is running on the data folder"))
        << message();
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "songs"), fs::directory_iterator()), 1);
    press(playOn(0));
    EXPECT_EQ(open().back(), MenuType::Play);
}

// A library entry's beats are read as any file the player points at: a FIFO or a huge file
// in their place is refused at once, never waited on or read whole.
TEST_F(BonusMenuTest, ALibrarySongsBeatsThatAreAFifoOrHugeAreRefusedAtOnce) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    std::string error;
    ASSERT_EQ(SongLibrary(data).Add(kSong, "500", "Tune", 4, 0, error), "tone-a") << error;
    const fs::path beats = data / "songs" / "tone-a" / "beats.mid.txt";
    enter();
    for (const char* kind : {"huge", "fifo"}) {
        SCOPED_TRACE(kind);
        fs::remove(beats);
        if (kind == std::string("fifo")) {
            ASSERT_EQ(::mkfifo(beats.c_str(), 0644), 0);
        } else {
            std::ofstream(beats) << "500";
            fs::resize_file(beats, std::uintmax_t{2} << 30);  // sparse: no disk
        }
        press(playOn(0));
        EXPECT_EQ(open(), Open{MenuType::Bonus});
        EXPECT_TRUE(message().starts_with(kind == std::string("fifo")
                                              ? "Tune: its beat file cannot be read (is a FIFO"
                                              : "Tune: its beat file is larger than 1 MiB"))
            << message();
    }
}

// A song's audio that became a FIFO after the rows were read is refused by Play and by Adjust
// beats alike, at once, and its row then says its files are missing.
TEST_F(BonusMenuTest, ALibrarySongsAudioThatBecameAFifoIsRefusedByPlayAndAdjust) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    std::string error;
    ASSERT_EQ(SongLibrary(data).Add(kSong, "500", "Tune", 4, 0, error), "tone-a") << error;
    const fs::path audio = data / "songs" / "tone-a" / "audio.ogg";
    enter();
    for (const Vector2 at : {playOn(0), adjustOn(0)}) {
        fs::remove(audio);
        fs::copy_file(kSong, audio);
        bonus->refreshLibrary();
        ASSERT_TRUE(rowText(0).starts_with("Tune \u2014 ")) << rowText(0);
        fs::remove(audio);
        ASSERT_EQ(::mkfifo(audio.c_str(), 0644), 0);
        press(at);
        EXPECT_EQ(open(), Open{MenuType::Bonus});
        EXPECT_TRUE(message().starts_with("Cannot play Tune: its audio file is a FIFO"))
            << message();
        EXPECT_TRUE(bonus->adjusting.empty());
        EXPECT_TRUE(rowText(0).ends_with(" \u2014 files missing")) << rowText(0);
    }
}

// A broken, empty or huge file: its message, and nothing kept in the library or the settings.
TEST_F(BonusMenuTest, ARefusedSongOrBeatFileSaysWhyAndKeepsNothing) {
    const fs::path data = folder.path / "data";
    t.engine.SetDataFolder(data);
    // Sparse: their size costs no disk. A WAV whose header says 40 minutes of mono 22 kHz.
    std::string header = clickWav(0, 0.001).substr(0, 44);
    // 40 minutes of 22050 samples a second at 2 bytes each: 105,840,000 bytes.
    const std::uint32_t fortyMinutes = 40 * 60 * 22050 * 2;
    for (int i = 0; i < 4; ++i) {
        // Offset 40 holds the size of the samples and offset 4 the RIFF size, which is 36 more.
        // Both are patched, lowest byte first, so that the header agrees with the resized file.
        header[40 + i] = static_cast<char>((fortyMinutes >> (8 * i)) & 0xFF);
        header[4 + i] = static_cast<char>(((fortyMinutes + 36) >> (8 * i)) & 0xFF);
    }
    const std::string longWav = folder.write("long.wav", header);
    fs::resize_file(longWav, 44 + fortyMinutes);
    const std::string huge = folder.write("huge.flac", "");
    // One byte above the limit, the smallest size that has to be refused.
    fs::resize_file(huge, SongLibrary::kMaxSongBytes + 1);
    enter();
    struct Case {
        std::string song, beats, shown;
    };
    const Case cases[] = {
        {folder.write("notes.mp3", "not a song"), "", "Cannot play notes.mp3: "},
        {folder.write("empty.wav", ""), "", "Cannot play empty.wav: "},
        {longWav, "", "Cannot play long.wav: longer than 30 minutes"},
        {huge, "", "Cannot play huge.flac: larger than 1 GiB"},
        {kSong.string(), folder.write("bad.mid.txt", "-5"), "bad.mid.txt, line 1: a negative"},
        {kSong.string(), folder.write("empty.mid.txt", ""), "empty.mid.txt: no delay in it"},
        {kSong.string(), folder.write("bad.mid", "MThd"), "bad.mid: "},
        {kSong.string(), folder.write("empty.mid", ""), "empty.mid: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each case must raise the count by exactly one, so a refusal is neither missed nor
        // counted twice, even where two cases would show similar words.
        const std::size_t refused = bonus->Refusals();
        // A refused song asks for no beat file.
        if (c.beats.empty())
            importSong(c.song);
        else
            import(c.song, c.beats);
        EXPECT_EQ(bonus->Refusals(), refused + 1);
        EXPECT_TRUE(message().starts_with(c.shown)) << message();
        EXPECT_EQ(open(), Open{MenuType::Bonus});
    }
    // The folder may be missing or empty. The existence check comes first because a directory
    // iterator on a missing folder would throw.
    EXPECT_FALSE(fs::exists(data / "songs") &&
                 fs::directory_iterator(data / "songs") != fs::directory_iterator());
    expectNothingStored();
    EXPECT_TRUE(bonus->shownSongs.empty());
}

}  // namespace
}  // namespace lanefall
