#pragma once

// The listener's stages, in the order ListenForBeats runs them: what the sound does hop by hop,
// the tempo it keeps as it goes, the beats on that tempo, and the obstacles on what is heard.
// Each stage checks `cancel` in its loops and gives up with an empty result when it is set.

#include <atomic>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.hpp"
#include "platform/listen/BeatListener.hpp"

namespace lanefall::platform::listening {

// The sound, hop by hop (about 12 ms a hop whatever the rate).
struct Detection {
    // How much new sound starts in each hop: the rise of the log spectrum over the whole band
    // and, lightly, the bass, less its local mean, in units of its own spread.
    std::vector<double> strength;
    // The same of the bass alone: where kicks and bass notes start.
    std::vector<double> bass;
    // Where notes start rather than throb: the same, but each bin's rise is taken against the
    // loudest of it and its neighbours over the last few hops. What the onsets are read from.
    std::vector<double> attack;
    double hopsPerSecond = 0;
    // The time of hop 0's strength (the middle of its spectrum's window).
    double startSeconds = 0;
    // The start of the first block louder than the silence threshold; negative when none is.
    double firstSound = -1;
    // Sorted by time: the detector's, and the attack's own peaks where it heard none near.
    std::vector<Onset> onsets;
    double Seconds(double hop) const { return startSeconds + hop / hopsPerSecond; }
};

// Reads the clip through. Empty (no strength) when cancelled, when the clip's format is out of
// bounds or when the onset detector is not available.
// Why no onsets can be heard on this machine (aubio missing), empty when they can.
std::string ListeningProblem();
std::string ListeningProblem(const char* library);

Detection Detect(const AudioClip& clip, std::atomic<float>* progress,
                 const std::atomic<bool>* cancel);

// Each onset moved back to where the attack's climb to its peak starts, sorted again.
// Detect does it last.
void MoveOnsetsToRiseStarts(Detection& heard);

// The beat period, hop by hop, as the music keeps it: local periods along the song, chosen so
// that drifts and steps are followed while a half or double period is not jumped to.
struct Tempo {
    std::vector<double> period;  // hops per beat, one a hop; empty when no pulse is heard
    double strength = 0;         // 0 to 1
};

Tempo FollowTempo(const std::vector<double>& strength, double hopsPerSecond,
                  const std::atomic<bool>* cancel);

// The beats, in hops, along the period: each where the strength and an even pace agree best.
std::vector<double> PlaceBeats(const std::vector<double>& strength,
                               const std::vector<double>& period, const std::atomic<bool>* cancel);

// The beats at the level a listener taps: a pulse dividing in threes whose bar is four beats
// at three quarters its rate is placed again at that rate (a syncopated groove's dotted
// eighths); a fast pulse whose every other beat is weak, or bass-less and quieter (not a
// backbeat), keeps its strong half (two in three weak: every third), and so does a middling
// one strong and weak by turns over weaker halves (a slow arpeggio's eighths); a slow one
// whose off-beats are as strong as its beats is placed again at the double rate; one between
// whose beats at three halves the rate are as strong as its own is placed again at that rate.
std::vector<double> SettleOctave(const std::vector<double>& strength,
                                 const std::vector<double>& bass, std::vector<double> period,
                                 double hopsPerSecond, std::vector<double> beats,
                                 const std::atomic<bool>* cancel);

// The beats moved, stretch by stretch, onto where the bass starts when it starts clearly more
// strongly a little off them.
std::vector<double> LandOnBass(const std::vector<double>& bass, double hopsPerSecond,
                               std::vector<double> beats);

// The beats in seconds, each on the top of its strength's peak between the hops; none before
// the first sound or after the last sound that starts.
std::vector<double> BeatSeconds(const Detection& heard, const std::vector<double>& hops);

// Beats per minute over the beats: every gap counts as the whole number of beats it spans.
double TempoOf(const std::vector<double>& beats);

// Obstacle times: the beats moved onto a close onset (a beat with none near gives none), then
// the strong onsets where they leave the gap free; none before the first sound, no two closer
// than `minGap`.
std::vector<double> ObstacleTimes(const std::vector<double>& beats,
                                  const std::vector<Onset>& onsets, double firstSound,
                                  double minGap);

inline bool Stopped(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

}  // namespace lanefall::platform::listening
