#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "platform/time/Coroutine.hpp"
#include "platform/time/FramePool.hpp"

namespace lanefall::platform {

class Scheduler;

// What a suspended routine waits for.
enum class WaitKind : std::uint8_t { None, NextFrame, EndOfFrame, FixedStep, Seconds };

// Identifies one started routine; stays valid (and harmless) after the routine ended.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

// A stepped routine hosted by a component. It does nothing until started with
// Component::StartRoutine, which runs its first step at once.
class Routine {
  public:
    // Frames come from the frame pool: routines start and end every frame (each tween is one).
    struct promise_type : FramePooled {
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { failure = std::current_exception(); }

        Scheduler* scheduler = nullptr;
        std::uint32_t slot = 0;
        std::exception_ptr failure;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

  private:
    explicit Routine(Handle h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
void ParkRoutine(Routine::Handle h, WaitKind kind, float seconds);
}

// Awaitables of a routine. They hold no per-wait state, so one object may be shared by
// every step of every routine.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::ParkRoutine(h, WaitKind::NextFrame, 0); }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::ParkRoutine(h, WaitKind::EndOfFrame, 0); }
    void await_resume() const noexcept {}
};

struct FixedStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::ParkRoutine(h, WaitKind::FixedStep, 0); }
    void await_resume() const noexcept {}
};

// Waits this many seconds of frame time, counted from the moment of the wait.
struct Seconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::ParkRoutine(h, WaitKind::Seconds, seconds);
    }
    void await_resume() const noexcept {}
};

}  // namespace lanefall::platform
