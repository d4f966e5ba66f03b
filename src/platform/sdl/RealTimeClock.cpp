#include "platform/sdl/RealTimeClock.hpp"

#include <thread>

namespace lanefall::platform {

float RealTimeClock::NextFrameTime(int targetFrameRate) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::duration<double> frame(1.0 / (targetFrameRate > 0 ? targetFrameRate : 60));
    Clock::time_point now = Clock::now();
    if (!last_) {
        last_ = now;
        return static_cast<float>(frame.count());
    }
    auto due = *last_ + std::chrono::duration_cast<Clock::duration>(frame);
    if (now < due) {
        std::this_thread::sleep_until(due);
        now = Clock::now();
    }
    std::chrono::duration<double> elapsed = now - *last_;
    last_ = now;
    return static_cast<float>(elapsed.count());
}

}  // namespace lanefall::platform
