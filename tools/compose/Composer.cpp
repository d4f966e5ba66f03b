/*
 * Builds short pieces of music from recipes as lists of notes in ticks and turns a finished piece
 * into a MIDI file. The composing functions fill the parts and set the end tick, and the
 * conversion then cuts every note to that end. In the menu loop the seed drives all the random
 * choices, so the order of the draws is part of the result: adding, removing or moving one changes
 * the music an existing seed gives.
 */
#include "compose/Composer.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "compose/Scale.hpp"
#include "midi/BeatMap.hpp"

namespace lanefall::compose {

midi::File ToMidi(const Piece& piece) {
    midi::File file;
    file.format = 1;
    file.division = static_cast<std::int16_t>(kPpq);

    midi::Track conductor;
    conductor.events.push_back(midi::MetaText(0, midi::meta::TrackName, piece.name));
    if (!piece.text.empty())
        conductor.events.push_back(midi::MetaText(0, midi::meta::Text, piece.text));
    // MIDI stores tempo as microseconds per quarter note, so 120 BPM becomes 500000.
    conductor.events.push_back(
        midi::TempoEvent(0, static_cast<std::uint32_t>(std::lround(60e6 / piece.bpm))));
    // The denominator is stored as a power of two, so 4, 2 means 4/4.
    conductor.events.push_back({0, 0xFF, midi::meta::TimeSignature, 0, 0, {4, 2, 24, 8}});
    conductor.events.push_back(midi::EndOfTrack(piece.endTick));
    file.tracks.push_back(std::move(conductor));

    for (const Part& part : piece.parts) {
        midi::Track track;
        track.events.push_back(midi::MetaText(0, midi::meta::TrackName, part.name));
        track.events.push_back(midi::Program(0, part.channel, part.program));
        track.events.push_back(midi::Control(0, part.channel, 7, part.volume));
        track.events.push_back(midi::Control(0, part.channel, 10, part.pan));
        track.events.push_back(midi::Control(0, part.channel, 91, part.reverb));
        track.events.push_back(midi::Control(0, part.channel, 93, 0));
        // Offs before ons at one tick, so a note struck again is not cut by its own release.
        std::vector<std::tuple<std::uint32_t, int, int, int>> notes;
        for (const Note& n : part.notes) {
            if (n.tick >= piece.endTick) continue;
            // A zero length becomes one tick and a long note stops at the end of the piece. As the
            // start is below endTick, the release always falls after its own strike and never
            // after the end-of-track event.
            std::uint32_t end =
                std::min(n.tick + std::max<std::uint32_t>(n.length, 1), piece.endTick);
            notes.emplace_back(n.tick, 1, n.key, n.velocity);
            notes.emplace_back(end, 0, n.key, 0);
        }
        std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) <
                   std::tie(std::get<0>(b), std::get<1>(b));
        });
        for (const auto& [tick, on, key, velocity] : notes)
            track.events.push_back(on ? midi::NoteOn(tick, part.channel, key, velocity)
                                      : midi::NoteOff(tick, part.channel, key));
        track.events.push_back(midi::EndOfTrack(piece.endTick));
        file.tracks.push_back(std::move(track));
    }
    return file;
}

namespace {

// Scale degrees from 0, one chord a bar. ComposeLoop indexes each row with bar % 4, so a row needs
// four entries.
const std::vector<std::vector<int>> kMajorProgressions = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4},
                                                          {3, 4, 0, 0}, {0, 3, 5, 4}, {0, 2, 3, 4}};
const std::vector<std::vector<int>> kMinorProgressions = {{0, 5, 2, 6}, {0, 6, 5, 6}, {0, 3, 6, 2},
                                                          {0, 5, 3, 4}, {5, 6, 0, 0}, {0, 2, 5, 6}};

std::vector<int> Triad(const Key& key, int root, int octaveDegree) {
    return key.Chord(root, octaveDegree);
}

}  // namespace

Piece ComposeLoop(const LoopRecipe& recipe) {
    Rng rng(recipe.seed);
    Key key{recipe.tonic, recipe.minor ? Mode::Minor : Mode::Major};
    const auto& progressions = recipe.minor ? kMinorProgressions : kMajorProgressions;
    std::vector<int> first = rng.Pick(progressions);
    // Redrawn until it differs, which ends only because each table holds more than one distinct
    // progression.
    std::vector<int> second = first;
    while (second == first) second = rng.Pick(progressions);

    Part keys{"Electric piano", 0, 4, 84, 50, 70, {}};
    Part pad{"Pad", 1, 89, 70, 80, 90, {}};
    Part bells{"Vibraphone", 2, 11, 78, 70, 80, {}};
    Part bass{"Bass", 3, 33, 82, 64, 30, {}};
    Part drums{"Drums", 9, 0, 60, 64, 40, {}};
    int melody = 9;
    for (int bar = 0; bar < recipe.bars; ++bar) {
        // The progressions alternate every four bars: bars 0 to 3 use the first, 4 to 7 the
        // second, and bar 5 takes the second's entry 1.
        const std::vector<int>& chords = (bar / 4) % 2 == 0 ? first : second;
        int root = chords[static_cast<std::size_t>(bar % 4)];
        std::uint32_t t = static_cast<std::uint32_t>(bar) * kBar;
        std::vector<int> chord = Triad(key, root, 0);
        chord.push_back(key.Pitch(((root % 7) + 7) % 7 + 6));  // the seventh, for warmth
        for (int half = 0; half < 2; ++half)
            for (int k : chord) keys.Add(t + half * 2 * kPpq, 2 * kPpq - 40, k, half ? 44 : 52);
        // Held for the full bar with no gap, so a key shared by two bars is released and struck on
        // the same tick. This relies on ToMidi putting releases first.
        for (int k : Triad(key, root, -7)) pad.Add(t, kBar, k, 40);
        int low = Triad(key, root, -14)[0];
        bass.Add(t, 3 * kPpq / 2, low, 64);
        // low is a MIDI key, not a scale degree, so 7 adds seven semitones, a perfect fifth.
        bass.Add(t + 5 * kEighth, kPpq, low + 7, 54);
        bass.Add(t + 6 * kEighth, kPpq, low, 58);
        for (int i = 0; i < 4; ++i)
            drums.Add(t + static_cast<std::uint32_t>(i) * kPpq, kEighth, i % 2 ? SideStick : Ride,
                      i % 2 ? 40 : 32);
        // A few slow vibraphone notes per bar on chord tones.
        int notes = rng.Range(1, 4);
        std::uint32_t at = 0;
        for (int n = 0; n < notes && at < 4; ++n) {
            // melody is a scale degree carried from bar to bar. It moves at most two degrees
            // before the clamp, as Range leaves out its upper bound, and then snaps to the chord.
            melody = NearestChordTone(std::clamp(melody + rng.Range(-2, 3), 7, 14), root);
            std::uint32_t length = static_cast<std::uint32_t>(rng.Range(1, 3));
            // Counted in beats: the last note, or one that would cross the bar line, takes what is
            // left. At beat 3 a length of 2 becomes 1.
            if (at + length > 4 || n + 1 == notes) length = 4 - at;
            bells.Add(t + at * kPpq, length * kPpq - 30, key.Pitch(melody), 58);
            at += length;
        }
    }
    Piece piece;
    piece.name = recipe.name;
    piece.bpm = recipe.bpm;
    piece.text = "Lanefall song composer, seed " + std::to_string(recipe.seed);
    piece.parts = {std::move(keys), std::move(pad), std::move(bells), std::move(bass),
                   std::move(drums)};
    piece.endTick = static_cast<std::uint32_t>(recipe.bars) * kBar;
    return piece;
}

Piece ComposeSound(const SoundRecipe& recipe) {
    Piece piece;
    piece.name = recipe.name;
    piece.bpm = 120;
    Part part{"Sound", 0, recipe.program, 120, 64, 30, {}};
    const std::uint32_t gap = kPpq / 8;  // 62.5 ms at 120 BPM
    // Each note lasts 160 ticks but the next starts after 60, so neighbours overlap and ring
    // together.
    for (std::size_t i = 0; i < recipe.keys.size(); ++i)
        part.Add(static_cast<std::uint32_t>(i) * gap, kPpq / 3, recipe.keys[i], recipe.velocity);
    piece.parts.push_back(std::move(part));
    // Half a second and a little more for the strike to fade.
    piece.endTick = static_cast<std::uint32_t>(recipe.keys.size() - 1) * gap + kPpq + kPpq / 4;
    return piece;
}

}  // namespace lanefall::compose
