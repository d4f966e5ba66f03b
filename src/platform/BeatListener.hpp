#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioClip.hpp"

namespace lanefall::platform {

// A sound's start and how strong it is (0 to 1, the strongest in the song being 1).
struct Onset {
    double time = 0;  // seconds
    float strength = 0;
};

// What listening to a song found.
struct FoundBeats {
    // Seconds from the song's start of each obstacle: the tracked beats (each moved onto a
    // sound close to it) and strong onsets between them, no two closer than the gap asked for,
    // none before the first sound.
    std::vector<double> times;
    // The tracked beats themselves, before any of that.
    std::vector<double> beats;
    double bpm = 0;         // from the tracked beats' intervals
    double firstSound = 0;  // seconds
    std::vector<Onset> onsets;  // sorted by time
    double tempoStrength = 0;   // 0 to 1; weak below 0.3
};

// Listens to the whole clip from its start. `progress` (0 to 1) is raised as it goes; a set
// `cancel` stops it early, with an empty result. The same sound gives the same beats.
FoundBeats ListenForBeats(const AudioClip& clip, double minGapSeconds,
                          std::atomic<float>* progress = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

// The beats as millisecond delays, each from the previous one, rounded beat by beat so the
// rounding never adds up.
std::vector<std::int32_t> BeatDelays(const std::vector<double>& times);

// ListenForBeats on a thread of its own, so the frames go on meanwhile.
class BeatListener {
  public:
    BeatListener(ClipRef clip, double minGapSeconds);
    // Cancels and waits for the thread.
    ~BeatListener();
    BeatListener(const BeatListener&) = delete;
    BeatListener& operator=(const BeatListener&) = delete;

    float Progress() const { return progress_.load(); }
    bool Done() const { return done_.load(); }
    void Cancel() { cancel_.store(true); }
    bool Cancelled() const { return cancel_.load(); }
    // Blocks until the thread ends.
    void Wait();
    // Valid once Done(); empty times when cancelled or nothing was heard.
    const FoundBeats& Result() const { return result_; }

  private:
    ClipRef clip_;
    std::atomic<float> progress_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    FoundBeats result_;
    std::thread thread_;
};

}  // namespace lanefall::platform
