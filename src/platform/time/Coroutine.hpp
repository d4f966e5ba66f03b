/*
 * Gives the scheduler its coroutine vocabulary under the std names. In the fallback, a handle is a
 * bare frame pointer and its operations are compiler built-ins on that address; the typed handle
 * adds only the step between frame and promise. Handles own nothing: copies share one frame, and
 * one of them has to destroy it exactly once.
 */
#pragma once

// <coroutine>, or where the standard library lacks it (the web build's libc++ 13) the few
// pieces the scheduler uses, over the compiler's own coroutine built-ins.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <cstddef>
#include <functional>
#include <memory>

namespace std {

template <typename R, typename... Args>
struct coroutine_traits {};
// The constraint leaves coroutine_traits empty for a return type without a promise_type, rather
// than failing inside this specialization.
template <typename R, typename... Args>
    requires requires { typename R::promise_type; }
struct coroutine_traits<R, Args...> {
    using promise_type = typename R::promise_type;
};

template <typename Promise = void>
struct coroutine_handle;

template <>
struct coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(nullptr_t) noexcept {}
    static coroutine_handle from_address(void* address) noexcept {
        coroutine_handle h;
        h.frame_ = address;
        return h;
    }
    void* address() const noexcept { return frame_; }
    explicit operator bool() const noexcept { return frame_ != nullptr; }
    // Neither this nor the calls below check for null. The coroutine must be suspended, and one
    // that is done may be destroyed but not resumed.
    bool done() const { return __builtin_coro_done(frame_); }
    void operator()() const { resume(); }
    void resume() const { __builtin_coro_resume(frame_); }
    void destroy() const { __builtin_coro_destroy(frame_); }

  protected:
    void* frame_ = nullptr;
};

template <typename Promise>
struct coroutine_handle : coroutine_handle<> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(nullptr_t) noexcept {}
    static coroutine_handle from_address(void* address) noexcept {
        coroutine_handle h;
        h.frame_ = address;
        return h;
    }
    static coroutine_handle from_promise(Promise& promise) noexcept {
        coroutine_handle h;
        // The last argument picks the direction: true goes from promise to frame, false, as in
        // promise(), from frame to promise. The alignment must match in both, since it affects the
        // distance between the two.
        h.frame_ = __builtin_coro_promise(std::addressof(promise), alignof(Promise), true);
        return h;
    }
    Promise& promise() const {
        return *static_cast<Promise*>(__builtin_coro_promise(frame_, alignof(Promise), false));
    }
};

// Typed handles convert to their untyped base here, so handles of different promise types compare
// by frame address.
inline bool operator==(coroutine_handle<> a, coroutine_handle<> b) noexcept {
    return a.address() == b.address();
}

struct noop_coroutine_promise {};
template <>
struct coroutine_handle<noop_coroutine_promise> : coroutine_handle<> {
    static coroutine_handle from_address(void* address) noexcept {
        coroutine_handle h;
        h.frame_ = address;
        return h;
    }
};
using noop_coroutine_handle = coroutine_handle<noop_coroutine_promise>;
// Resuming or destroying this handle does nothing, which suits an await_suspend that must return a
// handle but has nothing to continue.
inline noop_coroutine_handle noop_coroutine() noexcept {
    return noop_coroutine_handle::from_address(__builtin_coro_noop());
}

struct suspend_always {
    constexpr bool await_ready() const noexcept { return false; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};
struct suspend_never {
    constexpr bool await_ready() const noexcept { return true; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

template <typename Promise>
struct hash<coroutine_handle<Promise>> {
    // Hashes the same address that operator== compares, so equal handles hash alike.
    size_t operator()(const coroutine_handle<Promise>& h) const noexcept {
        return hash<void*>()(h.address());
    }
};

}  // namespace std
#endif
