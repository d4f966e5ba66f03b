#include "compose/Composer.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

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
    conductor.events.push_back(
        midi::TempoEvent(0, static_cast<std::uint32_t>(std::lround(60e6 / piece.bpm))));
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

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct Key {
    int tonic;
    bool minor;

    // Key of a scale degree counted from the tonic (7 is the tonic an octave up).
    int Pitch(int degree) const {
        int octave = FloorDiv(degree, 7);
        int step = degree - octave * 7;
        return tonic + 12 * octave + (minor ? kMinor : kMajor)[step];
    }
};

bool InChord(int degree, int root) {
    int d = ((degree - root) % 7 + 7) % 7;
    return d == 0 || d == 2 || d == 4;
}

// The chord tone nearest to a degree, upwards on a tie.
int NearestChordTone(int degree, int root) {
    for (int distance = 0; distance < 4; ++distance) {
        if (InChord(degree + distance, root)) return degree + distance;
        if (InChord(degree - distance, root)) return degree - distance;
    }
    return degree;
}

// Keys of a triad on a root degree, from a base degree's octave.
std::vector<int> Triad(const Key& key, int root, int octaveDegree) {
    int r = octaveDegree + ((root % 7) + 7) % 7;
    return {key.Pitch(r), key.Pitch(r + 2), key.Pitch(r + 4)};
}

struct Section {
    int bars;
    int energy;  // 0 quiet, 1 verse, 2 chorus; -1 the closing bar
    std::vector<int> chords;
    bool bridge = false;
};

const std::vector<std::vector<int>> kMajorProgressions = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4},
                                                          {3, 4, 0, 0}, {0, 3, 5, 4}, {0, 2, 3, 4}};
const std::vector<std::vector<int>> kMinorProgressions = {{0, 5, 2, 6}, {0, 6, 5, 6}, {0, 3, 6, 2},
                                                          {0, 5, 3, 4}, {5, 6, 0, 0}, {0, 2, 5, 6}};

// Intro, verses and choruses with a bridge, an outro and a closing bar: about 88 seconds.
std::vector<Section> Form(int bpm, bool minor, bool endless, Rng& rng) {
    const auto& progressions = minor ? kMinorProgressions : kMajorProgressions;
    std::vector<int> a = rng.Pick(progressions);
    std::vector<int> b = a;
    while (b == a) b = rng.Pick(progressions);
    std::vector<int> c = a;
    while (c == a || c == b) c = rng.Pick(progressions);
    const int unit = bpm < 120 ? 4 : 8;
    const int budget = static_cast<int>(std::lround(88.0 * bpm / 240.0));
    const int count = std::max(4, static_cast<int>(std::lround((budget - unit) / double(unit))));
    std::vector<Section> form;
    if (!endless) form.push_back({unit / 2, 0, a});
    const char order[] = "ABABCBBABCBB";
    for (int i = 0; i < count + (endless ? 1 : 0) && i < 12; ++i) {
        char s = order[i];
        if (s == 'A') form.push_back({unit, 1, a});
        if (s == 'B') form.push_back({unit, 2, b});
        if (s == 'C') form.push_back({unit, 1, c, true});
    }
    if (endless) return form;  // the last chorus leads back into the first verse
    form.push_back({unit / 2, 0, a});
    form.push_back({1, -1, {0}});
    return form;
}

struct StyleTraits {
    // One-bar rhythms of the lead by energy, as eighth-note slots 0 to 7.
    std::vector<std::vector<int>> rhythms[3];
    std::vector<int> cadence;
    double legato;
    int lowDegree;
    int highDegree;
    int velocity;
    bool doubled = false;  // an octave above as well, to cut through a loud band
};

StyleTraits Traits(Style style) {
    switch (style) {
        case Style::Piano:
            // Quarter notes at the quickest: beats stay at least half a second apart up to 120
            // BPM, which the tutorial needs.
            return {{{{0}, {0, 4}, {0, 6}},
                     {{0, 4}, {0, 2, 4}, {0, 4, 6}, {0, 2, 6}},
                     {{0, 2, 4, 6}, {0, 2, 4}, {0, 4, 6}, {0, 2, 4, 6}}},
                    {0, 4},
                    1.0,
                    7,
                    16,
                    96};
        case Style::SynthPop:
            return {{{{0, 4}, {0, 3, 6}, {0, 6}},
                     {{0, 3, 6}, {0, 2, 4, 6}, {0, 2, 3, 6}, {0, 4, 5, 6}},
                     {{0, 2, 3, 4, 6}, {0, 2, 3, 5, 6}, {0, 1, 2, 4, 5, 6}, {0, 3, 4, 6, 7}}},
                    {0, 3},
                    0.8,
                    5,
                    14,
                    100};
        case Style::Rock:
            return {{{{0, 4}, {0, 6}, {0}},
                     {{0, 2, 4, 6}, {0, 3, 4, 6}, {0, 2, 3, 6}, {0, 3, 6}},
                     {{0, 1, 2, 4, 5, 6}, {0, 2, 3, 4, 6, 7}, {0, 1, 3, 4, 6}, {0, 2, 3, 4, 6}}},
                    {0, 2, 4},
                    0.7,
                    2,
                    11,
                    108,
                    true};
        case Style::Chiptune:
            return {{{{0, 2, 4, 6}, {0, 4, 6}, {0, 2, 4}},
                     {{0, 2, 3, 4, 6, 7}, {0, 1, 2, 4, 6}, {0, 2, 4, 5, 6}, {0, 2, 3, 4, 6}},
                     {{0, 1, 2, 3, 4, 5, 6, 7},
                      {0, 1, 2, 4, 5, 6, 7},
                      {0, 2, 3, 4, 5, 6},
                      {0, 1, 2, 3, 4, 6}}},
                    {0, 2, 4},
                    0.6,
                    7,
                    17,
                    100};
    }
    return {};
}

// The lead: a two-bar motif per section, its pitches walking by a fixed contour and landing on
// chord tones on the strong eighths, so repeats sound alike over changing chords.
void WriteLead(Part& lead, const std::vector<Section>& form, const Key& key,
               const StyleTraits& traits, Rng& rng) {
    std::uint32_t bar = 0;
    int current = (traits.lowDegree + traits.highDegree) / 2;
    for (const Section& section : form) {
        if (section.energy < 0) {
            lead.Add(bar * kBar, kBar, key.Pitch(7 + (traits.lowDegree >= 7 ? 7 : 0)),
                     traits.velocity);
            ++bar;
            continue;
        }
        const auto& choices = traits.rhythms[section.energy];
        std::vector<int> first = rng.Pick(choices);
        std::vector<int> second = rng.Pick(choices);
        std::vector<int> contour(12);
        for (int& step : contour) {
            step = rng.Range(-2, 3);
            if (step == 0 && rng.Chance(60)) step = rng.Chance(50) ? 1 : -1;
        }
        if (section.bridge) std::reverse(contour.begin(), contour.end());
        std::size_t at = 0;
        for (int b = 0; b < section.bars; ++b, ++bar) {
            int root = section.chords[static_cast<std::size_t>(b) % section.chords.size()];
            bool phraseEnd = b % 4 == 3 || b + 1 == section.bars;
            const std::vector<int>& rhythm =
                phraseEnd && rng.Chance(50) ? traits.cadence : (b % 2 == 0 ? first : second);
            if (b % 2 == 0) at = 0;
            for (std::size_t i = 0; i < rhythm.size(); ++i) {
                int slot = rhythm[i];
                if (i > 0) current += contour[at++ % contour.size()];
                if (current > traits.highDegree) current = 2 * traits.highDegree - current;
                if (current < traits.lowDegree) current = 2 * traits.lowDegree - current;
                if (i == 0 || slot % 4 == 0) current = NearestChordTone(current, root);
                current = std::clamp(current, traits.lowDegree, traits.highDegree);
                int next = i + 1 < rhythm.size() ? rhythm[i + 1] : 8;
                auto length = static_cast<std::uint32_t>((next - slot) * kEighth * traits.legato);
                int accent = slot == 0 ? 12 : slot == 4 ? 6 : 0;
                std::uint32_t tick = bar * kBar + static_cast<std::uint32_t>(slot) * kEighth;
                int velocity = traits.velocity - 8 + accent + 4 * section.energy;
                length = std::max<std::uint32_t>(length, 60);
                lead.Add(tick, length, key.Pitch(current), velocity);
                if (traits.doubled) lead.Add(tick, length, key.Pitch(current) + 12, velocity - 12);
            }
        }
    }
}

int Root(const Section& s, int b) {
    return s.chords[static_cast<std::size_t>(b) % s.chords.size()];
}

void Drum(Part& drums, std::uint32_t tick, int key, int velocity) {
    drums.Add(tick, kEighth / 2, key, velocity);
}

enum Kit {
    Kick = 36,
    SideStick = 37,
    Snare = 38,
    Clap = 39,
    ClosedHat = 42,
    OpenHat = 46,
    LowTom = 45,
    MidTom = 47,
    HighTom = 50,
    Crash = 49,
    Ride = 51,
    Tambourine = 54,
};

void WritePianoBacking(std::vector<Part>& parts, const std::vector<Section>& form, const Key& key) {
    Part left{"Left hand", 1, 0, 88, 52, 50, {}};
    Part strings{"Strings", 2, 48, 64, 80, 70, {}};
    std::uint32_t bar = 0;
    for (const Section& s : form) {
        for (int b = 0; b < s.bars; ++b, ++bar) {
            std::uint32_t t = bar * kBar;
            int root = s.energy < 0 ? 0 : Root(s, b);
            std::vector<int> low = Triad(key, root, -7);
            if (s.energy <= 0) {
                for (int k : low) left.Add(t, kBar, k, 50);
                left.Add(t, kBar, low[0] - 12, 54);
                continue;
            }
            // Broken chord in eighths: root, fifth, tenth, fifth.
            const int voice[4] = {low[0] - 12, low[2] - 12, low[1], low[2]};
            for (int i = 0; i < 8; ++i)
                left.Add(t + static_cast<std::uint32_t>(i) * kEighth, kEighth, voice[i % 4],
                         i % 4 == 0 ? 58 : 46);
            if (s.energy >= 2)
                for (int k : Triad(key, root, 0)) strings.Add(t, kBar, k, 42);
        }
    }
    parts.push_back(std::move(left));
    parts.push_back(std::move(strings));
}

void WriteSynthPopBacking(std::vector<Part>& parts, const std::vector<Section>& form,
                          const Key& key, Rng& rng) {
    Part pad{"Pad", 1, 89, 64, 40, 80, {}};
    Part bass{"Bass", 2, 38, 84, 64, 20, {}};
    Part keys{"Keys", 3, 4, 56, 88, 50, {}};
    Part drums{"Drums", 9, 0, 82, 64, 30, {}};
    std::uint32_t bar = 0;
    for (const Section& s : form) {
        for (int b = 0; b < s.bars; ++b, ++bar) {
            std::uint32_t t = bar * kBar;
            int root = s.energy < 0 ? 0 : Root(s, b);
            std::vector<int> chord = Triad(key, root, 0);
            for (int k : chord) pad.Add(t, kBar, k, 58);
            int bassKey = Triad(key, root, -14)[0];
            if (s.energy <= 0) {
                bass.Add(t, kBar, bassKey, 80);
                if (s.energy == 0)
                    for (int i = 0; i < 8; i += 2)
                        Drum(drums, t + static_cast<std::uint32_t>(i) * kEighth, ClosedHat, 46);
                else
                    Drum(drums, t, Crash, 90);
                continue;
            }
            for (int i = 0; i < 8; ++i) {
                int k = s.energy >= 2 && i % 2 == 1 ? bassKey + 12 : bassKey;
                bass.Add(t + static_cast<std::uint32_t>(i) * kEighth, kEighth * 3 / 4, k,
                         i % 2 == 0 ? 92 : 78);
            }
            if (s.energy >= 2)
                for (int i = 1; i < 8; i += 2)
                    for (int k : chord)
                        keys.Add(t + static_cast<std::uint32_t>(i) * kEighth, kEighth / 2, k, 44);
            if (b == 0) Drum(drums, t, Crash, 88);
            for (int i = 0; i < 8; ++i) {
                std::uint32_t at = t + static_cast<std::uint32_t>(i) * kEighth;
                bool four = s.energy >= 2 && i % 2 == 0;
                if (i == 0 || i == 4 || four) Drum(drums, at, Kick, 100);
                if (i == 2 || i == 6) {
                    Drum(drums, at, Snare, 84);
                    if (s.energy >= 2) Drum(drums, at, Clap, 70);
                }
                if (i == 7 && b % 2 == 1 && s.energy >= 2)
                    Drum(drums, at, OpenHat, 60);
                else if (!(b == 0 && i == 0))
                    Drum(drums, at, ClosedHat, i % 2 == 0 ? 58 : 44);
            }
            if (s.energy == 1 && rng.Chance(25)) Drum(drums, t + 5 * kEighth, Kick, 84);
        }
    }
    parts.push_back(std::move(pad));
    parts.push_back(std::move(bass));
    parts.push_back(std::move(keys));
    parts.push_back(std::move(drums));
}

void WriteRockBacking(std::vector<Part>& parts, const std::vector<Section>& form, const Key& key) {
    Part rhythm{"Rhythm guitar", 1, 30, 56, 36, 40, {}};
    Part bass{"Bass", 2, 34, 86, 64, 20, {}};
    Part drums{"Drums", 9, 0, 72, 64, 30, {}};
    std::uint32_t bar = 0;
    for (const Section& s : form) {
        for (int b = 0; b < s.bars; ++b, ++bar) {
            std::uint32_t t = bar * kBar;
            int root = s.energy < 0 ? 0 : Root(s, b);
            int r = Triad(key, root, -7)[0];
            if (r > key.tonic - 5) r -= 12;
            const int power[3] = {r, r + 7, r + 12};
            int bassKey = r - 12;
            bool fill = b + 1 == s.bars && s.energy >= 1;
            if (s.energy <= 0) {
                for (int k : power) rhythm.Add(t, kBar, k, 70);
                bass.Add(t, kBar, bassKey, 86);
                Drum(drums, t, Crash, 92);
                Drum(drums, t, Kick, 100);
                if (s.energy == 0) Drum(drums, t + 4 * kEighth, Snare, 70);
                continue;
            }
            // Chords on the quarters or halves, short: held chords would drown the lead's attacks.
            int step = s.energy >= 2 ? 2 : 4;
            for (int i = 0; i < 8; i += step)
                for (int k : power)
                    rhythm.Add(t + static_cast<std::uint32_t>(i) * kEighth,
                               static_cast<std::uint32_t>(step) * kEighth / 2, k,
                               i % 4 == 0 ? 68 : 56);
            for (int i = 0; i < 8; ++i)
                bass.Add(t + static_cast<std::uint32_t>(i) * kEighth, kEighth * 4 / 5, bassKey,
                         i % 2 == 0 ? 94 : 80);
            if (b == 0) Drum(drums, t, Crash, 96);
            for (int i = 0; i < 8; ++i) {
                std::uint32_t at = t + static_cast<std::uint32_t>(i) * kEighth;
                if (fill && i >= 4) {
                    const int toms[4] = {HighTom, MidTom, LowTom, Snare};
                    Drum(drums, at, toms[i - 4], 90);
                    if (i == 4) Drum(drums, at, Kick, 96);
                    continue;
                }
                if (i == 0 || i == 4 || (s.energy >= 2 && i == 3)) Drum(drums, at, Kick, 104);
                if (i == 2 || i == 6) Drum(drums, at, Snare, 100);
                if (!(b == 0 && i == 0))
                    Drum(drums, at, s.energy >= 2 ? Ride : ClosedHat, i % 2 == 0 ? 70 : 54);
            }
        }
    }
    parts.push_back(std::move(rhythm));
    parts.push_back(std::move(bass));
    parts.push_back(std::move(drums));
}

void WriteChiptuneBacking(std::vector<Part>& parts, const std::vector<Section>& form,
                          const Key& key) {
    Part arp{"Arpeggio", 1, 80, 42, 90, 20, {}};
    Part bass{"Bass", 2, 38, 80, 64, 10, {}};
    Part drums{"Drums", 9, 0, 80, 64, 20, {}};
    std::uint32_t bar = 0;
    const std::uint32_t sixteenth = kEighth / 2;
    for (const Section& s : form) {
        for (int b = 0; b < s.bars; ++b, ++bar) {
            std::uint32_t t = bar * kBar;
            int root = s.energy < 0 ? 0 : Root(s, b);
            std::vector<int> chord = Triad(key, root, -7);
            int bassKey = Triad(key, root, -14)[0];
            if (s.energy < 0) {
                for (int k : chord) arp.Add(t, kBar, k, 60);
                bass.Add(t, kBar, bassKey, 90);
                Drum(drums, t, Crash, 90);
                Drum(drums, t, Kick, 100);
                continue;
            }
            const int order[4] = {0, 1, 2, 1};
            for (int i = 0; i < 16; ++i) {
                int k = chord[static_cast<std::size_t>(order[i % 4])] + (i >= 8 ? 12 : 0);
                if (s.energy >= 1 || i % 2 == 0)
                    arp.Add(t + static_cast<std::uint32_t>(i) * sixteenth, sixteenth * 3 / 4, k,
                            i % 4 == 0 ? 62 : 50);
            }
            for (int i = 0; i < 8; ++i)
                bass.Add(t + static_cast<std::uint32_t>(i) * kEighth, kEighth / 2,
                         i % 2 == 0 ? bassKey : bassKey + 12, i % 2 == 0 ? 96 : 80);
            if (s.energy == 0) {
                Drum(drums, t, Kick, 90);
                Drum(drums, t + 4 * kEighth, Kick, 90);
                continue;
            }
            if (b == 0) Drum(drums, t, Crash, 90);
            for (int i = 0; i < 8; ++i) {
                std::uint32_t at = t + static_cast<std::uint32_t>(i) * kEighth;
                if (i == 0 || i == 3 || i == 4) Drum(drums, at, Kick, 100);
                if (i == 2 || i == 6) Drum(drums, at, Snare, 92);
                if (!(b == 0 && i == 0)) Drum(drums, at, ClosedHat, i % 2 == 0 ? 60 : 46);
                if (s.energy >= 2 && i % 2 == 1) Drum(drums, at, Tambourine, 40);
            }
        }
    }
    parts.push_back(std::move(arp));
    parts.push_back(std::move(bass));
    parts.push_back(std::move(drums));
}

}  // namespace

Piece ComposeSong(const SongRecipe& recipe) {
    Rng rng(recipe.seed);
    Key key{recipe.tonic, recipe.minor};
    std::vector<Section> form = Form(recipe.bpm, recipe.minor, recipe.endless, rng);
    StyleTraits traits = Traits(recipe.style);

    Piece piece;
    piece.name = recipe.name;
    piece.bpm = recipe.bpm;
    piece.text = "Lanefall song composer, seed " + std::to_string(recipe.seed);
    Part lead{std::string(midi::kBeatTrackName), 0, recipe.leadProgram, 118, 64, 40, {}};
    WriteLead(lead, form, key, traits, rng);
    piece.parts.push_back(std::move(lead));
    switch (recipe.style) {
        case Style::Piano:
            WritePianoBacking(piece.parts, form, key);
            break;
        case Style::SynthPop:
            WriteSynthPopBacking(piece.parts, form, key, rng);
            break;
        case Style::Rock:
            WriteRockBacking(piece.parts, form, key);
            break;
        case Style::Chiptune:
            WriteChiptuneBacking(piece.parts, form, key);
            break;
    }
    std::uint32_t bars = 0;
    for (const Section& s : form) bars += static_cast<std::uint32_t>(s.bars);
    if (recipe.endless) {
        // The timer starts each pass from its last beat, so the last beat is the loop point: a
        // silent note a tick before the end, where the next pass's first note is about to sound
        // (a beat must fall inside its clip). The clip folds what rings past the end back into
        // its start.
        piece.endTick = bars * kBar;
        const Note first = piece.parts.front().notes.front();
        piece.parts.front().Add(piece.endTick - 1, 1, first.key, 1);
        return piece;
    }
    // Two beats of silence first: a beat at the very start of a song would come before any
    // frame time has passed, and the play screen's rate limit drops such a beat.
    const std::uint32_t leadIn = 2 * kPpq;
    for (Part& part : piece.parts)
        for (Note& n : part.notes) n.tick += leadIn;
    // The closing bar rings on for two more beats before the clip ends.
    piece.endTick = leadIn + bars * kBar + 2 * kPpq;
    return piece;
}

Piece ComposeLoop(const LoopRecipe& recipe) {
    Rng rng(recipe.seed);
    Key key{recipe.tonic, recipe.minor};
    const auto& progressions = recipe.minor ? kMinorProgressions : kMajorProgressions;
    std::vector<int> first = rng.Pick(progressions);
    std::vector<int> second = first;
    while (second == first) second = rng.Pick(progressions);

    Part keys{"Electric piano", 0, 4, 84, 50, 70, {}};
    Part pad{"Pad", 1, 89, 70, 80, 90, {}};
    Part bells{"Vibraphone", 2, 11, 78, 70, 80, {}};
    Part bass{"Bass", 3, 33, 82, 64, 30, {}};
    Part drums{"Drums", 9, 0, 60, 64, 40, {}};
    int melody = 9;
    for (int bar = 0; bar < recipe.bars; ++bar) {
        const std::vector<int>& chords = (bar / 4) % 2 == 0 ? first : second;
        int root = chords[static_cast<std::size_t>(bar % 4)];
        std::uint32_t t = static_cast<std::uint32_t>(bar) * kBar;
        std::vector<int> chord = Triad(key, root, 0);
        chord.push_back(key.Pitch(((root % 7) + 7) % 7 + 6));  // the seventh, for warmth
        for (int half = 0; half < 2; ++half)
            for (int k : chord) keys.Add(t + half * 2 * kPpq, 2 * kPpq - 40, k, half ? 44 : 52);
        for (int k : Triad(key, root, -7)) pad.Add(t, kBar, k, 40);
        int low = Triad(key, root, -14)[0];
        bass.Add(t, 3 * kPpq / 2, low, 64);
        bass.Add(t + 5 * kEighth, kPpq, low + 7, 54);
        bass.Add(t + 6 * kEighth, kPpq, low, 58);
        for (int i = 0; i < 4; ++i)
            drums.Add(t + static_cast<std::uint32_t>(i) * kPpq, kEighth, i % 2 ? SideStick : Ride,
                      i % 2 ? 40 : 32);
        // A few slow vibraphone notes per bar on chord tones.
        int notes = rng.Range(1, 4);
        std::uint32_t at = 0;
        for (int n = 0; n < notes && at < 4; ++n) {
            melody = NearestChordTone(std::clamp(melody + rng.Range(-2, 3), 7, 14), root);
            std::uint32_t length = static_cast<std::uint32_t>(rng.Range(1, 3));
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
    for (std::size_t i = 0; i < recipe.keys.size(); ++i)
        part.Add(static_cast<std::uint32_t>(i) * gap, kPpq / 3, recipe.keys[i], recipe.velocity);
    piece.parts.push_back(std::move(part));
    // Half a second and a little more for the strike to fade.
    piece.endTick = static_cast<std::uint32_t>(recipe.keys.size() - 1) * gap + kPpq + kPpq / 4;
    return piece;
}

}  // namespace lanefall::compose
