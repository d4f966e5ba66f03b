#include "platform/time/SongClock.hpp"

#include <algorithm>
#include <cmath>

namespace lanefall::platform {

void SongClock::Follow(double start, float pitch, double length) {
    following_ = true;
    start_ = start;
    pitch_ = pitch > 0 ? pitch : 1.0f;
    length_ = length;
    wall_ = 0;
    first_.reset();
    moving_ = false;
    lastRaw_ = 0;
    loops_ = 0;
    next_ = 0;
    count_ = 0;
    lead_ = 0;
    recentCount_ = 0;
    recentNext_ = 0;
}

float SongClock::Hold(float wallDelta, float maximum) {
    const double wall =
        std::clamp(static_cast<double>(wallDelta), 0.0, static_cast<double>(maximum));
    wall_ += wall;
    start_ += wall;
    for (Sample& s : samples_) s.offset += wall;
    return static_cast<float>(wall);
}

float SongClock::Step(float wallDelta, double gameTime, std::optional<double> heard,
                      float maximum) {
    const double wall = std::max(0.0, static_cast<double>(wallDelta));
    wall_ += wall;
    // The usual frame, before this one counts: a stall does not make itself usual.
    double usual = wall;
    if (recentCount_ > 0) {
        std::array<double, kRecentFrames> sorted{};
        std::copy_n(recent_.begin(), recentCount_, sorted.begin());
        std::nth_element(sorted.begin(), sorted.begin() + recentCount_ / 2,
                         sorted.begin() + recentCount_);
        usual = sorted[recentCount_ / 2];
    }
    recent_[recentNext_] = wall;
    recentNext_ = (recentNext_ + 1) % kRecentFrames;
    recentCount_ = std::min(recentCount_ + 1, kRecentFrames);
    if (heard && std::isfinite(*heard)) {
        double raw = *heard;
        // A looping song starts over: count the passes so the position keeps growing.
        if (length_ > 0 && raw < lastRaw_ - length_ / 2) loops_ += length_;
        lastRaw_ = raw;
        double position = (raw + loops_) / static_cast<double>(pitch_);
        // Until the reading first moves the song has not started sounding: a device reports
        // the start position for a period or two after the play.
        if (!moving_) {
            if (!first_) first_ = position;
            moving_ = position != *first_;
        }
        if (moving_) {
            samples_[next_] = {wall_, wall_ - position};
            next_ = (next_ + 1) % kSamples;
            count_ = std::min(count_ + 1, kSamples);
        }
    }

    double step = wall;
    lead_ = 0;
    if (count_ > 0) {
        // The middle of the window's readings: a device that counts its position once per
        // mixer period is right on average over the period, early just after a step and late
        // just before the next; one that reports its latency as it stands is right at each.
        std::size_t recent = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const Sample& s = samples_[(next_ + kSamples - 1 - i) % kSamples];
            if (recent > 0 && wall_ - s.wall > kWindow) break;
            window_[recent++] = s.offset;
        }
        std::nth_element(window_.begin(), window_.begin() + recent / 2, window_.begin() + recent);
        double started = window_[recent / 2];
        // The last two readings agree with each other and not with the rest: the song itself
        // jumped (a stream that starved and went on), and only they tell where it is now.
        const double newest = samples_[(next_ + kSamples - 1) % kSamples].offset;
        const double before = samples_[(next_ + kSamples - 2) % kSamples].offset;
        if (recent > 2 && std::abs(newest - started) > kJumped &&
            std::abs(before - started) > kJumped && std::abs(newest - before) < kJumped / 2) {
            count_ = 2;
            started = std::min(newest, before) + std::abs(newest - before) / 2;
        }
        const double target = start_ + (wall_ - started);
        lead_ = target - (gameTime + wall);
        // Far behind the music (a stall, a frame lost to the system): catching up over frames
        // would judge presses on the heard beat against obstacles still far from their
        // targets, so game time goes to the music at once.
        if (lead_ > kJumpFrames * usual)
            return static_cast<float>(std::min(wall + lead_, kLongestJump));
        // A tenth of the error per frame is too slow to see; a larger error closes within a
        // few frames. Ahead of the music, game time slows to no less than half speed, so that
        // nothing on screen stops.
        const double gain = std::abs(lead_) <= 0.010 ? 0.1 : 0.35;
        step = std::max(wall + gain * lead_, kSlowest * wall);
        return static_cast<float>(std::clamp(step, 0.0, kLongestJump));
    }
    return static_cast<float>(std::clamp(step, 0.0, static_cast<double>(maximum)));
}

}  // namespace lanefall::platform
