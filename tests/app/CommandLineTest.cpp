#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/RunCommand.hpp"

namespace {

using Outcome = lanefall::testing::CommandOutcome;

// Standard output and error together, unless the caller redirects standard error itself.
Outcome launch(const std::string& args, bool mergeErrors = true) {
    return lanefall::testing::RunCommand(std::string(LANEFALL_BINARY) + " " + args +
                                         (mergeErrors ? " 2>&1" : ""));
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CommandLine, HeadlessRunStartsTheManagersAndStopsAfterItsFrames) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("lanefall-cli-" + std::to_string(::getpid()));
    Outcome r = launch("--headless --frames 120 --data-dir " + data.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(count(r.output, "Initializing managers"), 7u) << r.output;
    EXPECT_EQ(count(r.output, "error"), 0u) << r.output;
    fs::remove_all(data);
}

TEST(CommandLine, BadArgumentsStopWithAMessage) {
    const std::string notAFont = std::string("--font ") + LANEFALL_ASSETS + "/scene.json";
    const std::string replayAndBot =
        std::string("--bot perfect --replay ") + LANEFALL_ASSETS + "/scene.json";
    for (const char* args : {"--today 2026-02-30",
                             "--frames 0",
                             "--frames lots",
                             "--no-such-option",
                             "--ads maybe",
                             "--window 540",
                             "--window 10x10",
                             "--window 540x960x2",
                             "--fullscreen",
                             "--font /no/such/font.ttf",
                             notAFont.c_str(),
                             "--screenshot a.png",
                             "--screenshot-frame 3",
                             "--frames 5 --screenshot a.png --screenshot-frame 9",
                             "--start BlackWhith",
                             "--song Standard",
                             "--song /Daybreak",
                             "--start Standard --song Standard/Daybreak",
                             "--bot lazy",
                             "--games 0",
                             "--replay /no/such/recording",
                             "--start Standard --import a.ogg b.mid.txt",
                             replayAndBot.c_str()}) {
        Outcome r = launch(std::string("--headless ") + args);
        EXPECT_NE(r.exitCode, 0) << args;
        EXPECT_FALSE(r.output.empty()) << args;
        EXPECT_EQ(count(r.output, "Initializing managers"), 0u) << args;
    }
    Outcome help = launch("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--data-dir", "--start", "--song", "--bot", "--games", "--record",
                               "--replay", "--report"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

TEST(CommandLine, ImportGoesThroughTheImportMenuAndABadFileGetsItsMessage) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() / ("lanefall-cli-import-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string song = std::string(LANEFALL_ASSETS) + "/audio/clips/tone-a.ogg";
    struct Case {
        const char* delays;
        const char* said;  // null: nothing refused
    };
    for (const Case& c : {Case{"500 1000 750\n", nullptr},
                          Case{"500\n-5\n", "Import refused: beats.mid.txt, line 2: a negative"},
                          Case{"# none\n", "Import refused: beats.mid.txt: no delay in it"}}) {
        std::ofstream(dir / "beats.mid.txt") << c.delays;
        Outcome r = launch("--headless --frames 600 --data-dir " + (dir / "data").string() +
                           " --import " + song + " " + (dir / "beats.mid.txt").string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(count(r.output, "error"), 0u) << r.output;
        if (c.said != nullptr) {
            EXPECT_EQ(count(r.output, c.said), 1u) << r.output;
        } else {
            EXPECT_EQ(count(r.output, "Import refused"), 0u) << r.output;
        }
    }
    // One file: the game listens for the beats, the frames waiting for it, and the report
    // names the song.
    const std::string daybreak = std::string(LANEFALL_ASSETS) + "/audio/clips/Daybreak.ogg";
    const fs::path report = dir / "report.json";
    Outcome one =
        launch("--headless --frames 900 --bot perfect --data-dir " + (dir / "data").string() +
               " --report " + report.string() + " --import " + daybreak);
    EXPECT_EQ(one.exitCode, 0) << one.output;
    EXPECT_EQ(count(one.output, "Listened to Daybreak.ogg: "), 1u) << one.output;
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_FALSE(json["games"].empty()) << json.dump();
    EXPECT_EQ(json["games"][0]["songs"][0]["category"], nullptr) << json.dump();
    EXPECT_EQ(json["games"][0]["songs"][0]["name"], "Daybreak.ogg") << json.dump();
    fs::remove_all(dir);
}

// An output the run could not write fails the run, whatever else went well.
TEST(CommandLine, AnOutputThatCannotBeWrittenFailsTheRun) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("lanefall-cli-full-" + std::to_string(::getpid()));
    const fs::path shot =
        fs::temp_directory_path() / ("lanefall-cli-shot-" + std::to_string(::getpid()) + ".png");
    for (const std::string& args :
         {std::string("--report /dev/full"), std::string("--report - >/dev/full"),
          std::string("--record /dev/full"),
          "--screenshot " + shot.string() + " --screenshot-frame 2 --report /dev/full"}) {
        Outcome r = launch("--headless --frames 30 --data-dir " + data.string() + " " + args);
        EXPECT_EQ(r.exitCode, 1) << args << "\n" << r.output;
    }
    EXPECT_TRUE(fs::exists(shot)) << "the screenshot itself was written";
    fs::remove(shot);
    fs::remove_all(data);
}

// With the report on standard output the log moves to standard error, so the output parses.
TEST(CommandLine, AReportOnStandardOutputIsPlainJson) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("lanefall-cli-json-" + std::to_string(::getpid()));
    Outcome r = launch(
        "--headless --frames 30 --data-dir " + data.string() + " --report - 2>/dev/null", false);
    ASSERT_EQ(r.exitCode, 0);
    nlohmann::json report = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.output;
    EXPECT_EQ(report["frames"], 30);
    fs::remove_all(data);
}

TEST(CommandLine, AMissingSceneIsAClearStartUpError) {
    namespace fs = std::filesystem;
    fs::path empty =
        fs::temp_directory_path() / ("lanefall-noassets-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    Outcome r = launch("--headless --frames 1 --data-dir " + (empty / "data").string() +
                       " --assets " + empty.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("scene.json"), std::string::npos) << r.output;
    fs::remove_all(empty);
}

}  // namespace
