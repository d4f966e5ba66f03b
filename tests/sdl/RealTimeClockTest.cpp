#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/sdl/RealTimeClock.hpp"

namespace lanefall::platform {
namespace {

using namespace std::chrono_literals;
using Time = RealTimeClock::Time;

// A pretend steady clock: every sleep wakes late, every frame's work takes its time, and a
// present may wait for the next refresh of a pretend display.
struct Machine {
    Time now{};
    std::chrono::microseconds lateWake = 400us;
    std::chrono::microseconds refresh{0};  // 0: presents do not wait

    RealTimeClock Clock() {
        return RealTimeClock([this] { return now; },
                             [this](Time t) {
                                 if (t > now) now = t + lateWake;
                             });
    }
    void Work(std::chrono::microseconds spent) {
        now += spent;
        if (refresh.count() > 0) {  // the present waits for the next vblank
            auto since = now.time_since_epoch() % refresh;
            if (since.count() != 0) now += refresh - since;
        }
    }
};

struct Frames {
    std::vector<double> times;
    double Total(std::size_t from, std::size_t to) const {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += times[i];
        return sum;
    }
};

Frames run(Machine& m, RealTimeClock& clock, int count, std::chrono::microseconds work,
           int stallAt = -1) {
    Frames f;
    for (int i = 0; i < count; ++i) {
        f.times.push_back(clock.NextFrameTime(60));
        m.Work(i == stallAt ? 200ms : work);
    }
    return f;
}

// Sleeps that wake late must not make the game run slow: frames keep their 60 per second
// and every frame time is the time that really passed.
TEST(RealTimeClock, FramesKeepTheirRateWhateverTheWakeUps) {
    struct Case {
        const char* what;
        std::chrono::microseconds lateWake, work, refresh;
        int displayRate;
    };
    const Case cases[] = {
        {"sleeping", 400us, 5000us, 0us, 0},
        {"sleeping, heavy frames", 1500us, 15000us, 0us, 0},
        {"a display at 60 Hz paces the presents", 400us, 5000us, 16667us, 60},
        {"a display that claims to wait and does not", 400us, 5000us, 0us, 60},
    };
    for (const Case& c : cases) {
        Machine m;
        m.lateWake = c.lateWake;
        m.refresh = c.refresh;
        RealTimeClock clock = m.Clock();
        clock.SetDisplayPacing(c.displayRate);
        Time start = m.now;
        Frames f = run(m, clock, 601, c.work);
        // 600 frames after the first take 10 s, to within a frame.
        EXPECT_NEAR(f.Total(1, 601), 10.0, 1.0 / 60) << c.what;
        EXPECT_NEAR(std::chrono::duration<double>(m.now - start).count(), 10.0, 2.0 / 60) << c.what;
        for (std::size_t i = 2; i < f.times.size(); ++i)
            ASSERT_NEAR(f.times[i], 1.0 / 60, 0.25 / 60) << c.what << ", frame " << i;
    }
}

// After a stall the frame that waited reports it, and the frames after it come at the normal
// rate: none is skipped to catch a schedule up.
TEST(RealTimeClock, AStallIsOneLongFrame) {
    Machine m;
    RealTimeClock clock = m.Clock();
    Frames f = run(m, clock, 200, 5000us, 100);
    EXPECT_NEAR(f.times[101], 0.2, 0.002);
    for (std::size_t i = 102; i < f.times.size(); ++i)
        ASSERT_NEAR(f.times[i], 1.0 / 60, 0.1 / 60) << "frame " << i;
}

}  // namespace
}  // namespace lanefall::platform
