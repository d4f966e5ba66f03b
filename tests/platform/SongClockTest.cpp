#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/AudioSource.hpp"
#include "platform/GameObject.hpp"
#include "platform/Scene.hpp"
#include "support/CaseName.hpp"
#include "support/ScriptedCard.hpp"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

using testing::CardModel;
using testing::ScriptedClock;
using testing::ScriptedDevice;
using testing::Wall;

struct Case {
    const char* name;
    CardModel card;
    std::function<float(int)> frameTime;
    int stallFrame = -1;  // a frame of 0.4 s
    float audioOffset = 0;
    double seconds = 20;
};

class SongClockTest : public ::testing::TestWithParam<Case> {};

TEST_P(SongClockTest, GameTimeFollowsTheSongAsHeardWithinAFrame) {
    const Case& c = GetParam();
    Wall wall;
    ScriptedClock clock(wall);
    clock.frameTime = [&c, base = c.frameTime](int frame) {
        return frame == c.stallFrame ? 0.4f : base(frame);
    };
    testing::TestEngine t;
    auto owned = std::make_unique<ScriptedDevice>(wall, c.card);
    ScriptedDevice& device = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);

    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>();
    song.SetClip(std::make_shared<const platform::AudioClip>("song", 1, 44100,
                                                             std::vector<std::int16_t>(44100)));
    t.Frames(3);
    const double start = t.engine.Time();
    song.Play();
    t.engine.FollowSong(song, c.audioOffset);

    const float frame = 1.0f / 60;
    double worstSettled = 0;
    double stallWall = -1;
    double recoveredAfter = -1;
    double previous = t.engine.Time();
    float longestStep = 0;
    for (int i = 0; wall.now < c.seconds; ++i) {
        t.engine.RunFrame();
        longestStep = std::max(longestStep, t.engine.DeltaTime());
        ASSERT_GE(t.engine.Time(), previous) << "game time went back at frame " << i;
        ASSERT_LE(t.engine.DeltaTime(), platform::Engine::kMaximumDeltaTime);
        previous = t.engine.Time();
        const double error = t.engine.Time() - start - (device.Truth(wall.now) - c.audioOffset);
        if (c.stallFrame >= 0 && i + 3 == c.stallFrame) stallWall = wall.now;
        if (stallWall >= 0 && recoveredAfter < 0 && wall.now > stallWall + 0.05 &&
            std::abs(error) < frame)
            recoveredAfter = wall.now - stallWall;
        // Settled: a second for the first readings, and half a second after a stall.
        const bool settling = wall.now < 1.0 || (stallWall >= 0 && wall.now < stallWall + 0.5);
        if (!settling) worstSettled = std::max(worstSettled, std::abs(error));
    }
    EXPECT_TRUE(t.engine.FollowedSong() == &song);
    EXPECT_LT(worstSettled, frame) << c.name;
    if (c.stallFrame >= 0) {
        EXPECT_GE(recoveredAfter, 0) << "never caught up after the stall";
        EXPECT_LT(recoveredAfter, 0.5);
        // Caught up over several frames: obstacles never jump over their targets.
        EXPECT_LE(longestStep, 0.0501f);
    }
}

float Jittered(int frame) {
    // The same jitter each run: 8 to 30 ms frames.
    static std::vector<float> times = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> d(0.008f, 0.030f);
        std::vector<float> v(20000);
        for (float& t : v) t = d(random);
        return v;
    }();
    return times[static_cast<std::size_t>(frame) % times.size()];
}

constexpr float kSteady60 = 1.0f / 60;
INSTANTIATE_TEST_SUITE_P(
    Cards, SongClockTest,
    ::testing::Values(
        Case{"steps of a 23 ms period", {}, [](int) { return kSteady60; }},
        Case{"latency reported", {0.012, 256.0 / 44100, 0.045, 1.0}, [](int) { return kSteady60; }},
        Case{"jittered frames", {}, Jittered},
        Case{"a stall of 0.4 s", {}, [](int) { return kSteady60; }, 600},
        Case{"a card 0.1 % fast", {0.012, 1024.0 / 44100, 0, 1.001},
             [](int) { return kSteady60; }, -1, 0, 120},
        Case{"a card 0.1 % slow at 144 Hz", {0.012, 1024.0 / 44100, 0, 0.999},
             [](int) { return 1.0f / 144; }, -1, 0, 60},
        Case{"the player's offset of 80 ms", {}, [](int) { return kSteady60; }, -1, 0.080f},
        Case{"a slow machine's 60 ms frames", {}, [](int) { return 0.06f; }}),
    [](const ::testing::TestParamInfo<Case>& param) {
        return lanefall::testing::CaseName(param.param.name);
    });

// A paused device (the game's pause, the window out of focus): game time runs on, and once the
// song resumes it follows it again with the pause added, without a jump.
TEST(SongClock, APausedSongGoesOnFromWhereItStood) {
    Wall wall;
    ScriptedClock clock(wall);
    clock.frameTime = [](int) { return 1.0f / 60; };
    testing::TestEngine t;
    auto owned = std::make_unique<ScriptedDevice>(wall, CardModel{});
    ScriptedDevice& device = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>();
    song.SetClip(std::make_shared<const platform::AudioClip>("song", 1, 44100,
                                                             std::vector<std::int16_t>(44100)));
    const double start = t.engine.Time();
    song.Play();
    t.engine.FollowSong(song, 0);
    while (wall.now < 3) t.engine.RunFrame();
    device.Pause();
    const double pausedAt = wall.now;
    while (wall.now < 4) t.engine.RunFrame();
    device.Resume();
    const double held = wall.now - pausedAt;
    double worst = 0;
    float longestStep = 0;
    while (wall.now < 8) {
        t.engine.RunFrame();
        longestStep = std::max(longestStep, t.engine.DeltaTime());
        if (wall.now > 4.2)
            worst = std::max(worst, std::abs(t.engine.Time() - start - held - device.Truth(wall.now)));
    }
    EXPECT_EQ(t.engine.FollowedSong(), &song);
    EXPECT_LT(worst, 1.0 / 60);
    EXPECT_LT(longestStep, 1.5f / 60) << "no jump on resuming";
}

TEST(SongClock, EndsWhenTheSongStopsAndTheFrameClockRulesAgain) {
    Wall wall;
    ScriptedClock clock(wall);
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::make_unique<ScriptedDevice>(wall, CardModel{}));
    t.backend.UseClock(clock);
    auto& object = t.engine.scene().CreateObject("Song");
    auto& song = object.AddComponent<platform::AudioSource>();
    song.SetClip(std::make_shared<const platform::AudioClip>("song", 1, 44100,
                                                             std::vector<std::int16_t>(44100)));
    song.Play();
    t.engine.FollowSong(song, 0);
    t.Frames(10);
    EXPECT_EQ(t.engine.FollowedSong(), &song);
    song.SetEnabled(false);  // no longer playing
    t.engine.RunFrame();
    EXPECT_EQ(t.engine.FollowedSong(), nullptr);
    EXPECT_FLOAT_EQ(t.engine.DeltaTime(), 1.0f / 60);
}

}  // namespace
}  // namespace lanefall
