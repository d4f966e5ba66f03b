/*
 * Drives the engine frame by frame on a virtual clock and checks when suspended coroutines get to
 * run. Routines belong to a component and wait for a phase or a time, while tasks wait on the
 * scheduler's delays and on each other. Small coroutines write to a trace, a counter or a list of
 * frame numbers, and the tests compare those with exact frames. Stopping, deactivation,
 * cancellation, exceptions and engine teardown are covered as the ways in which waiting work ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/audio/NullAudioDevice.hpp"
#include "platform/headless/MemorySettingsStore.hpp"
#include "platform/headless/ScriptedAdService.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

using Trace = std::vector<std::string>;

// A backend that writes "render" into the trace, to place the render phase.
class TracingBackend final : public Backend {
  public:
    explicit TracingBackend(Trace& t) : trace(t) {}
    FrameClock& Clock() override { return clock; }
    void PollInput(Input&) override { trace.push_back("input"); }
    void Render(const Scene&) override { trace.push_back("render"); }
    bool QuitRequested() const override { return false; }
    Vector2 ScreenSize() const override { return {1080, 1920}; }
    AdService& Ads() override { return ads; }
    AudioDevice& Audio() override { return audio; }
    FileDialog& Files() override { return files; }
    // The accessors above hand out references to these members, so the backend has to outlive the
    // engine built on it.
    VirtualClock clock;
    ScriptedAdService ads;
    NullAudioDevice audio;
    NoFileDialog files;
    Trace& trace;
};

struct Probe : Component {
    std::function<void()> update;
    void OnUpdate() override {
        // Calling an empty std::function throws, and most hosts here never set one.
        if (update) update();
    }
};

struct TraceSystem : System {
    explicit TraceSystem(Trace& t) : trace(t) {}
    void Run(float) override { trace.push_back("system"); }
    Trace& trace;
};

// The awaitable is copied into the coroutine and awaited again on each pass. The loop has no end
// of its own: it runs until the routine is stopped or destroyed, so the trace must live that long.
Routine waitLoop(Trace& trace, const char* name, auto awaitable) {
    for (;;) {
        co_await awaitable;
        trace.push_back(name);
    }
}

// Coroutines take what they use as parameters: a capturing lambda's captures would die with
// the lambda, before the routine's later steps.
template <typename Awaitable>
Routine countSteps(int& n, Awaitable awaitable) {
    for (;;) {
        co_await awaitable;
        ++n;
    }
}

template <typename Awaitable>
Routine recordAround(std::function<void(std::string)> record, Awaitable awaitable,
                     std::string name) {
    // The first record is made inside StartRoutine, the second on the frame where the wait ends,
    // so the pair shows both moments.
    record(name + " start");
    co_await awaitable;
    record(name);
}

Task<> delayLoop(Scheduler& scheduler, Trace& trace) {
    for (;;) {
        // One millisecond is shorter than the 20 ms frame of the test that uses it, so the task
        // resumes once in each frame.
        co_await Delay(scheduler, 1);
        trace.push_back("task");
    }
}

TEST(FrameLoop, RunsThePhasesInTheirOrder) {
    Trace trace;
    TracingBackend backend(trace);
    backend.clock.SetFrameTime(0.02f);  // exactly one fixed step per frame
    MemorySettingsStore store;
    {
        Engine engine(backend, store, "/nonexistent");
        auto& probe = engine.scene().CreateObject("Probe").AddComponent<Probe>();
        probe.update = [&] { trace.push_back("update"); };
        TraceSystem system(trace);
        engine.AddSystem(system);
        probe.StartRoutine(waitLoop(trace, "fixed", FixedStep{}));
        probe.StartRoutine(waitLoop(trace, "eof", EndOfFrame{}));
        probe.StartRoutine(waitLoop(trace, "next", NextFrame{}));
        probe.StartRoutine(waitLoop(trace, "seconds", Seconds{0}));
        Task<> task = delayLoop(engine.scheduler(), trace);

        // The first frame brings the routines, started outside any frame, into step. Only the
        // second is compared.
        engine.RunFrame();
        trace.clear();
        engine.RunFrame();
        // The order comes from the phases, not from the order of starting: "eof" was started
        // before "next" but runs after the render.
        EXPECT_EQ(trace, (Trace{"input", "fixed", "update", "system", "next", "seconds", "task",
                                "render", "eof"}));
        // The system is declared after the engine and so is destroyed before it. It has to be
        // taken off while both still exist.
        engine.RemoveSystem(system);
    }
}

struct SchedulerTest : ::testing::Test {
    testing::TestEngine t;
    // Built from `t`, which must therefore stay declared above it.
    Probe& host = t.engine.scene().CreateObject("Host").AddComponent<Probe>();
    Trace trace;
};

TEST_F(SchedulerTest, FirstStepRunsInsideStartAndWaitsAreFrameAligned) {
    // Started from inside the update phase, as a game call would be.
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    auto record = [&](std::string what) { seen.emplace_back(what, t.engine.FrameCount()); };
    host.update = [&] {
        if (t.engine.FrameCount() != 3) return;
        host.StartRoutine(recordAround(record, EndOfFrame{}, "eof"));
        host.StartRoutine(recordAround(record, NextFrame{}, "next"));
        EXPECT_EQ(seen.size(), 2u) << "first steps run before StartRoutine returns";
    };
    t.Frames(5);
    using P = std::pair<std::string, std::uint64_t>;
    // The end of frame 3 still lies ahead of the update phase, so that wait ends in the same
    // frame. NextFrame waits for frame 4, although its phase also comes after the update in frame
    // 3.
    EXPECT_EQ(seen, (std::vector<P>{{"eof start", 3}, {"next start", 3}, {"eof", 3}, {"next", 4}}));
}

TEST_F(SchedulerTest, SecondsCountFrameTimeFromTheWaitAndOnePauseIsShared) {
    Seconds half{0.5f};
    std::vector<std::uint64_t> resumedA, resumedB;
    // The pause comes in by reference, so both routines await the very same object. That works
    // only if the elapsed time is kept per wait and not in the pause.
    auto pauser = [](const Seconds& pause, Engine& engine,
                     std::vector<std::uint64_t>& out) -> Routine {
        for (int i = 0; i < 2; ++i) {
            co_await pause;
            out.push_back(engine.FrameCount());
        }
    };
    // 1/64 is exact in binary, so 32 frames add up to exactly 0.5 s and no rounding can move the
    // expected frame.
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    host.StartRoutine(pauser(half, t.engine, resumedA));
    t.Frames(10);
    host.StartRoutine(pauser(half, t.engine, resumedB));
    t.Frames(100);
    EXPECT_EQ(resumedA, (std::vector<std::uint64_t>{32, 64}));
    // Started after frame 10: 10 + 32 = 42, then 42 + 32 = 74.
    EXPECT_EQ(resumedB, (std::vector<std::uint64_t>{42, 74}));
}

TEST_F(SchedulerTest, FixedStepsFollowAccumulatedTime) {
    int steps = 0;
    host.StartRoutine(countSteps(steps, FixedStep{}));
    t.Frames(1, 0.05f);  // 0.05 s: two steps, 0.01 s carried
    EXPECT_EQ(steps, 2);
    t.Frames(1, 0.05f);  // 0.06 s: three steps
    EXPECT_EQ(steps, 5);
    // 0.005 s is short of a 0.02 s step, so the count stays.
    t.Frames(1, 0.005f);
    EXPECT_EQ(steps, 5);
}

TEST_F(SchedulerTest, StoppedRoutinesTakeNoFurtherStep) {
    int a = 0, b = 0;
    // Still empty during the routine's first step, because StartRoutine has not returned yet. The
    // routine takes it by reference and uses it only on its second step, when it has been
    // assigned.
    RoutineHandle self;
    auto counter = [](Probe& on, RoutineHandle& me, int& n, bool stopSelfAtTwo) -> Routine {
        for (;;) {
            ++n;
            if (stopSelfAtTwo && n == 2) {
                on.StopRoutine(me);
                ++n;  // the rest of the step still runs
            }
            co_await EndOfFrame{};
        }
    };
    RoutineHandle first = host.StartRoutine(counter(host, self, a, false));
    self = host.StartRoutine(counter(host, self, b, true));
    t.Frames(2);
    host.StopRoutine(first);
    t.Frames(3);
    // One step at the start and one at the end of each of two frames make 3. The other routine
    // also reaches 3, by stopping itself at 2 and finishing that step.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(t.engine.scheduler().IsRunning(first));
    EXPECT_FALSE(t.engine.scheduler().IsRunning(self));
    // Stale handles, twice, and an empty one: nothing happens.
    host.StopRoutine(first);
    host.StopRoutine(first);
    host.StopRoutine({});
    EXPECT_EQ(t.engine.scheduler().RoutineCount(), 0u);
}

TEST_F(SchedulerTest, DeactivatingTheHostStopsItsRoutines) {
    auto& parent = t.engine.scene().CreateObject("Parent");
    auto& child = t.engine.scene().CreateObject("Child", &parent.transform()).AddComponent<Probe>();
    int steps = 0;
    RoutineHandle h = child.StartRoutine(countSteps(steps, NextFrame{}));
    t.Frames(2);
    parent.SetActive(false);
    t.Frames(2);
    parent.SetActive(true);
    t.Frames(2);
    // Two resumes before the deactivation and none after: activating the parent again does not
    // revive the routine.
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(t.engine.scheduler().IsRunning(h));

    parent.SetActive(false);
    EXPECT_FALSE(child.StartRoutine([]() -> Routine { co_return; }()));
    // The refused start accounts for this line, so stopping the routine earlier logged no error.
    EXPECT_EQ(t.log->Errors().size(), 1u);
}

TEST_F(SchedulerTest, AFailingRoutineEndsWithAnErrorLine) {
    int steps = 0;
    host.StartRoutine([](int& n) -> Routine {
        ++n;
        co_await EndOfFrame{};
        throw std::runtime_error("boom");
    }(steps));
    t.Frames(3);
    EXPECT_EQ(steps, 1);
    ASSERT_EQ(t.log->Errors().size(), 1u);
    EXPECT_EQ(t.log->Errors()[0], "Routine on Host failed: boom");
    EXPECT_EQ(t.engine.scheduler().RoutineCount(), 0u);
}

// Turns each way a delay can end into one word in `out`. The exceptions are caught here, so the
// task itself completes normally in all three cases.
Task<> waitThenMark(int ms, CancellationToken token, std::vector<std::string>& out,
                    std::uint64_t* frameOut, Engine& engine) {
    try {
        co_await Delay(engine.scheduler(), ms, token);
        out.push_back("done");
        if (frameOut != nullptr) *frameOut = engine.FrameCount();
    } catch (const TaskCanceled&) {
        out.push_back("canceled");
    } catch (const std::invalid_argument&) {
        out.push_back("failed");
    }
}

TEST_F(SchedulerTest, DelaysResumeOnTheirFrameOrFailWhenCancelled) {
    t.backend.Virtual().SetFrameTime(1.0f / 64);
    struct Case {
        int ms;
        bool cancelBefore;
        bool cancelAfterFrames;
        std::string expected;
        std::uint64_t frame;  // frame of completion; 0: before the first frame
    };
    const Case cases[] = {
        {0, false, false, "done", 0},       // no wait at all
        {-5, false, false, "failed", 0},    // a negative delay fails
        {1000, false, false, "done", 64},   // exactly 64 frames of 1/64 s
        {30, false, false, "done", 2},      // 31.25 ms >= 30 ms
        {100, true, false, "canceled", 0},  // already cancelled: fails at once
        {1000, false, true, "canceled", 3},
    };
    for (const Case& c : cases) {
        // A fresh engine per case starts the frame count at zero.
        testing::TestEngine local;
        local.backend.Virtual().SetFrameTime(1.0f / 64);
        CancellationSource source;
        if (c.cancelBefore) source.Cancel();
        std::vector<std::string> out;
        std::uint64_t frame = 0;
        // The task runs up to its first real wait during this call, so a delay of 0 is done while
        // the frame count is still 0.
        Task<> task = waitThenMark(c.ms, source.Token(), out, &frame, local.engine);
        for (int f = 1; f <= 100; ++f) {
            if (c.cancelAfterFrames && f == 3) source.Cancel();
            local.engine.RunFrame();
        }
        ASSERT_EQ(out.size(), 1u) << "delay " << c.ms;
        EXPECT_EQ(out[0], c.expected) << "delay " << c.ms;
        if (c.expected == "done") {
            EXPECT_EQ(frame, c.frame) << "delay " << c.ms;
        }
        EXPECT_TRUE(task.IsCompleted());
    }
}

Task<int> answerLater(Engine& engine) {
    // At 60 frames a second, 50 ms is three frames.
    co_await Delay(engine.scheduler(), 50);
    co_return static_cast<int>(engine.FrameCount());
}

Task<> failLater(Scheduler& scheduler) {
    co_await Delay(scheduler, 20);
    throw std::runtime_error("late failure");
}

TEST_F(SchedulerTest, TasksAwaitTasksAndReceiveTheirResultOrFailure) {
    std::vector<std::string> out;
    Task<> outer = [](Engine& engine, std::vector<std::string>& o) -> Task<> {
        int frame = co_await answerLater(engine);
        o.push_back("answer at frame " + std::to_string(frame));
        try {
            // The exception is thrown two frames later inside the inner task and comes out of this
            // co_await, where the outer task can catch it.
            co_await failLater(engine.scheduler());
        } catch (const std::runtime_error& e) {
            o.push_back(e.what());
        }
    }(t.engine, out);
    t.Frames(10, 1.0f / 60);
    EXPECT_EQ(out, (std::vector<std::string>{"answer at frame 3", "late failure"}));
    EXPECT_TRUE(outer.IsCompleted());
    EXPECT_FALSE(outer.IsFaulted());
}

TEST(SchedulerTeardown, SuspendedWorkIsDestroyedWithTheEngine) {
    // Under the sanitizer build a leaked frame fails this test.
    auto alive = std::make_shared<int>(0);
    {
        testing::TestEngine t;
        auto& host = t.engine.scene().CreateObject("Host").AddComponent<Probe>();
        host.StartRoutine([](std::shared_ptr<int>) -> Routine {
            for (;;) co_await NextFrame{};
        }(alive));
        Scheduler& scheduler = t.engine.scheduler();
        // The closure is copied into the outer task's frame below, so its captured reference stays
        // usable while the inner task is suspended.
        auto inner = [&scheduler](std::shared_ptr<int>) -> Task<> {
            co_await Delay(scheduler, 100000);
        };
        [](auto makeInner, std::shared_ptr<int> keep) -> Task<> {
            co_await makeInner(keep);
        }(inner, alive);
        t.Frames(2);
        // One is the local and the others sit in suspended frames: the routine's, the outer task's
        // and the inner task's. The outer Task object was dropped at once, and its work still goes
        // on.
        EXPECT_EQ(alive.use_count(), 4);
    }
    EXPECT_EQ(alive.use_count(), 1);
}

}  // namespace
}  // namespace lanefall::platform
