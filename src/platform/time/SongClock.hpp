#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace lanefall::platform {

// Game time that follows a song as it is heard. A device reports the playing position in
// steps (once per mixer period); the clock keeps a steady estimate of the heard position
// against the wall clock (the median of the last second's readings of when the song started:
// a stale reading does not move it) and hands out frame
// times that steer game time toward it: gently while close, at once after a stall, never
// backwards and, ahead of the music, never slower than half speed.
class SongClock {
  public:
    // Follows a song whose position 0 falls at game time `start`. Positions are seconds into
    // the song as it plays at `pitch`; a looping song's positions wrap at `length` seconds.
    void Follow(double start, float pitch, double length);
    void Stop() { following_ = false; }
    bool Following() const { return following_; }

    // The frame time of a frame that took `wallDelta` seconds of wall time, when game time
    // was `gameTime` before it and the song is heard `heard` seconds in (none: unreadable this
    // frame, the wall clock carries on). At most `maximum` until the song is heard; then, more
    // than two usual frames behind the music, game time goes to where it is in one step.
    float Step(float wallDelta, double gameTime, std::optional<double> heard, float maximum);

    // A frame with the device paused: game time runs on with the wall clock and the song's
    // start moves that much later, so that on resuming the song goes on from where it stood.
    float Hold(float wallDelta, float maximum);

    // Seconds of game time the music is ahead of the game after the last step (the error
    // the clock is closing); 0 before the song is heard to move.
    double Lead() const { return lead_; }
    // Game time at which the song's position is 0.
    double Start() const { return start_; }

  private:
    // How far back readings count for the estimate: long enough to see several mixer periods
    // at every frame rate, short enough to follow a device whose clock runs fast or slow.
    static constexpr double kWindow = 1.0;
    // Readings this far from the window's middle are a jump of the song, not of a mixer period.
    static constexpr double kJumped = 0.05;
    static constexpr std::size_t kSamples = 256;
    // The usual frame is the median of this many recent ones.
    static constexpr std::size_t kRecentFrames = 15;
    // Behind the music by more than this many usual frames, game time jumps to it in one
    // frame of at most kLongestJump (longer gaps take several such frames).
    static constexpr double kJumpFrames = 2.0;
    static constexpr double kLongestJump = 1.0;
    // The slowest game time runs while the music catches up with it, as a share of wall time.
    static constexpr double kSlowest = 0.5;

    struct Sample {
        double wall = 0;
        double offset = 0;  // wall time minus game-time position: when the song started
    };

    bool following_ = false;
    double start_ = 0;
    float pitch_ = 1;
    double length_ = 0;
    double wall_ = 0;
    std::optional<double> first_;  // the first reading, until the song is heard to move
    bool moving_ = false;
    double lastRaw_ = 0;
    double loops_ = 0;
    std::array<Sample, kSamples> samples_{};
    std::array<double, kSamples> window_{};  // scratch for the median
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    double lead_ = 0;
    std::array<double, kRecentFrames> recent_{};
    std::size_t recentCount_ = 0;
    std::size_t recentNext_ = 0;
};

}  // namespace lanefall::platform
