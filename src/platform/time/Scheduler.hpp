#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/time/Coroutine.hpp"
#include "platform/time/Routine.hpp"
#include "platform/time/Task.hpp"

namespace lanefall::platform {

class Log;

// What a routine runs on (a component): named in the error line when the routine fails.
class RoutineHost {
  public:
    virtual std::string_view RoutineHostName() const = 0;

  protected:
    ~RoutineHost() = default;
};

// Resumes routines and tasks at their points of the frame. Owned by the engine; everything
// runs on the main thread. The waiting lists are reused, so steady waiting allocates nothing.
class Scheduler {
  public:
    explicit Scheduler(Log& log);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine's first step now. host may be null for engine-owned routines.
    RoutineHandle Start(Routine routine, RoutineHost* host);
    // Stops a routine: no further step. Unknown or finished handles are passed over.
    void Stop(RoutineHandle handle);
    void StopAllOf(const RoutineHost* host);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t RoutineCount() const { return live_; }
    std::size_t PendingDelayCount() const { return delays_.size(); }

    // Frame phases, called by the engine in this order.
    void BeginFrame(std::uint64_t frame, double time);
    void RunFixedStep();
    void RunFrameWaits();  // NextFrame and elapsed Seconds
    void RunTasks();       // elapsed or cancelled delays
    void RunEndOfFrame();

    // Destroys every suspended routine and task without resuming them.
    void Shutdown();

    // Called by the awaitables.
    void Park(Routine::Handle h, WaitKind kind, float seconds);
    void ParkDelay(std::coroutine_handle<> h, Delay& delay);

  private:
    struct Slot {
        Routine::Handle handle;
        RoutineHost* host = nullptr;
        std::uint32_t generation = 1;
        bool running = false;
        bool stopRequested = false;
        WaitKind wait = WaitKind::None;
        std::uint64_t parkedFrame = 0;
        double resumeAt = 0;
    };
    struct Waiting {
        std::uint32_t slot;
        std::uint32_t generation;
    };
    struct PendingDelay {
        std::coroutine_handle<> handle;
        Delay* delay;
        double resumeAt;
    };

    static RoutineHandle makeHandle(std::uint32_t slot, std::uint32_t generation);
    Slot* find(RoutineHandle handle);
    const Slot* find(RoutineHandle handle) const;
    void resume(std::uint32_t slot);
    void finish(std::uint32_t slot);
    // A wait list and the buffer it swaps with while it runs; each list keeps its own pair, so
    // both settle at their list's size and steady waiting allocates nothing.
    struct WaitList {
        std::vector<Waiting> waiting, running;
    };
    void runList(WaitList& list, WaitKind kind);
    bool eligible(const Slot& s, WaitKind listKind) const;
    WaitList& listFor(WaitKind kind);

    Log& log_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::size_t live_ = 0;
    WaitList frameWaits_, endOfFrame_, fixedStep_;
    std::vector<PendingDelay> delays_, delayScratch_;
    std::uint64_t frame_ = 0;
    double time_ = 0;
};

}  // namespace lanefall::platform
