#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/time/Cancellation.hpp"
#include "platform/time/Coroutine.hpp"
#include "platform/time/FramePool.hpp"

namespace lanefall::platform {

class Scheduler;

// Thrown out of a wait whose cancellation source was cancelled.
class TaskCanceled : public std::runtime_error {
  public:
    TaskCanceled() : std::runtime_error("A task was canceled.") {}
};

namespace detail {

struct TaskStateBase {
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
};

template <typename T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

// Marks the promise types of tasks, so that only tasks can await tasks.
struct TaskPromiseTag {};

// Frames and states come from the frame pool: fades and waits start tasks every few frames.
template <typename T>
struct TaskPromiseCommon : TaskPromiseTag, FramePooled {
    std::shared_ptr<TaskState<T>> state =
        std::allocate_shared<TaskState<T>>(FramePoolAllocator<TaskState<T>>{});

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->error = std::current_exception(); }

    ~TaskPromiseCommon() {
        // Destroyed while suspended (engine shut down): the task awaiting this one can never
        // resume, so it goes too.
        if (!state->done && state->continuation) {
            std::exchange(state->continuation, {}).destroy();
        }
    }
};

template <typename T>
struct TaskPromiseBase : TaskPromiseCommon<T> {
    template <typename U>
    void return_value(U&& v) {
        this->state->value.emplace(std::forward<U>(v));
    }
};
template <>
struct TaskPromiseBase<void> : TaskPromiseCommon<void> {
    void return_void() noexcept {}
};

}  // namespace detail

// Asynchronous work on the main thread. Starts at once, runs to its first wait, and is resumed
// by the scheduler; a task that nobody awaits still runs to its end. A failure (a cancelled
// wait among others) ends the task and is handed to whoever awaits it.
template <typename T = void>
class Task {
  public:
    struct promise_type;
    using State = detail::TaskState<T>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) const noexcept {
            std::shared_ptr<State> state = h.promise().state;
            state->done = true;
            std::coroutine_handle<> next = std::exchange(state->continuation, {});
            h.destroy();
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    struct promise_type : detail::TaskPromiseBase<T> {
        Task get_return_object() { return Task(this->state); }
        FinalAwaiter final_suspend() noexcept { return {}; }
    };

    Task() = default;
    bool IsCompleted() const { return !state_ || state_->done; }
    bool IsFaulted() const { return state_ && state_->done && state_->error; }

    bool await_ready() const noexcept { return IsCompleted(); }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        static_assert(std::is_base_of_v<detail::TaskPromiseTag, P>, "only a Task may await a Task");
        state_->continuation = h;
    }
    T await_resume() {
        if (!state_) {
            if constexpr (std::is_void_v<T>)
                return;
            else
                throw std::logic_error("awaited an empty task");
        }
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

  private:
    explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// Waits a number of milliseconds of frame time, resumed by the scheduler on the main thread.
// Ends the task through its failure path when the token is cancelled (before or during the
// wait) or when the delay is negative. A delay of 0 does not wait.
struct Delay {
    Delay(Scheduler& on, int milliseconds, CancellationToken cancel = {})
        : ms(milliseconds), token(std::move(cancel)), scheduler(&on) {}

    bool await_ready() const noexcept { return ms <= 0 || token.IsCancellationRequested(); }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        static_assert(std::is_base_of_v<detail::TaskPromiseTag, P>,
                      "Delay is awaited by tasks; routines use Seconds");
        park(h);
    }
    void await_resume() const {
        if (ms < 0) throw std::invalid_argument("Delay of a negative number of milliseconds");
        if (canceled || token.IsCancellationRequested()) throw TaskCanceled();
    }

    int ms;
    CancellationToken token;
    bool canceled = false;  // set by the scheduler when it resumes a cancelled wait

  private:
    void park(std::coroutine_handle<> h);
    Scheduler* scheduler;
};

}  // namespace lanefall::platform
