#pragma once

#include <memory>

#include "platform/time/FramePool.hpp"

namespace lanefall::platform {

namespace detail {
struct CancellationState {
    bool cancelled = false;
    bool released = false;
};
}  // namespace detail

// A read-only view of a source: waits bound to it end when the source is cancelled.
class CancellationToken {
  public:
    CancellationToken() = default;  // never cancelled
    bool IsCancellationRequested() const { return state_ && state_->cancelled; }
    bool CanBeCanceled() const { return state_ != nullptr; }

  private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<const detail::CancellationState> s)
        : state_(std::move(s)) {}
    std::shared_ptr<const detail::CancellationState> state_;
};

// Copies share one source. Releasing a source ends its life: a later Cancel is passed over
// (a token of a released source is simply never cancelled), so callers may cancel and release
// in any order and any number of times without failing.
class CancellationSource {
  public:
    // Each play of a sound makes one: the state comes from the frame pool.
    CancellationSource()
        : state_(std::allocate_shared<detail::CancellationState>(
              FramePoolAllocator<detail::CancellationState>{})) {}

    // Returns false when the source was already released and so could not be cancelled.
    bool Cancel() {
        if (state_->released) return false;
        state_->cancelled = true;
        return true;
    }
    void Release() { state_->released = true; }

    bool IsCancellationRequested() const { return state_->cancelled; }
    bool IsReleased() const { return state_->released; }
    CancellationToken Token() const { return CancellationToken(state_); }

    friend bool operator==(const CancellationSource& a, const CancellationSource& b) {
        return a.state_ == b.state_;
    }

  private:
    std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace lanefall::platform
