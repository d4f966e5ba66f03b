#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "midi/MidiFile.hpp"

namespace lanefall::midi {

// Where a song's beats are read from: one track (by index in the file) or one channel (0-15,
// over every track).
struct BeatSource {
    enum class Kind { Track, Channel };
    Kind kind = Kind::Track;
    int index = 0;

    static BeatSource OfTrack(int track) { return {Kind::Track, track}; }
    static BeatSource OfChannel(int channel) { return {Kind::Channel, channel}; }
};

// The name our songs give their beat track.
constexpr std::string_view kBeatTrackName = "Beat";

// Index of the first track with this name, or -1.
int FindTrack(const File& file, std::string_view name);

// Seconds from the song's start of every beat: the note-ons of the source, one beat per tick at
// which any note starts (a chord is one beat). Throws MidiError for a source that is not in the
// file or holds no note.
std::vector<double> BeatTimes(const File& file, BeatSource source);

// The beats as delays in whole milliseconds, each from the previous beat (the first from the
// start). Every beat is rounded on its own, so rounding never adds up along the song. Throws
// MidiError as BeatTimes does, and when two beats lie further apart than a delay file allows.
std::vector<std::int32_t> BeatDelays(const File& file, BeatSource source);

}  // namespace lanefall::midi
