#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.hpp"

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
    // The tracked beats themselves, from the first sound to the last, before any of that.
    std::vector<double> beats;
    double bpm = 0;         // from the tracked beats' intervals
    double firstSound = 0;  // seconds
    // Every onset heard, sorted by time.
    std::vector<Onset> onsets;
    // How sure the tempo is, 0 to 1: below 0.3 the beats are a guess worth checking.
    double tempoStrength = 0;
    // The first beat of each bar, when the accents show one.
    std::vector<double> downbeats;
};

// Listens to the whole clip from its start. `progress` (0 to 1) is raised as it goes; a set
// `cancel` stops it early (within a few milliseconds), with an empty result. The same sound
// gives the same beats. A clip outside the rates and channels above gives nothing.
FoundBeats ListenForBeats(const AudioClip& clip, double minGapSeconds,
                          std::atomic<float>* progress = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

// Why this machine cannot listen for beats, empty when it can. The listener loads aubio at its
// first use (its hundred libraries would slow every start), and it may not be installed: that
// is no song without a beat. The second form tries a library of that name (for tests).
std::string BeatListeningProblem();
std::string BeatListeningProblem(const char* library);

// The beats as millisecond delays, each from the previous one, rounded beat by beat so the
// rounding never adds up.
std::vector<std::int32_t> BeatDelays(const std::vector<double>& times);

// ListenForBeats on a thread of its own, so the frames go on meanwhile.
class BeatListener {
  public:
    BeatListener(ClipRef clip, double minGapSeconds);
    // Cancels without waiting: the thread is left to finish on its own, holding what it
    // needs, so that leaving a menu never waits on it.
    ~BeatListener();
    BeatListener(const BeatListener&) = delete;
    BeatListener& operator=(const BeatListener&) = delete;

    float Progress() const { return state_->progress.load(); }
    bool Done() const { return state_->done.load(); }
    void Cancel() { state_->cancel.store(true); }
    bool Cancelled() const { return state_->cancel.load(); }
    // Blocks until the thread ends (tests and tools; the game polls Done()).
    void Wait();
    // Valid once Done(); empty times when cancelled or nothing was heard.
    const FoundBeats& Result() const { return state_->result; }

  private:
    // Shared with the thread, which may outlive this object.
    struct State {
        ClipRef clip;
        std::atomic<float> progress{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        FoundBeats result;
        std::mutex lock;
        std::condition_variable finished;
    };
    std::shared_ptr<State> state_;
};

}  // namespace lanefall::platform
