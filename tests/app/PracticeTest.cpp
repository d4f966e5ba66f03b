#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/BeatMapFit.hpp"
#include "support/RunCommand.hpp"

// Practice games on one song, played by the bot through the song lists' practice buttons;
// headless, game time runs at the practice speed.
namespace {

namespace fs = std::filesystem;

struct Played {
    nlohmann::json report;
    nlohmann::json game;       // the report's one game
    std::uint64_t frames = 0;  // the run's frames, up to the end of the tally
    nlohmann::json settings;   // what the data folder holds afterwards
};

class Practice : public ::testing::Test {
  protected:
    fs::path data = fs::temp_directory_path() / ("lanefall-practice-" + std::to_string(::getpid()));
    void TearDown() override { fs::remove_all(data); }

    Played play(const std::string& args) {
        fs::remove_all(data);
        auto r = lanefall::testing::RunCommand(
            std::string(LANEFALL_BINARY) + " --headless --song Standard/Daybreak --games 1 " +
            "--frames 40000 --report - --data-dir " + data.string() + " " + args + " 2>/dev/null");
        Played out;
        EXPECT_EQ(r.exitCode, 0) << args;
        nlohmann::json report = nlohmann::json::parse(r.output, nullptr, false);
        if (report.is_discarded() || report["games"].size() != 1) {
            ADD_FAILURE() << args << "\n" << r.output;
            return out;
        }
        out.report = report;
        out.game = report["games"][0];
        out.frames = report["frames"].get<std::uint64_t>();
        std::ifstream in(data / "settings.json");
        out.settings = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json::object();
        return out;
    }
};

TEST_F(Practice, PerfectBotHitsEveryObstacleForThreeAndNothingIsRecorded) {
    const Played normal = play("--bot perfect");
    ASSERT_EQ(normal.game["end"], "song_end");
    EXPECT_TRUE(normal.game["practice"].is_null());
    // The game that counts keeps the mode's best total and the song's record.
    EXPECT_TRUE(normal.settings.contains("Standard")) << normal.settings.dump();
    EXPECT_TRUE(normal.settings.contains("StandardG")) << normal.settings.dump();
    const std::size_t obstacles = normal.game["hits"].size();
    ASSERT_GT(obstacles, 50u);
    auto span = [](const Played& p) {
        const nlohmann::json& frames = p.game["hit_frames"];
        return frames.empty() ? 0.0 : frames.back().get<double>() - frames.front().get<double>();
    };

    for (int speed : {50, 65, 75, 100}) {
        SCOPED_TRACE(speed);
        const Played p = play("--bot perfect --practice " + std::to_string(speed));
        EXPECT_EQ(p.game["practice"], speed);
        EXPECT_EQ(p.game["end"], "song_end");
        EXPECT_EQ(p.game["perfect"], true);
        EXPECT_EQ(p.game["hits"].size(), obstacles);
        for (const auto& hit : p.game["hits"]) EXPECT_EQ(hit, 3);
        // The song and its obstacles slowed together: from the first hit to the last takes
        // 100 / speed times as long.
        EXPECT_NEAR(span(p) / span(normal), 100.0 / speed, 0.02);
        EXPECT_FALSE(p.settings.contains("Standard")) << p.settings.dump();
        EXPECT_FALSE(p.settings.contains("StandardG")) << p.settings.dump();
        EXPECT_TRUE(lanefall::testing::BeatMapFit().Check(p.report));
    }
}

// By the player's choice (practice that plays on, or No fail at full speed) a miss is counted
// as a Miss and the song plays to its end: every obstacle is either hit or missed, a press with
// nothing in reach adds nothing, and nothing is recorded.
TEST_F(Practice, PlayOnAndNoFailCountMissesAndReachTheSongsEnd) {
    const Played ends = play("--bot sloppy --seed 3 --practice 75");
    EXPECT_NE(ends.game["end"], "song_end");
    const Played normal = play("--bot perfect");
    const std::size_t obstacles = normal.game["hits"].size();
    for (const char* args :
         {"--bot sloppy --seed 3 --practice 75 --play-on", "--bot sloppy --seed 3 --no-fail",
          "--bot sloppy --seed 8 --no-fail"}) {
        SCOPED_TRACE(args);
        const Played goesOn = play(args);
        EXPECT_EQ(goesOn.game["end"], "song_end");
        EXPECT_EQ(goesOn.game["perfect"], false);
        const std::size_t hits = goesOn.game["hits"].size();
        const auto misses = goesOn.game["misses"].get<std::size_t>();
        EXPECT_GT(misses + goesOn.game["stray_presses"].get<std::size_t>(), 0u);
        EXPECT_EQ(hits + misses, obstacles);
        EXPECT_GT(hits, ends.game["hits"].size());
        int total = 0;
        for (const auto& hit : goesOn.game["hits"]) total += 25 * (hit.get<int>() + 1);
        EXPECT_EQ(goesOn.game["total"], total) << "a miss or a stray press scores nothing";
        EXPECT_TRUE(lanefall::testing::BeatMapFit().Check(goesOn.report));
        EXPECT_FALSE(goesOn.settings.contains("Standard")) << goesOn.settings.dump();
        EXPECT_FALSE(goesOn.settings.contains("StandardG")) << goesOn.settings.dump();
    }
    // Nobody playing: every obstacle is a Miss, and the song still plays to its end.
    const Played idle = play("--no-fail");
    EXPECT_EQ(idle.game["end"], "song_end");
    EXPECT_EQ(idle.game["misses"], obstacles);
    EXPECT_TRUE(idle.game["hits"].empty());
    EXPECT_EQ(idle.game["total"], 0);
    EXPECT_EQ(idle.game["no_fail"], true);
    EXPECT_FALSE(idle.settings.contains("StandardG")) << idle.settings.dump();
}

}  // namespace
