/*
 * Runs UiManager's position and scale tweens, and its scatter, in a test engine whose frame time
 * is fixed, then compares element transforms and callback frames with worked values. TweenRig owns
 * the engine, makes the elements and collects in calls the frames in which callbacks ran. A tween
 * started during an update steps in that same frame, one started between frames steps in the next;
 * at 0.25 s a frame, 1 s therefore lands on the fourth step. A running tween reads the caller's
 * target vector, which has to outlive it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "support/AllocationCounter.hpp"
#include "support/CountingNew.inc"
#include "support/TestEngine.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::Transform;
using platform::Vector2;
using platform::Vector3;

// Runs a call inside the update phase of a chosen frame, as game code would.
struct Probe : platform::Component {
    std::uint64_t frame = 0;
    std::function<void()> call;
    void OnUpdate() override {
        // Emptying call before running it makes it run once. A call set for a frame that has
        // already passed would stay unused, hence the frame number computed in inNextFrame.
        if (call && engine().FrameCount() == frame) std::exchange(call, nullptr)();
    }
};

// Members are built in declaration order: ui and probe are created in t's scene, so t has to stay
// above them. The constructor's frame runs after all of them exist.
struct TweenRig {
    TweenRig() { t.Frames(1, 0.25f); }

    Transform& element(Vector3 at = {}) {
        auto& o = t.engine.scene().CreateObject("E" + std::to_string(++made));
        o.AddComponent<platform::Image>();
        o.transform().localPosition = at;
        return o.transform();
    }
    // Runs call in the update of the next frame and returns that frame.
    std::uint64_t inNextFrame(std::function<void()> call) {
        // FrameCount is the last frame run, so the probe has to wait for one more.
        probe.frame = t.engine.FrameCount() + 1;
        probe.call = std::move(call);
        t.Frames(1);
        return probe.frame;
    }
    // The callback keeps a pointer to this rig, so the rig must outlive any tween that holds it.
    std::function<void()> recorder() {
        return [this] { calls.push_back(t.engine.FrameCount()); };
    }

    std::vector<std::uint64_t> calls;  // frames whose end ran the callback
    testing::TestEngine t;
    UiManager& ui = t.engine.scene().CreateObject("UI").AddComponent<UiManager>();
    Probe& probe = t.engine.scene().CreateObject("Probe").AddComponent<Probe>();
    int made = 0;
};

// Tests with one scenario use the inherited rig; those that loop over cases build a fresh TweenRig
// per case, so no tween, log line or recorded frame carries over.
struct TweenTest : ::testing::Test, TweenRig {};

TEST_F(TweenTest, TheCallbackFiresInTheFirstStepThatReachesItsPercentage) {
    struct Case {
        float duration, waitPourc, frameTime;
        int offset;  // frames after the starting one; -1 for never
    };
    // Progress is elapsed time over duration, not capped at 100. With 0.9 s the fourth step is at
    // 1.0 s, about 111 percent: 110 is reached at offset 3, while 120 is not, because the tween
    // has ended. With 1 s the fourth step gives exactly 100, so 101 never fires.
    const Case cases[] = {
        {1, 0, 0.25f, 0},
        {1, 50, 0.25f, 1},
        {1, 100, 0.25f, 3},
        {1, 101, 0.25f, -1},
        {0.9f, 110, 0.25f, 3},
        {0.9f, 120, 0.25f, -1},
        // a zero (or broken) duration lands at the first step, even in a frame of no time
        {0, 100, 0.25f, 0},
        {0, 100, 0, 0},
        {-1, 100, 0.25f, 0},
    };
    for (const Case& c : cases) {
        TweenRig f;
        f.t.backend.Virtual().SetFrameTime(c.frameTime);
        Transform& e = f.element({0, 0, 0});
        std::vector<Vector3> target{{100, 40, 0}};
        std::vector<Transform*> list{&e};
        Vector3 atCallback{};
        std::uint64_t started = f.inNextFrame([&] {
            f.ui.UisPosition(
                list, target, c.duration,
                [&] {
                    f.calls.push_back(f.t.engine.FrameCount());
                    atCallback = e.localPosition;
                },
                c.waitPourc);
        });
        f.t.Frames(6);
        std::string what = std::to_string(c.duration) + " s at " + std::to_string(c.waitPourc);
        if (c.offset < 0) {
            EXPECT_TRUE(f.calls.empty()) << what;
        } else {
            EXPECT_EQ(f.calls, std::vector<std::uint64_t>{started + c.offset}) << what;
        }
        if (c.waitPourc >= 100 && c.offset >= 0) {
            EXPECT_EQ(atCallback.x, 100) << what << ": landed before the callback";
            EXPECT_EQ(atCallback.y, 40) << what;
        }
        // The element lands even in the cases whose callback never fires.
        EXPECT_EQ(e.localPosition.x, 100) << what;
    }
}

TEST_F(TweenTest, StepsFollowTheCurveAndTheLandingKeepsTheElementsOwnDepth) {
    Transform& moving = element({0, 0, 5});
    Transform& near = element({100.02f, 40, 0});
    std::vector<Transform*> list{&moving, &near};
    std::vector<Vector3> targets{{100, 40, 0}, {100, 40, 0}};
    ui.UisPosition(list, targets, 1);
    std::vector<Vector3> seen;
    for (int i = 0; i < 4; ++i) {
        t.Frames(1);
        seen.push_back(moving.localPosition);
        EXPECT_EQ(near.localPosition, (Vector3{100, 40, 0})) << "within 0.05: lands at once";
    }
    // Steps interpolate all three axes, so z goes from 5 toward 0 by 1.25 a step. The landing
    // writes x and y alone, which leaves z at the 1.25 of the third step.
    EXPECT_EQ(seen, (std::vector<Vector3>{
                        {25, 10, 3.75f}, {50, 20, 2.5f}, {75, 30, 1.25f}, {100, 40, 1.25f}}));
}

TEST_F(TweenTest, AnElementThatReachesItsTargetMidOvershootStaysThere) {
    // Twice the progress: the target is reached half way and would be overshot after.
    platform::AnimationCurve overshoot({{0, 0, 2, 2}, {1, 2, 2, 2}});
    Transform& e = element();
    std::vector<float> xs;
    // The empty callback and the 100 are there to reach the curve parameter. At 0.25 s the curve
    // gives 0.5, so x is 50; at 0.5 s it gives 1, so x is 100.
    ui.UiPosition(&e, {100, 0, 0}, 1, {}, 100, &overshoot);
    for (int i = 0; i < 4; ++i) {
        t.Frames(1);
        xs.push_back(e.localPosition.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{50, 100, 100, 100}));
}

TEST_F(TweenTest, AStoppedTweenTakesNoFurtherStep) {
    Transform& e = element();
    std::vector<Transform*> list{&e};
    std::vector<Vector3> target{{100, 0, 0}};
    platform::RoutineHandle h = ui.UisPosition(list, target, 1, recorder());
    t.Frames(1);
    ui.StopRoutine(h);
    // Six more frames would have been enough to finish the 1 s tween, had it still been running.
    t.Frames(6);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(e.localPosition.x, 25);
    EXPECT_FALSE(t.engine.scheduler().IsRunning(h));
}

TEST_F(TweenTest, AnEmptyListStillRunsItsDurationAndCallsBack) {
    std::vector<Transform*> none;
    std::vector<Vector3> targets;
    ui.UisPosition(none, targets, 1, recorder());
    // No frame has run since the first call, so both tweens count from here: 0.5 s ends two frames
    // later and 1 s four, which also puts the scale's callback first.
    std::uint64_t at = t.engine.FrameCount();
    ui.UisScale(none, targets, 0.5f, recorder());
    t.Frames(6);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{at + 2, at + 4}));
}

TEST_F(TweenTest, TheReturnLegPulseEndsOnItsStartAndCallsBackOnlyThen) {
    for (bool withCallback : {true, false}) {
        TweenRig f;
        f.t.backend.Virtual().SetFrameTime(0.025f);
        Transform& e = f.element();
        platform::RoutineHandle h =
            f.ui.UiScale(&e, Vector3::One() * 0.7f, Vector3::One(), 0.1f,
                         withCallback ? f.recorder() : UiManager::Action{}, true);
        std::uint64_t at = f.t.engine.FrameCount();
        f.t.Frames(4);
        EXPECT_FLOAT_EQ(e.localScale.x, 0.7f);
        EXPECT_FLOAT_EQ(e.localScale.y, 0.7f);
        EXPECT_TRUE(f.calls.empty());
        // The way back takes the same 0.1 s again, four more frames of 0.025 s, and the callback
        // waits for its end. Its z runs from the given 0.7 through 0.775 and 0.85 to 0.925, where
        // the landing leaves it. Starting from the z left by the first leg, 0.775, would give
        // about 0.944 instead.
        f.t.Frames(4);
        EXPECT_EQ(e.localScale.x, 1);
        EXPECT_EQ(e.localScale.y, 1);
        EXPECT_FLOAT_EQ(e.localScale.z, 0.925f) << "the landings keep z";
        EXPECT_EQ(f.calls,
                  withCallback ? std::vector<std::uint64_t>{at + 8} : std::vector<std::uint64_t>{});
        EXPECT_FALSE(f.t.engine.scheduler().IsRunning(h));
    }
}

TEST_F(TweenTest, AListScaleStartsFromTheCurrentScalesOrFromTheGivenOnes) {
    Transform& a = element();
    Transform& b = element();
    b.localScale = {2, 2, 2};
    std::vector<Transform*> list{&a, &b};
    std::vector<Vector3> targets{{0, 0, 0}, {0, 0, 0}};
    ui.UisScale(list, targets, 1);
    t.Frames(2);
    EXPECT_EQ(a.localScale, (Vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(b.localScale, (Vector3{1, 1, 1}));

    // The elements now stand at 0.5 and 1, so the results 3 and 6, a quarter of the way from 4 and
    // 8 to zero, show that the given starts replace the current scales.
    std::vector<Vector3> starts{{4, 4, 4}, {8, 8, 8}};
    ui.UisScale(list, targets, 1, {}, false, &starts);
    t.Frames(1);
    EXPECT_EQ(a.localScale, (Vector3{3, 3, 3}));
    EXPECT_EQ(b.localScale, (Vector3{6, 6, 6}));
}

TEST_F(TweenTest, ATweenWhoseTargetsShrinkOrWhoseElementGoesEndsWithAnErrorLine) {
    struct Case {
        const char* what;
        bool scale;
        bool destroy;  // else the targets shrink
        const char* error;
    };
    const Case cases[] = {
        {"position, targets", false, false, "Position tween stopped: 2 elements but 1 targets"},
        {"position, element", false, true, "Position tween stopped: one of its elements is gone"},
        {"scale, targets", true, false, "Scale tween stopped: 2 elements but 1 sizes"},
        {"scale, element", true, true, "Scale tween stopped: one of its elements is gone"},
    };
    for (const Case& c : cases) {
        TweenRig f;
        Transform& a = f.element();
        Transform& b = f.element();
        std::vector<Transform*> list{&a, &b};
        std::vector<Vector3> targets{{100, 0, 0}, {100, 0, 0}};
        platform::RoutineHandle h = c.scale ? f.ui.UisScale(list, targets, 1, f.recorder())
                                            : f.ui.UisPosition(list, targets, 1, f.recorder());
        f.t.Frames(1);
        // After Destroy the list still has two entries and so do the targets, so the size check
        // alone would not end this tween.
        if (c.destroy)
            f.t.engine.scene().Destroy(b.gameObject());
        else
            targets.pop_back();
        f.t.Frames(6);  // long after the object's memory is freed
        EXPECT_EQ(f.t.log->Errors(), std::vector<std::string>{c.error}) << c.what;
        EXPECT_TRUE(f.calls.empty()) << c.what;
        EXPECT_FALSE(f.t.engine.scheduler().IsRunning(h)) << c.what;
    }
    TweenRig f;
    Transform& e = f.element();
    f.ui.UiPosition(&e, {1, 0, 0}, 1);
    // Destroyed before the first step, so the tween has to notice without ever having moved it.
    f.t.engine.scene().Destroy(e.gameObject());
    f.t.Frames(3);
    EXPECT_EQ(f.t.log->Errors(),
              std::vector<std::string>{"Position tween stopped: its element is gone"});
}

TEST_F(TweenTest, TheScatterBlackensAndPushesOutwardByOneRectangle) {
    Transform& centre = element({0, 0, 3});
    Transform& lowerLeft = element({-10, -20, 0});
    Transform& upperRight = element({30, 40, 0});
    std::vector<Transform*> list{&centre, &lowerLeft, &upperRight};
    ui.randPos(list, {0, 100}, true);
    // The push goes by the sign of each coordinate, and zero counts as positive: y 0 becomes 100,
    // while -20 becomes -120. The depth of 3 stays.
    EXPECT_EQ(centre.localPosition, (Vector3{0, 100, 3}));
    EXPECT_EQ(lowerLeft.localPosition, (Vector3{-10, -120, 0}));
    EXPECT_EQ(upperRight.localPosition, (Vector3{30, 140, 0}));
    for (Transform* e : list)
        EXPECT_EQ(e->gameObject().GetComponent<platform::Image>()->color,
                  (platform::Color{0, 0, 0, 1}));

    struct Case {
        bool sideX, sideY;
        std::set<std::pair<float, float>> possible;
    };
    // A side flag adds the negative direction on its axis. A move of zero on both axes is absent
    // from every set, so the element has to leave its place: with both flags, nine combinations
    // less that one.
    const Case cases[] = {
        {false, false, {{300, 200}, {300, 0}, {0, 200}}},
        {true, false, {{300, 200}, {300, 0}, {0, 200}, {-300, 200}, {-300, 0}}},
        {true,
         true,
         {{300, 200},
          {300, 0},
          {0, 200},
          {-300, 200},
          {-300, 0},
          {300, -200},
          {-300, -200},
          {0, -200}}},
    };
    for (const Case& c : cases) {
        std::set<std::pair<float, float>> seen;
        // Comparing whole sets catches an unexpected move as well as a missing one, so there must
        // be enough draws for every move to turn up.
        for (int i = 0; i < 200; ++i) {
            centre.localPosition = {};
            ui.randPos(&centre, {300, 200}, false, c.sideX, c.sideY);
            seen.insert({centre.localPosition.x, centre.localPosition.y});
        }
        EXPECT_EQ(seen, c.possible) << c.sideX << c.sideY;
    }
}

TEST_F(TweenTest, RunningTweensAllocateNothingPerStep) {
    Transform& a = element();
    Transform& b = element();
    std::vector<Transform*> list{&a, &b};
    std::vector<Vector3> targets{{100, 0, 0}, {0, 100, 0}};
    // At 10 s a tween needs 40 frames and 15 are run here, so all four are still stepping while
    // allocations are counted and no recorder callback grows calls in between.
    ui.UisPosition(list, targets, 10, recorder());
    ui.UisScale(list, targets, 10, recorder(), true);
    ui.UiPosition(&a, {5, 5, 0}, 10);
    ui.UiScale(&b, {2, 2, 2}, {1, 1, 1}, 10);
    t.Frames(5);  // the scheduler's wait lists reach their size
    testing::AllocationScope scope;
    t.Frames(10);
    EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace lanefall
