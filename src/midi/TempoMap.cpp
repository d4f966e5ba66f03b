/*
 * Turns MIDI ticks into seconds. The constructor reduces a file's tempo events to a list of
 * points, each with its tick, its time and the tick length from there on, so a lookup takes one
 * binary search and one multiplication. SMPTE files skip the list and use a single fixed tick
 * length.
 */
#include "midi/TempoMap.hpp"

#include <algorithm>

namespace lanefall::midi {

TempoMap::TempoMap(const File& file) {
    if (file.division < 0) {
        // The shift keeps the sign: a high byte of -25 gives 25 frames per second, and with 40
        // ticks per frame a tick lasts 1/1000 s.
        int fps = -(file.division >> 8);
        double frames = fps == 29 ? 29.97 : fps;
        smpteSecondsPerTick_ = 1.0 / (frames * (file.division & 0xFF));
        return;
    }
    struct Tempo {
        std::uint32_t tick;
        std::uint32_t micros;
    };
    std::vector<Tempo> tempos;
    // Format 1 keeps tempo in the first track, but files in the wild put it anywhere.
    for (const Track& track : file.tracks)
        for (const Event& e : track.events)
            if (e.IsMeta(meta::Tempo) && e.bytes.size() == 3) {
                std::uint32_t micros = static_cast<std::uint32_t>(e.bytes[0]) << 16 |
                                       static_cast<std::uint32_t>(e.bytes[1]) << 8 | e.bytes[2];
                if (micros == 0) throw MidiError("a tempo of 0 at tick " + std::to_string(e.tick));
                tempos.push_back({e.tick, micros});
            }
    // Times are summed forward below, so ticks must not fall; stability keeps events of one tick
    // in the order read.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    const double ppq = file.division;
    // This entry at tick 0 guarantees that Seconds finds a point at or before whatever tick it is
    // given.
    changes_.push_back({0, 0.0, 0.5 / ppq});
    for (const Tempo& t : tempos) {
        if (t.tick == 0) firstTempo_ = t.micros;
        const Change& last = changes_.back();
        // At 480 ticks per quarter, a first change at tick 960 falls at 960 * 0.5 / 480 = 1 s.
        double at = last.seconds + static_cast<double>(t.tick - last.tick) * last.secondsPerTick;
        double perTick = t.micros / 1e6 / ppq;
        if (t.tick == last.tick)
            changes_.back() = {t.tick, at, perTick};  // the later of two at one tick wins
        else
            changes_.push_back({t.tick, at, perTick});
    }
}

double TempoMap::Seconds(std::uint64_t tick) const {
    if (smpteSecondsPerTick_ > 0) return static_cast<double>(tick) * smpteSecondsPerTick_;
    auto next = std::upper_bound(changes_.begin(), changes_.end(), tick,
                                 [](std::uint64_t t, const Change& c) { return t < c.tick; });
    const Change& c = *(next - 1);
    return c.seconds + static_cast<double>(tick - c.tick) * c.secondsPerTick;
}

double TempoMap::StartBpm() const {
    return 60e6 / firstTempo_;
}

double LengthSeconds(const File& file) {
    std::uint32_t end = 0;
    for (const Track& track : file.tracks) end = std::max(end, track.EndTick());
    return TempoMap(file).Seconds(end);
}

}  // namespace lanefall::midi
