#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/audio/AudioSource.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/time/SongClock.hpp"
#include "support/CaseName.hpp"
#include "support/ScriptedCard.hpp"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

using testing::CardModel;
using testing::ScriptedClock;
using testing::ScriptedDevice;
using testing::Wall;

// Rows are filled by position and may stop early, leaving the defaults: -1 for no stall, no
// offset, 20 simulated seconds.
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

    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    const double length = c.card.loop > 0 ? c.card.loop : 1.0;
    song.SetClip(std::make_shared<const platform::AudioClip>(
        "song", 1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(length * 44100))));
    song.SetLoop(c.card.loop > 0);
    t.Frames(3);
    const double start = t.engine.Time();
    song.Play();
    t.engine.FollowSong(song, c.audioOffset);

    const float frame = 1.0f / 60;
    double worstSettled = 0;
    double stallWall = -1;
    double afterStall = -1;
    double previous = t.engine.Time();
    float longestStep = 0;
    for (int i = 0; wall.now < c.seconds; ++i) {
        t.engine.RunFrame();
        longestStep = std::max(longestStep, t.engine.DeltaTime());
        ASSERT_GE(t.engine.Time(), previous) << "game time went back at frame " << i;
        previous = t.engine.Time();
        const double error = t.engine.Time() - start - (device.Truth(wall.now) - c.audioOffset);
        if (c.stallFrame >= 0 && i + 3 == c.stallFrame) {
            stallWall = wall.now;
            afterStall = std::abs(error);
        }
        // Settled: a second for the first readings.
        const bool settling = wall.now < 1.0;
        if (!settling) worstSettled = std::max(worstSettled, std::abs(error));
    }
    EXPECT_TRUE(t.engine.FollowedSong() == &song);
    EXPECT_LT(worstSettled, frame) << c.name;
    // The frame after a stall is on the music again: the judgement follows it at once.
    if (c.stallFrame >= 0) {
        EXPECT_GE(stallWall, 0);
        EXPECT_LT(afterStall, frame);
        EXPECT_GT(longestStep, 0.4f - frame);
    }
}

// The table is built on the first call and then shared. Twenty seconds of 8 ms frames need 2500
// entries, so the modulo does not wrap in these runs.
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
        Case{"a card 0.1 % fast",
             {0.012, 1024.0 / 44100, 0, 1.001},
             [](int) { return kSteady60; },
             -1,
             0,
             120},
        Case{"a card 0.1 % slow at 144 Hz",
             {0.012, 1024.0 / 44100, 0, 0.999},
             [](int) { return 1.0f / 144; },
             -1,
             0,
             60},
        Case{"the player's offset of 80 ms", {}, [](int) { return kSteady60; }, -1, 0.080f},
        Case{"a slow machine's 60 ms frames", {}, [](int) { return 0.06f; }},
        // Followed only through the last second's readings, or it lags a clock this far off.
        Case{"a card 1 % fast",
             {0.012, 1024.0 / 44100, 0, 1.01},
             [](int) { return kSteady60; },
             -1,
             0,
             30},
        Case{"a song that loops twice",
             {0.012, 1024.0 / 44100, 0.02, 1.0, 4.0},
             [](int) { return kSteady60; },
             -1,
             0,
             10}),
    [](const ::testing::TestParamInfo<Case>& param) {
        return lanefall::testing::CaseName(param.param.name);
    });

// A paused device (the game's pause, the window out of focus): game time runs on, and once the
// song resumes it follows it again with the pause added, without a jump; for a pause shorter
// than the clock's window of readings too.
class PausedSong : public ::testing::TestWithParam<double> {};

TEST_P(PausedSong, GoesOnFromWhereItStood) {
    Wall wall;
    ScriptedClock clock(wall);
    clock.frameTime = [](int) { return 1.0f / 60; };
    testing::TestEngine t;
    auto owned = std::make_unique<ScriptedDevice>(wall, CardModel{});
    ScriptedDevice& device = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    song.SetClip(std::make_shared<const platform::AudioClip>("song", 1, 44100,
                                                             std::vector<std::int16_t>(44100)));
    const double start = t.engine.Time();
    song.Play();
    t.engine.FollowSong(song, 0);
    while (wall.now < 3) t.engine.RunFrame();
    device.Pause();
    const double pausedAt = wall.now;
    while (wall.now < 3 + GetParam()) t.engine.RunFrame();
    device.Resume();
    const double held = wall.now - pausedAt;
    double worst = 0;
    float longestStep = 0;
    while (wall.now < 8) {
        t.engine.RunFrame();
        longestStep = std::max(longestStep, t.engine.DeltaTime());
        if (wall.now > 3.2 + GetParam())
            worst =
                std::max(worst, std::abs(t.engine.Time() - start - held - device.Truth(wall.now)));
    }
    EXPECT_EQ(t.engine.FollowedSong(), &song);
    EXPECT_LT(worst, 1.0 / 60);
    EXPECT_LT(longestStep, 1.5f / 60) << "no jump on resuming";
}

INSTANTIATE_TEST_SUITE_P(Lengths, PausedSong, ::testing::Values(0.3, 1.0));

// A song's start: played the device's latency before it is due (as the audio manager plays
// it), or a while after it was due (the frame that noticed came late), game time never holds
// and soon runs with the music.
struct StartCase {
    const char* name;
    double latency;
    double late;  // < 0: played this early
    double startDelay = 0.003;
    double closeBy = 0.15;  // wall seconds after the play by which it is within 10 ms
};

class SongStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(SongStart, GameTimeRunsOnThroughIt) {
    const StartCase& c = GetParam();
    Wall wall;
    ScriptedClock clock(wall);
    testing::TestEngine t;
    auto owned =
        std::make_unique<ScriptedDevice>(wall, CardModel{c.startDelay, 1024.0 / 44100, c.latency});
    ScriptedDevice& device = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    song.SetClip(std::make_shared<const platform::AudioClip>(
        "song", 1, 44100, std::vector<std::int16_t>(44100 * 10)));
    t.Frames(10);
    const double late = c.late < 0 ? -t.engine.SoundDelay(0) : c.late;
    const double due = t.engine.Time() - late;
    song.Play();
    t.engine.FollowSong(song, 0, late);
    const float frame = 1.0f / 60;
    const double played = wall.now;
    float shortest = 1, longest = 0;
    double worstSoon = 0, worstSettled = 0;
    while (wall.now < 3) {
        t.engine.RunFrame();
        shortest = std::min(shortest, t.engine.DeltaTime());
        longest = std::max(longest, t.engine.DeltaTime());
        const double error = std::abs(t.engine.Time() - due - device.Truth(wall.now));
        if (wall.now > played + c.closeBy) worstSoon = std::max(worstSoon, error);
        if (wall.now > played + 0.6) worstSettled = std::max(worstSettled, error);
    }
    EXPECT_GE(shortest, frame / 2) << "game time held at the start";
    EXPECT_LE(longest, 1.5f * frame) << "game time jumped at the start";
    EXPECT_LT(worstSoon, 0.010);
    EXPECT_LT(worstSettled, 0.004);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, SongStart,
    ::testing::Values(StartCase{"early by a 45 ms latency", 0.045, -1},
                      StartCase{"early by a 160 ms latency", 0.160, -1, 0.003, 0.3},
                      StartCase{"30 ms after it was due", 0, 0.030},
                      // Its first readings stand at 0 for 100 ms.
                      StartCase{"a card that starts 100 ms late", 0, 0, 0.100, 0.4}),
    [](const ::testing::TestParamInfo<StartCase>& param) { return std::to_string(param.index); });

// A device reports the start position for a period or two after the play: those readings say
// nothing of when the song started, so until one moves game time runs with the wall clock, and
// the first that moves alone places the song.
TEST(SongClock, ReadingsBeforeTheSongMovesDoNotCount) {
    platform::SongClock clock;
    clock.Follow(0, 1, 0);
    const float frame = 1.0f / 60;
    double wall = 0, game = 0;
    for (int i = 0; i < 6; ++i) {
        wall += frame;
        const float step = clock.Step(frame, game, 0.0, 0.25f);
        EXPECT_FLOAT_EQ(step, frame) << "frame " << i;
        EXPECT_EQ(clock.Lead(), 0) << "frame " << i;
        game += step;
    }
    // It sounds from here, 100 ms after the play: game time is that much ahead of it.
    wall += frame;
    clock.Step(frame, game, wall - 0.1, 0.25f);
    EXPECT_NEAR(clock.Lead(), -0.1, 1e-6);
}

// Right after a 400 ms stall (longer than a frame may count), a press on the heard beat is
// judged where the music is: the stall costs the judgement nothing.
TEST(SongClock, APressRightAfterAStallIsTimedByTheMusic) {
    Wall wall;
    ScriptedClock clock(wall);
    clock.frameTime = [](int frame) { return frame == 300 ? 0.4f : 1.0f / 60; };
    testing::TestEngine t;
    auto owned = std::make_unique<ScriptedDevice>(wall, CardModel{0.012, 1024.0 / 44100, 0.03});
    ScriptedDevice& device = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    song.SetClip(std::make_shared<const platform::AudioClip>(
        "song", 1, 44100, std::vector<std::int16_t>(44100 * 20)));
    const double start = t.engine.Time();
    song.Play();
    t.engine.FollowSong(song, 0);
    t.Frames(300);  // the next frame is the stall's
    ASSERT_GT(0.4f, platform::Engine::kMaximumDeltaTime);
    for (int frame = 0; frame < 3; ++frame) {
        t.engine.RunFrame();
        // A press 10 ms before this frame read it.
        const float early = 0.010f;
        const double heard = device.Truth(wall.now - early);
        EXPECT_NEAR(t.engine.PressTime(early) - start, heard, 0.004) << "frame " << frame;
    }
}

// The music itself jumps ahead (a starved stream going on where the sound should be): the next
// frame is there with it, and game time does not creep after it.
TEST(SongClock, AGapOfMoreThanTwoFramesClosesInOne) {
    Wall wall;
    ScriptedClock clock(wall);
    testing::TestEngine t;
    CardModel card;
    card.skipAt = 5;
    card.skip = 0.2;
    auto owned = std::make_unique<ScriptedDevice>(wall, card);
    ScriptedDevice& device = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    song.SetClip(std::make_shared<const platform::AudioClip>(
        "song", 1, 44100, std::vector<std::int16_t>(44100 * 20)));
    const double start = t.engine.Time();
    song.Play();
    t.engine.FollowSong(song, 0);
    while (wall.now < 5) t.engine.RunFrame();
    t.engine.RunFrame();
    t.engine.RunFrame();
    EXPECT_NEAR(t.engine.Time() - start, device.Truth(wall.now), 1.0 / 60);
}

// Locked on, the clock steers gently: the readings' steps of a mixer period do not shake the
// frame times (an obstacle's steps stay even).
TEST(SongClock, NearTheMusicFrameTimesStayEven) {
    Wall wall;
    ScriptedClock clock(wall);
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::make_unique<ScriptedDevice>(wall, CardModel{}));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    song.SetClip(std::make_shared<const platform::AudioClip>(
        "song", 1, 44100, std::vector<std::int16_t>(44100 * 20)));
    song.Play();
    t.engine.FollowSong(song, 0);
    while (wall.now < 2) t.engine.RunFrame();
    double uneven = 0;
    while (wall.now < 10) {
        t.engine.RunFrame();
        uneven = std::max(uneven, std::abs(static_cast<double>(t.engine.DeltaTime()) - 1.0 / 60));
    }
    // 0.08 ms as steered now; a gain for large errors near the music shakes them by 0.2 ms.
    EXPECT_LT(uneven, 0.00014);
}

// Another clip on the same source is another song: the clock lets go of it.
TEST(SongClock, EndsWhenTheSourceChangesClip) {
    Wall wall;
    ScriptedClock clock(wall);
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::make_unique<ScriptedDevice>(wall, CardModel{}));
    t.backend.UseClock(clock);
    auto& song = t.engine.scene().CreateObject("Song").AddComponent<platform::AudioSource>(
        t.engine.backend().Audio());
    auto clip = [] {
        return std::make_shared<const platform::AudioClip>("song", 1, 44100,
                                                           std::vector<std::int16_t>(44100));
    };
    song.SetClip(clip());
    song.Play();
    t.engine.FollowSong(song, 0);
    t.Frames(10);
    song.SetClip(clip());
    song.Play();
    t.engine.RunFrame();
    EXPECT_EQ(t.engine.FollowedSong(), nullptr);
}

TEST(SongClock, EndsWhenTheSongStopsAndTheFrameClockRulesAgain) {
    Wall wall;
    ScriptedClock clock(wall);
    testing::TestEngine t;
    t.backend.SetAudioDevice(std::make_unique<ScriptedDevice>(wall, CardModel{}));
    t.backend.UseClock(clock);
    auto& object = t.engine.scene().CreateObject("Song");
    auto& song = object.AddComponent<platform::AudioSource>(t.engine.backend().Audio());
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
