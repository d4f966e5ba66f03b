#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/MIDIPlayer.hpp"
#include "support/AllocationCounter.hpp"
#include "support/CountingNew.inc"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

struct MIDIPlayerTest : ::testing::Test {
    // Frames at whose end (or, as 0, before the first frame) each callback came.
    std::vector<std::uint64_t> calls;
    testing::TestEngine t;
    MIDIPlayer& player = t.engine.scene().CreateObject("Midi").AddComponent<MIDIPlayer>();

    std::function<void()> recorder() {
        return [this] { calls.push_back(t.engine.FrameCount()); };
    }
};

TEST_F(MIDIPlayerTest, FrameSteppedRunCarriesTheOvershoot) {
    using Frames = std::vector<std::uint64_t>;
    struct Case {
        std::vector<std::int32_t> delays;
        bool loop;
        float frameTime;
        int frames;
        Frames expected;
    };
    const Case cases[] = {
        {{1000, 500}, false, 1.0f / 64, 200, {64, 96}},
        // 25 ms late, and the 20 ms that follow fit in the carried overshoot
        {{100, 20}, false, 1.0f / 16, 10, {2, 2}},
        // each pass starts from 0, so the looped pass also fires at one end of frame
        {{100, 20}, true, 1.0f / 16, 5, {2, 2, 4, 4}},
        {{0, 0, 0}, false, 1.0f / 64, 5, {0, 0, 0}},
        {{500}, true, 1.0f / 64, 100, {32, 64, 96}},
        {{}, false, 1.0f / 64, 5, {}},
        // a negative delay fires in the step of the one before it
        {{100, -30, 90}, false, 1.0f / 16, 10, {2, 2, 3}},
    };
    for (const Case& c : cases) {
        testing::TestEngine local;
        auto& midi = local.engine.scene().CreateObject("Midi").AddComponent<MIDIPlayer>();
        Frames seen;
        local.backend.Virtual().SetFrameTime(c.frameTime);
        midi.EnumLoadSong(
            c.delays, [&] { seen.push_back(local.engine.FrameCount()); }, c.loop);
        local.Frames(c.frames);
        EXPECT_EQ(seen, c.expected)
            << "delays of " << c.delays.size() << ", loop " << c.loop << ", frame " << c.frameTime;
    }
}

// What a spawn needs to place its obstacle on the beat: how far past due each callback comes,
// with a start that was itself late counted as time already gone.
TEST_F(MIDIPlayerTest, CallbacksKnowHowLateTheyAre) {
    struct Case {
        float late;
        std::vector<std::uint64_t> frames;
        std::vector<float> overdue;
    };
    // 62.5 ms frames: the beats at 100 and 150 ms come at the ends of frames 2 and 3.
    const Case cases[] = {
        {0.0f, {2, 3}, {0.025f, 0.0375f}},
        {0.05f, {1, 2}, {0.0125f, 0.025f}},
    };
    for (const Case& c : cases) {
        testing::TestEngine local;
        auto& midi = local.engine.scene().CreateObject("Midi").AddComponent<MIDIPlayer>();
        local.backend.Virtual().SetFrameTime(1.0f / 16);
        std::vector<std::uint64_t> frames;
        std::vector<float> overdue;
        midi.EnumLoadSong(
            {100, 50},
            [&] {
                frames.push_back(local.engine.FrameCount());
                overdue.push_back(midi.Overdue());
            },
            false, c.late);
        local.Frames(5);
        EXPECT_EQ(frames, c.frames) << "late " << c.late;
        ASSERT_EQ(overdue.size(), c.overdue.size());
        for (std::size_t i = 0; i < overdue.size(); ++i)
            EXPECT_NEAR(overdue[i], c.overdue[i], 1e-5) << "late " << c.late << ", beat " << i;
        EXPECT_EQ(midi.Overdue(), 0.0f) << "only inside a callback";
    }
}

TEST_F(MIDIPlayerTest, LoopsThatNeverPauseWaitOneFramePerPass) {
    player.EnumLoadSong({}, recorder(), true);
    t.Frames(3);
    EXPECT_TRUE(calls.empty());
    player.EnumLoadSong({0, -10}, recorder(), true);
    t.Frames(3);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{3, 3, 4, 4, 5, 5, 6, 6}));
}

TEST_F(MIDIPlayerTest, ANewRunReplacesTheOldAndStopEndsIt) {
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    player.EnumLoadSong({500, 500}, recorder(), false);
    t.Frames(20);
    std::vector<std::uint64_t> second;
    player.EnumLoadSong(
        {500}, [&] { second.push_back(t.engine.FrameCount()); }, true);
    t.Frames(80);
    EXPECT_TRUE(calls.empty()) << "the replaced run called back";
    EXPECT_EQ(second, (std::vector<std::uint64_t>{52, 84}));
    player.StopSong();
    player.StopSong();
    t.Frames(64);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_TRUE(t.log->Errors().empty());
}

// Sought to a point of the run (a practice section again), the run skips the beats due
// before it and calls the rest when due from there, each knowing when in the run it was due;
// a run that had ended starts again, a stopped one does not.
TEST_F(MIDIPlayerTest, SeekGoesOnFromThatPointOfTheRun) {
    using Frames = std::vector<std::uint64_t>;
    struct Case {
        std::vector<std::int32_t> delays;
        int framesBefore;
        double seekTo;
        bool stopFirst;
        Frames expected;
        std::vector<double> dues;
    };
    const Case cases[] = {
        // 16 frames a second: 0.3 s is 0.05 s away, 0.4 s 0.15 s.
        {{100, 100, 100, 100}, 0, 0.25, false, {1, 3}, {0.3, 0.4}},
        // Back from later on: the beats from there come again.
        {{100, 100, 100, 100}, 6, 0.15, false, {2, 4, 5, 7, 9, 11}, {0.1, 0.2, 0.3, 0.2, 0.3, 0.4}},
        // Ended (its one beat at frame 2), it runs again.
        {{100}, 4, 0.05, false, {2, 5}, {0.1, 0.1}},
        // A beat exactly at the point is behind it.
        {{100, 100}, 0, 0.1, false, {2}, {0.2}},
        {{100, 100}, 0, 0.05, true, {}, {}},
    };
    for (const Case& c : cases) {
        testing::TestEngine local;
        auto& midi = local.engine.scene().CreateObject("Midi").AddComponent<MIDIPlayer>();
        Frames seen;
        std::vector<double> dues;
        local.backend.Virtual().SetFrameTime(1.0f / 16);
        midi.EnumLoadSong(
            c.delays,
            [&] {
                seen.push_back(local.engine.FrameCount());
                dues.push_back(midi.BeatDue());
            },
            false);
        local.Frames(c.framesBefore);
        if (c.stopFirst) midi.StopSong();
        midi.Seek(c.seekTo);
        local.Frames(8);
        SCOPED_TRACE(::testing::Message() << c.delays.size() << " delays, " << c.framesBefore
                                          << " frames, to " << c.seekTo);
        EXPECT_EQ(seen, c.expected);
        ASSERT_EQ(dues.size(), c.dues.size());
        for (std::size_t i = 0; i < dues.size(); ++i) EXPECT_NEAR(dues[i], c.dues[i], 1e-9);
    }
}

TEST_F(MIDIPlayerTest, StoppedFromItsOwnCallbackItCallsNoMore) {
    int n = 0;
    player.EnumLoadSong(
        {0, 0, 0},
        [&] {
            ++n;
            player.StopSong();
        },
        false);
    t.Frames(2);
    EXPECT_EQ(n, 1);
}

TEST_F(MIDIPlayerTest, AbsentCallbackStillTimesAndAFailingOneEndsTheRun) {
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    player.EnumLoadSong({100, 100}, nullptr, false);
    t.Frames(20);
    EXPECT_EQ(t.engine.scheduler().RoutineCount(), 0u);

    int n = 0;
    player.EnumLoadSong(
        {100, 100},
        [&] {
            ++n;
            throw std::runtime_error("spawn failed");
        },
        false);
    t.Frames(20);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(t.log->Errors().size(), 1u);
}

TEST_F(MIDIPlayerTest, SteppingARunAllocatesNothing) {
    t.backend.Virtual().SetFrameTime(1.0f / 60);
    int n = 0;
    std::vector<std::int32_t> beats(200, 50);
    player.EnumLoadSong(
        beats, [&] { ++n; }, true);
    t.Frames(5);  // warm the scheduler's lists
    testing::AllocationScope scope;
    t.Frames(600);
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_GT(n, 150);
}

TEST_F(MIDIPlayerTest, AsynchronousRunAddsUpLatenessAndIsCancelledByStop) {
    t.backend.Virtual().SetFrameTime(1.0f / 16);  // 62.5 ms
    player.AsyncLoadSong({100, 20, 100}, recorder(), false);
    t.Frames(10);
    // 100 ms → frame 2 (125 ms); 20 ms from there → frame 3; 100 ms more → frame 5
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{2, 3, 5}));

    calls.clear();
    player.AsyncLoadSong({100}, recorder(), true);
    t.Frames(4);
    player.StopSong();
    player.StopSong();
    t.Frames(10);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{12, 14}));

    // A replaced asynchronous run ends at its current wait; the frame-stepped run is untouched.
    calls.clear();
    std::vector<std::uint64_t> stepped;
    player.EnumLoadSong(
        {125}, [&] { stepped.push_back(t.engine.FrameCount()); }, false);
    player.AsyncLoadSong({1000}, recorder(), false);
    player.AsyncLoadSong({100}, recorder(), false);
    t.Frames(40);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{26}));
    EXPECT_EQ(stepped, (std::vector<std::uint64_t>{26}));
}

TEST_F(MIDIPlayerTest, AsynchronousLoopOfZeroDelaysYieldsInsteadOfSpinning) {
    player.AsyncLoadSong({0, 0}, recorder(), true);
    EXPECT_EQ(calls.size(), 2u);  // the first pass runs inside the call
    t.Frames(3);
    EXPECT_EQ(calls.size(), 8u);
    player.StopSong();
    t.Frames(3);
    EXPECT_EQ(calls.size(), 8u);
}

}  // namespace
}  // namespace lanefall
