#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/RunCommand.hpp"

// Practice games on one song, played by the bot through the song lists' practice buttons;
// headless, game time runs at the practice speed.
namespace {

namespace fs = std::filesystem;

struct Played {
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

    for (int speed : {50, 75, 100}) {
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
    }
}

// By the player's choice a miss is tallied as a Miss and the song plays to its end.
TEST_F(Practice, PlayOnTalliesMissesAndReachesTheSongsEnd) {
    const Played ends = play("--bot sloppy --seed 3 --practice 75");
    EXPECT_NE(ends.game["end"], "song_end");
    const Played goesOn = play("--bot sloppy --seed 3 --practice 75 --play-on");
    EXPECT_EQ(goesOn.game["end"], "song_end");
    EXPECT_EQ(goesOn.game["perfect"], false);
    std::size_t misses = 0;
    for (const auto& hit : goesOn.game["hits"]) misses += hit == 0 ? 1 : 0;
    EXPECT_GT(misses, 0u);
    EXPECT_GT(goesOn.game["hits"].size(), ends.game["hits"].size());
    EXPECT_FALSE(goesOn.settings.contains("StandardG"));
}

}  // namespace
