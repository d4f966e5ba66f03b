#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/DrivenBackend.hpp"
#include "app/Game.hpp"
#include "app/InputRecorder.hpp"
#include "app/InputScript.hpp"
#include "app/Options.hpp"
#include "core/DetailScriptable.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Log.hpp"
#include "platform/store/FileSettingsStore.hpp"
#include "support/BeatMapFit.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;
using platform::Json;

Json readJson(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

// Whole headless runs of the game, in this process, from a data folder of the test's own.
struct DriversTest : ::testing::Test {
    struct Run {
        int code = 0;
        Json report;
        std::string errors;
    };

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name has a slash in it: one folder, not two.
        std::string name = "lanefall-drivers-" + std::to_string(::getpid()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        root = fs::temp_directory_path() / name;
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    Run run(std::vector<std::string> args, const std::string& data = "data") {
        const fs::path report = root / "report.json";
        fs::remove(report);
        args.insert(args.begin(), {"lanefall", "--headless", "--data-dir", (root / data).string(),
                                   "--report", report.string()});
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParseResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_TRUE(parsed.options.has_value());
        if (!parsed.options) return {parsed.exitCode, {}, {}};
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Run r;
        r.code = RunGame(*parsed.options);
        ::testing::internal::GetCapturedStdout();
        r.errors = ::testing::internal::GetCapturedStderr();
        if (fs::exists(report)) r.report = readJson(report);
        return r;
    }

    // The stored values of a data folder.
    Json settings(const std::string& data = "data") {
        return readJson(root / data / "settings.json");
    }

    fs::path root;
};

// The beats of a song: the milliseconds from its request to each delay of its beat track.
std::vector<double> beatTimes(const std::string& category, const std::string& name) {
    Json audio = readJson(fs::path(LANEFALL_ASSETS) / "data/audio" / (category + ".json"));
    std::vector<double> times;
    double at = 0;
    for (const Json& song : audio["SetAudio"])
        if (song["AudioName"] == name)
            for (const Json& delay : song["TimeSpawn"]) times.push_back(at += delay.get<double>());
    return times;
}

Json levelOf(const std::string& mode, int level) {
    for (const auto& file :
         fs::directory_iterator(fs::path(LANEFALL_ASSETS) / "data/levels" / mode)) {
        Json l = readJson(file.path());
        if (l["LvlScript"] == level) return l;
    }
    return {};
}

// The first value of that member anywhere in the tree (the scene's manager settings).
double findValue(const Json& j, const std::string& key) {
    if (j.is_object()) {
        if (j.contains(key)) return j[key].get<double>();
        for (const auto& [k, v] : j.items())
            if (double found = findValue(v, key); found >= 0) return found;
    }
    if (j.is_array())
        for (const Json& v : j)
            if (double found = findValue(v, key); found >= 0) return found;
    return -1;
}

std::vector<int> hitsOf(const Json& game) {
    return game["hits"].get<std::vector<int>>();
}

int tally(const std::vector<int>& hits) {
    return std::accumulate(hits.begin(), hits.end(), 0,
                           [](int t, int p) { return t + 25 * (p + 1); });
}

TEST_F(DriversTest, StartReachesEachModeFromAFreshAndFromAUsedInstall) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* mode;  // null: no game
        int startLevel;
    };
    // One data folder throughout: the first run is a first start (help slides, then the
    // tutorial level); locked modes go through their video, which --ads decides.
    const std::vector<Case> cases{
        {{"--start", "Standard"}, 0, "Standard", -1},
        {{"--start", "GodMode"}, 0, "GodMode", 0},
        {{"--start", "Infini", "--ads", "fail"}, 1, nullptr, 0},
        {{"--start", "Infini", "--ads", "offline"}, 1, nullptr, 0},
        {{"--start", "Infini"}, 0, "Infini", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "900"});
        Run r = run(args);
        const std::string what = c.args[1] + (c.args.size() > 2 ? " " + c.args.back() : "");
        EXPECT_EQ(r.code, c.code) << what << r.errors;
        ASSERT_EQ(r.report["games"].size(), c.mode != nullptr ? 1u : 0u) << what;
        if (c.mode == nullptr) {
            EXPECT_NE(r.errors.find("locked"), std::string::npos) << r.errors;
            continue;
        }
        const Json& game = r.report["games"][0];
        EXPECT_EQ(game["mode"], c.mode);
        EXPECT_EQ(game["start_level"], c.startLevel) << what;
        EXPECT_EQ(settings()["OKTuto"], 1);
    }
}

TEST_F(DriversTest, BadStartsAreRefusedBeforeTheGameRuns) {
    for (const char* song : {"Standard/NoSuchSong", "NoSuchMode/Daybreak"}) {
        Run r = run({"--song", song, "--frames", "60"});
        EXPECT_EQ(r.code, 2) << song;
        EXPECT_NE(r.errors.find("--song"), std::string::npos) << r.errors;
        EXPECT_EQ(r.report, Json()) << "stopped before any frame";
    }
    // Songs unlock once heard: a locked one is named, not silently skipped.
    Run locked = run({"--song", "Standard/Gravel", "--frames", "900"});
    EXPECT_EQ(locked.code, 1);
    EXPECT_NE(locked.errors.find("Gravel is still locked"), std::string::npos) << locked.errors;
}

TEST_F(DriversTest, APerfectBotHitsEveryBeatOfTheTutorialForThreePoints) {
    Run r = run({"--bot", "perfect", "--frames", "8400"});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.report["games"].size(), 1u);
    const Json& game = r.report["games"][0];
    EXPECT_EQ(game["mode"], "Standard");
    EXPECT_EQ(game["levels"], Json::parse("[-1, 0]")) << "the tutorial song, then level 0";
    const Json& song = game["songs"][0];
    std::vector<int> hits = hitsOf(game);
    // Every beat of a tutorial song is further apart than the level's shortest interval: the
    // hits before level 0's song are one for each of its beats.
    const std::vector<double> frames = game["hit_frames"].get<std::vector<double>>();
    ASSERT_EQ(frames.size(), hits.size());
    ASSERT_GE(game["songs"].size(), 2u);
    const double next = game["songs"][1]["frame"];
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [&](double f) { return f < next; }),
              static_cast<long>(beatTimes(song["category"], song["name"]).size()));
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 3), static_cast<long>(hits.size()));
    EXPECT_EQ(game["perfect"], true);
    EXPECT_EQ(game["end"], "quit");
    EXPECT_TRUE(testing::BeatMapFit().Check(r.report));
    // The perfect bot's hits are on their beats to within a frame.
    for (const Json& error : game["hit_errors_ms"]) EXPECT_LE(std::abs(error.get<double>()), 16.7);
}

// Left to the menus, the bot starts nothing by itself: by frame 600 a bot that walks them is
// well into its first game.
TEST_F(DriversTest, ABotLeftToTheMenusStartsNoGame) {
    Run r = run({"--bot", "perfect", "--menus-by-taps", "--frames", "600"});
    ASSERT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.report["games"].size(), 0u);
}

// Replay from the results plays the chosen song again, as often as it is chosen: each game
// hears it and is recorded under it, and its best is what its obstacles allow.
TEST_F(DriversTest, AChosenSongReplayedFromTheResultsPlaysAsChosen) {
    Run r = run({"--song", "Standard/Daybreak", "--bot", "perfect", "--games", "3"});
    ASSERT_EQ(r.code, 0) << r.errors;
    const Json& games = r.report["games"];
    ASSERT_EQ(games.size(), 3u);
    const std::size_t beats = beatTimes("Piano", "Daybreak").size();
    for (const Json& game : games) {
        ASSERT_EQ(game["songs"].size(), 1u) << game.dump();
        EXPECT_EQ(game["songs"][0]["name"], "Daybreak");
        EXPECT_EQ(game["hits"].size(), beats);
        EXPECT_EQ(game["total"], static_cast<int>(beats) * 100);
    }
    EXPECT_TRUE(testing::BeatMapFit().Check(r.report));
    auto list = DetailFromText(settings()["StandardG"].get<std::string>());
    ASSERT_TRUE(list.has_value());
    for (const AllDetail& song : list->AllDetail)
        if (song.AudioName == "Daybreak") {
            EXPECT_EQ(song.Score, static_cast<int>(beats) * 100);
        }
}

// Touch alone plays a whole song: the bot presses the lanes only (its own lane for the
// action), no key ever goes down, and every hit scores 3.
TEST_F(DriversTest, APerfectBotPlaysAChosenSongToItsEndByTapsAlone) {
    const fs::path recording = root / "taps.txt";
    Run r = run({"--song", "Standard/Daybreak", "--bot", "perfect", "--taps", "--games", "1",
                 "--record", recording.string()});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.report["games"].size(), 1u);
    const Json& game = r.report["games"][0];
    EXPECT_EQ(game["end"], "song_end");
    const std::vector<int> hits = hitsOf(game);
    EXPECT_EQ(hits.size(), beatTimes("Piano", "Daybreak").size());
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 3), static_cast<long>(hits.size()));
    EXPECT_TRUE(testing::BeatMapFit().Check(r.report));
    std::ifstream in(recording);
    std::string line;
    int pointers = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.find(" press "), std::string::npos) << line;
        pointers += line.find(" pointer ") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(pointers, static_cast<int>(hits.size()) / 2);
}

TEST_F(DriversTest, ASloppyRunLosesAndItsRecordingPlaysBackTheSame) {
    const std::string recording = (root / "input.txt").string();
    Run played =
        run({"--bot", "sloppy", "--seed", "5", "--games", "2", "--record", recording}, "first");
    ASSERT_EQ(played.code, 0) << played.errors;
    const Json& games = played.report["games"];
    ASSERT_EQ(games.size(), 2u);
    std::set<int> points;
    for (const Json& game : games) {
        std::vector<int> hits = hitsOf(game);
        points.insert(hits.begin(), hits.end());
        EXPECT_TRUE(game["end"] == "miss" || game["end"] == "press") << game.dump();
        EXPECT_EQ(game["total"], tally(hits)) << game.dump();
        EXPECT_EQ(game["continued"], true) << "the offer is taken and the video finishes";
        EXPECT_EQ(game["perfect"], false);
    }
    EXPECT_EQ(points, (std::set<int>{0, 1, 2, 3}));
    EXPECT_TRUE(testing::BeatMapFit().Check(played.report));

    Run replayed = run({"--seed", "5", "--games", "2", "--replay", recording}, "second");
    ASSERT_EQ(replayed.code, 0) << replayed.errors;
    EXPECT_EQ(replayed.report, played.report);
}

TEST_F(DriversTest, ARecordingThatEndsBeforeItsGamesStopsTheRun) {
    const fs::path recording = root / "short.txt";
    std::ofstream(recording) << "lanefall-input 1\n10 press Left\n";
    Run r = run({"--games", "2", "--replay", recording.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.errors.find("the recording ended at frame 10 after 0 of the 2 games"),
              std::string::npos)
        << r.errors;
}

// With no game on, the run waits a minute of frames after the recording's last event, not the
// ten it gives a game that is still being played.
TEST_F(DriversTest, ARecordingThatEndsWithNoGameOnStopsAMinuteAfterItsLastEvent) {
    const fs::path recording = root / "short.txt";
    std::ofstream(recording) << "lanefall-input 1\n10 press Left\n";
    Run r = run({"--games", "2", "--replay", recording.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.report.value("frames", 0), 10 + 60 * 60 + 1);
}

TEST(InputScript, ABadRecordingNamesItsLine) {
    const fs::path file =
        fs::temp_directory_path() / ("lanefall-script-" + std::to_string(::getpid()));
    for (const char* text :
         {"", "not a recording\n", "lanefall-input 1\n3 press Nope\n",
          "lanefall-input 1\nx press A\n", "lanefall-input 1\n0 press A\n",
          "lanefall-input 1\n4 pointer 1\n", "lanefall-input 1\n4 wave A\n",
          "lanefall-input 1\n4 press A extra\n",
          // A press time is seconds from 0 to 1 before its frame, and only
          // a press has one.
          "lanefall-input 1\n4 press A early=2\n", "lanefall-input 1\n4 press A early=-0.1\n",
          "lanefall-input 1\n4 press A early=0.01x\n", "lanefall-input 1\n4 release A early=0.01\n",
          // A sign would wrap round to a frame that never comes.
          "lanefall-input 1\n-1 press Left\n", "lanefall-input 1\n+2 press A\n",
          "lanefall-input 1\n99999999999999999999 press A\n"}) {
        std::ofstream(file) << text;
        std::string why;
        EXPECT_FALSE(InputScript::Load(file, why).has_value()) << text;
        EXPECT_NE(why.find(file.string()), std::string::npos) << why;
        if (std::string(text).starts_with("lanefall-input 1\n")) {
            EXPECT_NE(why.find(file.string() + ":2:"), std::string::npos) << why;
        }
    }
    {
        // A NUL in a line is shown, not where the message stops.
        const std::string text("lanefall-input 1\n4 press A\0B\n", 29);
        std::ofstream(file, std::ios::binary) << text;
        std::string why;
        EXPECT_FALSE(InputScript::Load(file, why).has_value());
        EXPECT_EQ(why.find('\0'), std::string::npos);
        EXPECT_NE(why.find("A\\x00B"), std::string::npos) << why;
    }
    // What is not a regular file is refused at once: it would block, or never end.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    for (const fs::path& special : {file, fs::path("/dev/zero")}) {
        std::string why;
        EXPECT_FALSE(InputScript::Load(special, why).has_value());
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    }
    fs::remove(file);
    // As written, and as a copy that went through an editor or a checkout with CRLF endings.
    // Also with the byte-order mark an editor may put first.
    struct Form {
        const char* start;
        const char* eol;
    };
    for (const Form form : {Form{"", "\n"}, Form{"", "\r\n"}, Form{"\xEF\xBB\xBF", "\n"}}) {
        const std::string eol = form.eol;
        std::ofstream(file) << form.start << "lanefall-input 1" << eol << "# a comment" << eol
                            << "2 press 1" << eol << "2 pointer -216.5 0.25" << eol << "3 release 1"
                            << eol;
        std::string why;
        auto script = InputScript::Load(file, why);
        ASSERT_TRUE(script.has_value()) << why;
        EXPECT_EQ(script->EventCount(), 3u);
        ASSERT_NE(script->At(2), nullptr);
        EXPECT_EQ(script->At(2)->at(1).at.x, -216.5f);
        EXPECT_EQ(script->At(1), nullptr);
    }
    fs::remove(file);
}

// A mouse's own events come back from a recording as they went in: taps, downs, ups, moves and
// the pointer leaving.
TEST(InputScript, PointerEventsComeBackFromARecording) {
    using K = platform::InputEvent::Kind;
    const fs::path file =
        fs::temp_directory_path() / ("lanefall-pointer-" + std::to_string(::getpid()));
    const std::vector<platform::InputEvent> events = {
        {K::Pointer, platform::Key::Space, {1.5f, -2}},
        {K::PointerMove, platform::Key::Space, {-216.25f, 300}},
        {K::PointerDown, platform::Key::Space, {-216.25f, 300}},
        {K::PointerUp, platform::Key::Space, {0.125f, 0}},
        {K::PointerLeave, platform::Key::Space, {}},
    };
    {
        InputRecorder recorder;
        std::string why;
        ASSERT_TRUE(recorder.Open(file, why)) << why;
        for (const platform::InputEvent& e : events) recorder.Write(7, e);
        ASSERT_EQ(recorder.Finish(), "");
    }
    std::string why;
    auto script = InputScript::Load(file, why);
    ASSERT_TRUE(script.has_value()) << why;
    ASSERT_NE(script->At(7), nullptr);
    ASSERT_EQ(script->At(7)->size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(script->At(7)->at(i).kind, events[i].kind) << i;
        EXPECT_EQ(script->At(7)->at(i).at, events[i].at) << i;
    }
    fs::remove(file);
}

// A press keeps the moment it was made between frames; a recording without press times (an
// older one) reads as presses at their frames.
TEST(InputScript, PressTimesComeBackFromARecording) {
    using K = platform::InputEvent::Kind;
    const fs::path file =
        fs::temp_directory_path() / ("lanefall-early-" + std::to_string(::getpid()));
    {
        InputRecorder recorder;
        std::string why;
        ASSERT_TRUE(recorder.Open(file, why)) << why;
        recorder.Write(5, {K::Press, platform::Key::Space, {}, 0.012345f});
        recorder.Write(5, {K::Press, platform::Key::Left, {}, 0});
        recorder.Write(6, {K::Release, platform::Key::Space, {}, 0});
        ASSERT_EQ(recorder.Finish(), "");
    }
    std::string why;
    auto script = InputScript::Load(file, why);
    ASSERT_TRUE(script.has_value()) << why;
    ASSERT_NE(script->At(5), nullptr);
    ASSERT_EQ(script->At(5)->size(), 2u);
    EXPECT_NEAR(script->At(5)->at(0).early, 0.012345f, 1e-6f);
    EXPECT_EQ(script->At(5)->at(1).early, 0.0f);
    std::ofstream(file) << "lanefall-input 1\n5 press Space\n";
    script = InputScript::Load(file, why);
    ASSERT_TRUE(script.has_value()) << why;
    EXPECT_EQ(script->At(5)->at(0).early, 0.0f);
    fs::remove(file);
}

// Each category's songs: the obstacles of a chosen song reach their targets as its beats sound,
// so a perfect hit falls on a beat: the frame the song was asked for, plus the beat's time, plus
// the obstacles' travel time.
struct BeatMapTest : DriversTest, ::testing::WithParamInterface<const char*> {};

TEST_P(BeatMapTest, PerfectHitsFallOnTheBeats) {
    const std::string song = GetParam();
    const std::string mode = song.substr(0, song.find('/'));
    const std::string name = song.substr(song.find('/') + 1);
    {
        // A player who has heard every song of the list.
        platform::Log log;
        platform::FileSettingsStore store(root / "data", log);
        Json authored = readJson(fs::path(LANEFALL_ASSETS) / "data/songlists" / (mode + ".json"));
        auto list = LoadDetailScriptable(mode, authored.dump(), log);
        ASSERT_TRUE(list.has_value());
        for (AllDetail& entry : list->AllDetail) entry.UnLock = true;
        SettingsKeys::WriteSongRecord(store, log, *list);
    }
    Run r = run({"--song", song, "--bot", "perfect", "--frames", "2400"});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.report["games"].size(), 1u);
    const Json& game = r.report["games"][0];
    ASSERT_EQ(game["songs"].size(), 1u);
    const std::string category = game["songs"][0]["category"];
    const double asked = game["songs"][0]["frame"];
    const Json level = levelOf(mode, game["start_level"]);
    const double travel = level["InfoLevel"]["TimeToDestination"];
    const double wait =
        findValue(readJson(fs::path(LANEFALL_ASSETS) / "scene.json"), "TimeWaitMidi") / 1000;

    std::vector<double> beats = beatTimes(category, name);
    std::vector<int> hits = hitsOf(game);
    std::vector<double> frames = game["hit_frames"].get<std::vector<double>>();
    ASSERT_GE(hits.size(), 10u);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 3), static_cast<long>(hits.size()));
    std::size_t beat = 0, dropped = 0;
    for (double frame : frames) {
        // A beat too close to the one before would be dropped: none is, and outside the
        // looping mode (which leaves beats out at random) every beat brings its obstacle.
        auto arrival = [&] { return asked + (wait + beats[beat] / 1000 + travel) * 60; };
        while (beat < beats.size() && arrival() < frame - 2) ++beat, ++dropped;
        ASSERT_LT(beat, beats.size()) << "hit at frame " << frame << " after the last beat";
        EXPECT_NEAR(frame, arrival(), 2) << category << " beat " << beat;
        ++beat;
    }
    if (mode != "Infini") {
        EXPECT_EQ(dropped, 0u);
    }
    EXPECT_TRUE(testing::BeatMapFit().Check(r.report));
}

INSTANTIATE_TEST_SUITE_P(
    EachCategory, BeatMapTest,
    ::testing::Values("Standard/Daybreak", "Standard/Lantern", "Standard/Raindrops",
                      "Standard/Driftwood", "Standard/Cocoa", "Standard/Windowsill",
                      "Standard/Harbour", "Standard/Coconut", "Standard/Sunsplash", "Standard/Neon",
                      "Standard/Skyline", "Standard/Afterglow", "Standard/Strut", "Standard/Velvet",
                      "Standard/Sidewalk", "Standard/Gravel", "Standard/Ironclad",
                      "Standard/Overdrive", "Standard/Pixel", "Standard/Joystick",
                      "Standard/Bossfight", "Standard/Undertow", "Standard/Breakneck",
                      "Standard/Hyperlane", "Infini/Tideline", "Infini/Switchback",
                      "Infini/Circuit"),
    [](const auto& param) {
        std::string n = param.param;
        return n.substr(n.find('/') + 1);
    });

}  // namespace
}  // namespace lanefall
