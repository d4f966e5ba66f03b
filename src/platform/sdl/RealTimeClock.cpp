#include "platform/sdl/RealTimeClock.hpp"

#include <cstdlib>
#include <thread>

namespace lanefall::platform {

RealTimeClock::RealTimeClock()
    : RealTimeClock([] { return std::chrono::steady_clock::now(); },
                    [](Time t) { std::this_thread::sleep_until(t); }) {}

RealTimeClock::RealTimeClock(std::function<Time()> now, std::function<void(Time)> sleepUntil)
    : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

float RealTimeClock::NextFrameTime(int targetFrameRate) {
    const int rate = targetFrameRate > 0 ? targetFrameRate : 60;
    const auto frame =
        std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(1.0 / rate));
    Time now = now_();
    if (!last_) {
        last_ = now;
        due_ += frame;
        return static_cast<float>(std::chrono::duration<double>(frame).count());
    }
    // Paced by the display, a frame may start up to a quarter period early: the present
    // waits for the refresh, and the two schedules never fight.
    const bool display = displayRate_ > 0 && std::abs(displayRate_ - rate) <= 1;
    Time wake = display ? due_ - frame / 4 : due_;
    if (now < wake) {
        sleepUntil_(wake);
        now = now_();
    }
    std::chrono::duration<double> elapsed = now - *last_;
    last_ = now;
    due_ += frame;
    // More than a frame behind (a stall, a slow frame): the schedule starts again from now
    // rather than running frames back to back to catch up.
    if (due_ <= now) due_ = now + frame;
    return static_cast<float>(elapsed.count());
}

}  // namespace lanefall::platform
