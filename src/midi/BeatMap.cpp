/*
 * Turns the notes of one track or one channel of a MIDI file into beat times, and those into the
 * gaps a delay file stores. BeatDelays builds on BeatTimes, which gathers ticks, sorts them and
 * converts them through the tempo map. A source without notes is an error, not an empty map.
 */
#include "midi/BeatMap.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "midi/DelayFile.hpp"
#include "midi/TempoMap.hpp"

namespace lanefall::midi {

// Takes the first track whose name matches exactly; -1 means none, which BeatTimes would reject as
// an index.
int FindTrack(const File& file, std::string_view name) {
    for (std::size_t i = 0; i < file.tracks.size(); ++i)
        if (file.tracks[i].Name() == name) return static_cast<int>(i);
    return -1;
}

// Indexes count from 0 here, while the messages count from 1.
std::vector<double> BeatTimes(const File& file, BeatSource source) {
    std::vector<std::uint32_t> ticks;
    // A negative channel accepts notes on any channel.
    auto collect = [&ticks](const Track& track, int channel) {
        for (const Event& e : track.events)
            if (e.IsNoteOn() && (channel < 0 || e.Channel() == channel)) ticks.push_back(e.tick);
    };
    if (source.kind == BeatSource::Kind::Track) {
        if (source.index < 0 || static_cast<std::size_t>(source.index) >= file.tracks.size())
            throw MidiError("there is no track " + std::to_string(source.index + 1) +
                            ": the file holds " + std::to_string(file.tracks.size()));
        collect(file.tracks[static_cast<std::size_t>(source.index)], -1);
        if (ticks.empty())
            throw MidiError("track " + std::to_string(source.index + 1) + " holds no note");
    } else {
        if (source.index < 0 || source.index > 15)
            throw MidiError("channel " + std::to_string(source.index + 1) +
                            " does not exist: channels are 1 to 16");
        for (const Track& track : file.tracks) collect(track, source.index);
        if (ticks.empty())
            throw MidiError("channel " + std::to_string(source.index + 1) + " holds no note");
    }
    // Channel notes come from several tracks in turn, and unique only drops neighbours. Notes on
    // the same tick, such as a chord, become one beat.
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    TempoMap tempo(file);
    std::vector<double> times;
    times.reserve(ticks.size());
    for (std::uint32_t t : ticks) times.push_back(tempo.Seconds(t));
    return times;
}

std::vector<std::int32_t> BeatDelays(const File& file, BeatSource source) {
    std::vector<double> times = BeatTimes(file, source);
    std::vector<std::int32_t> delays;
    delays.reserve(times.size());
    long long previous = 0;
    for (double t : times) {
        // Rounds the absolute time, not the gap, so errors do not add up: beats at 333.4, 666.8
        // and 1000.2 ms give 333, 334 and 333, which sum to 1000. The first delay counts from the
        // start of the file.
        long long ms = std::llround(t * 1000.0);
        long long delay = ms - previous;
        if (delay > kMaxDelayMs)
            throw MidiError("two beats lie " + std::to_string(delay) +
                            " ms apart, more than a delay file allows (" +
                            std::to_string(kMaxDelayMs) + " ms)");
        delays.push_back(static_cast<std::int32_t>(delay));
        previous = ms;
    }
    return delays;
}

}  // namespace lanefall::midi
