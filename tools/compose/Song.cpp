// A song's arrangement: its form, the band's parts section by section, and the beat track taken
// from what the band plays.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "compose/Composer.hpp"
#include "compose/Scale.hpp"
#include "midi/BeatMap.hpp"

namespace lanefall::compose {

namespace {

// Builds a song around these section kinds. Form lays them out from the recipe, WriteLead walks
// the whole layout once, and ComposeSong then goes bar by bar through drums, bass and chords. The
// writers share one Arrangement, adding notes to its parts and tappable moments to its list, from
// which ComposeSong picks the beat track at the end. Form and WriteLead draw from the same random
// generator, so Form has to run first, and an extra draw in either one changes what follows for
// the same seed.
enum class Kind { Intro, Verse, Chorus, Bridge, Break, Outro, End };

// The chords are scale degrees, one a bar, and the writers wrap around them by bar number, so the
// list must not be empty. Energy indexes the lead's rhythms and selects the drum pattern, so it
// has to stay within 0 to 2.
struct Section {
    Kind kind;
    int bars;
    int energy;  // 0 quiet, 1 verse, 2 chorus
    std::vector<int> chords;
};

// Chooses between the two chord pools by the third of the scale: these three modes have a minor
// third, the others a major one.
bool MinorLike(Mode m) {
    return m == Mode::Minor || m == Mode::Dorian || m == Mode::Phrygian;
}

// Scale degrees counted from 0, one bar each: in a major key {0, 4, 5, 3} is I, V, vi, IV. Form
// redraws until verse, chorus and bridge all differ, so a pool needs at least three different
// entries or its loops might not end.
const std::vector<std::vector<int>> kBright = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4},
                                               {3, 4, 0, 0}, {0, 3, 5, 4}, {0, 2, 3, 4},
                                               {3, 0, 4, 5}, {0, 6, 3, 0}};
const std::vector<std::vector<int>> kDark = {{0, 5, 2, 6}, {0, 6, 5, 6}, {0, 3, 6, 2},
                                             {0, 5, 3, 4}, {5, 6, 0, 0}, {0, 2, 5, 6},
                                             {0, 3, 4, 0}, {3, 0, 6, 4}};

// The form's letters: V verse, C chorus, B bridge, K break (the band drops out, the beat rests).
const char* const kForms[] = {"VCVCBC", "VVCVCKCC", "VCKVCBCC", "VCVBKCC", "VVCBCKC"};

// Adds sections until the song is long enough and the last one is a chorus, so it usually runs
// somewhat over the requested time. At 120 BPM and 90 seconds the target is 45 bars. With the form
// VCVCBC, the intro's 4 bars and five sections of 8 make 44, enough with the tail's 5, but the
// fifth is a bridge, so one more chorus follows and the song ends at 57 bars.
std::vector<Section> Form(const SongRecipe& r, Rng& rng) {
    const auto& pool = MinorLike(r.mode) ? kDark : kBright;
    std::vector<int> verse = r.progression;
    std::vector<int> chorus = verse, bridge = verse;
    while (chorus == verse) chorus = rng.Pick(pool);
    while (bridge == verse || bridge == chorus) bridge = rng.Pick(pool);
    // Slow songs get sections half as long, since their bars last longer. Both values are even, so
    // halving them for intros, breaks and outros gives whole bars.
    const int unit = r.bpm < 100 ? 4 : 8;
    // Seconds times beats per minute over 60 gives beats, and over 4 gives bars, hence 240.
    const double bars = r.seconds * r.bpm / 240.0;
    // The upper bound is exclusive and must equal the number of entries in kForms.
    std::string letters = kForms[rng.Range(0, 5)];
    std::vector<Section> form;
    int total = 0;
    auto add = [&](Kind kind, int length, int energy, const std::vector<int>& chords) {
        form.push_back({kind, length, energy, chords});
        total += length;
    };
    if (!r.endless) add(Kind::Intro, unit / 2, 0, verse);
    // The bars the outro and the closing bar will add, counted beforehand so that the loop leaves
    // room for them.
    const int tail = r.endless ? 0 : unit / 2 + 1;
    // An endless song starts with an empty form, and back() is only reached once the length test
    // is false. A target above zero bars makes that test true on the first pass, so a section
    // exists by then.
    for (std::size_t i = 0; total + tail < bars || form.back().kind != Kind::Chorus; ++i) {
        // Once the letters run out, even positions give verses and odd ones choruses, so the loop
        // can always reach the chorus it needs to stop.
        char c = i < letters.size() ? letters[i] : (i % 2 == 0 ? 'V' : 'C');
        if (c == 'V') add(Kind::Verse, unit, 1, verse);
        if (c == 'C') add(Kind::Chorus, unit, 2, chorus);
        if (c == 'B') add(Kind::Bridge, unit, 1, bridge);
        if (c == 'K') add(Kind::Break, unit / 2, 0, verse);
    }
    if (!r.endless) {
        add(Kind::Outro, unit / 2, 0, verse);
        // The closing bar sits on the tonic chord, whatever the progression was.
        add(Kind::End, 1, 0, {0});
    }
    return form;
}

// One drum of a groove: a pattern of sixteen steps for the quiet sections, the verses and the
// choruses; a step is X (accent), x (hit), o (ghost) or . (rest).
struct DrumLine {
    // The drum's key, from Kit. A pattern is either empty, meaning the drum is silent at that
    // energy, or exactly sixteen characters, because WriteDrums reads all sixteen steps without
    // looking for the end.
    int key;
    const char* quiet;
    const char* verse;
    const char* chorus;
};

struct GrooveShape {
    // Must stay below kStep, or a late eighth would land on or after the sixteenth behind it. 80
    // puts the off-beat at tick 320 of a 480-tick beat, two thirds of the way, which is a triplet
    // shuffle.
    int swing;  // ticks the off-beat eighths come late
    std::vector<DrumLine> lines;
};

// The patterns are string literals, so the pointers in the returned shape stay valid for the whole
// run.
GrooveShape Shape(Groove g) {
    const char* none = "";
    const char* eighths = "x.x.x.x.x.x.x.x.";
    switch (g) {
        case Groove::Ballad:
            return {0,
                    {{Kick, "x...............", "x.......x.......", "x.......x.....x."},
                     {SideStick, none, "....x.......x...", "....x.......x..."},
                     {Ride, none, "x...x...x...x...", eighths}}};
        case Groove::Straight:
            return {0,
                    {{Kick, "x.......x.......", "x.......x.x.....", "x.....x.x.x....."},
                     {Snare, none, "....x.......x...", "....X.......X..."},
                     {ClosedHat, eighths, eighths, none},
                     {Ride, none, none, eighths}}};
        case Groove::HalfTime:
            return {0,
                    {{Kick, "x...............", "x.........x.....", "x.....x...x....."},
                     {Snare, none, "........x.......", "........X......."},
                     {ClosedHat, "x...x...x...x...", eighths, eighths},
                     {OpenHat, none, none, "..............x."}}};
        case Groove::Shuffle:
            return {80,
                    {{Kick, "x.......x.......", "x.......x.....x.", "x.....x.x.....x."},
                     {Snare, none, "....x.......x...", "....X.......X..."},
                     {ClosedHat, eighths, eighths, none},
                     {Ride, none, none, eighths}}};
        case Groove::FourOnTheFloor:
            return {0,
                    {{Kick, "x.......x.......", "x...x...x...x...", "X...x...X...x..."},
                     {Clap, none, "....x.......x...", "....x.......x..."},
                     {ClosedHat, "..x...x...x...x.", "x.x.x.x.x.x.x.x.", none},
                     {OpenHat, none, none, "..x...x...x...x."},
                     {Tambourine, none, none, "....x.......x..."}}};
        case Groove::Breakbeat:
            return {0,
                    {{Kick, "x.........x.....", "x.x.......xx....", "x.x.......x..x.."},
                     {Snare, none, "....x..o.o..x..o", "....X..o.o..X..o"},
                     {ClosedHat, eighths, eighths, eighths},
                     {OpenHat, none, none, "......x........."}}};
        // The kick is silent in the quiet sections, plays with the side stick on beat 3 in the
        // verses and adds beat 1 in the choruses. WriteDrums gives this groove's side stick the
        // highest tap priority, so beat 3 leads the beat track.
        case Groove::OneDrop:
            return {40,
                    {{Kick, none, "........x.......", "x.......x......."},
                     {SideStick, none, "........x.......", "........x......."},
                     {ClosedHat, eighths, eighths, "x.xxx.xxx.xxx.xx"}}};
        case Groove::TwoStep:
            return {0,
                    {{Kick, "x...............", "x.........x.....", "x.x.......x....."},
                     {Snare, none, "....x.......x...", "....X..o....X..o"},
                     {ClosedHat, eighths, eighths, "xoxoxoxoxoxoxoxo"},
                     {Ride, none, none, "x...x...x...x..."}}};
        case Groove::Funk:
            return {0,
                    {{Kick, "x.........x.....", "x..x..x...x..x..", "x..x..x.x.x..x.."},
                     {Snare, none, "....x..o.o..x..o", "....X..o.o..X.oo"},
                     {ClosedHat, eighths, "xoxoxoxoxoxoxoxo", "xoxoxoxoxoxoxo.o"},
                     {OpenHat, none, none, "..............x."}}};
        case Groove::BoomBap:
            return {60,
                    {{Kick, "x...............", "x......x..x.....", "x......x..x..x.."},
                     {Snare, none, "....x.......x...", "....X.......X..."},
                     {ClosedHat, eighths, eighths, eighths},
                     {Shaker, none, none, "..x...x...x...x."}}};
        // The x steps of the kick match Straight's, and the extra ones are ghosts, which
        // WriteDrums never offers as taps. The claps fall on the snare's steps, so they add no new
        // moments either.
        case Groove::StraightRide:
            return {0,
                    {{Kick, "x.......x.......", "x.....o.x.x.....", "x.....x.x.x...o."},
                     {Snare, none, "....x.......x..o", "....X..o....X..."},
                     {Clap, none, none, "....x.......x..."},
                     {Ride, "x...x...x...x...", eighths, none},
                     {OpenHat, none, none, "..x...x...x...x."},
                     {Tambourine, none, "..x...x...x...x.", "x.x.x.x.x.x.x.x."}}};
        case Groove::TwoStepRolling:
            return {0,
                    {{Kick, "x...............", "x.........x.....", "x.x.......x....."},
                     {Snare, none, "....x..o.o..x...", "....X.o..o..X.o."},
                     {Ride, "x...x...x...x...", "x...x...x...x...", "x.x.x.x.x.x.x.x."},
                     {Shaker, none, "xoxoxoxoxoxoxoxo", "xoxoxoxoxoxoxoxo"}}};
        case Groove::FunkOpen:
            return {0,
                    {{Kick, "x.........x.....", "x..x..x...x..x.o", "x..x..x.x.x..x.o"},
                     {Snare, none, "....x.o...o.x.o.", "....X.o..oo.X.o."},
                     {ClosedHat, "x...x...x...x...", "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x."},
                     {OpenHat, none, "..x.......x.....", "..x...x...x...x."},
                     {Cowbell, none, none, "x..x..x.x..x..x."}}};
        case Groove::BreakbeatRide:
            return {0,
                    {{Kick, "x.........x.....", "x.x.......xx....", "x.x.......x..x.."},
                     {Snare, none, "....x.o...o.x...", "....X.o..o..X.o."},
                     {Ride, eighths, eighths, eighths},
                     {Tambourine, none, "....x.......x...", "....x.......x..."}}};
        case Groove::BoomBapRim:
            return {60,
                    {{Kick, "x...............", "x......x..x...o.", "x......x..x..x.o"},
                     {Snare, none, "....x.......x...", "....X.......X..."},
                     {SideStick, none, "..o...o...o...o.", "..o...o...o...o."},
                     {Shaker, "x.x.x.x.x.x.x.x.", "xoxoxoxoxoxoxoxo", "xoxoxoxoxoxoxoxo"},
                     {ClosedHat, none, none, eighths}}};
    }
    return {};
}

// With the chorus lift of 8 and the fill's swell of 6, an accent reaches 112 + 8 + 6 = 126, just
// inside MIDI's limit of 127. Raising any of these makes the clamp in WriteDrums flatten the
// accents.
int Velocity(char c) {
    return c == 'X' ? 112 : c == 'x' ? 92 : 46;
}

// A step's tick within its bar, swung.
std::uint32_t StepTick(int step, int swing) {
    // Only steps 2, 6, 10 and 14, the off-beat eighths, are moved; the beats and the odd
    // sixteenths stay on the grid. With a swing of 80, step 6 falls at 6 * 120 + 80 = 800.
    return static_cast<std::uint32_t>(step) * kStep +
           static_cast<std::uint32_t>(step % 4 == 2 ? swing : 0);
}

// The band's parts while they are written, and the moments a player could tap.
struct Arrangement {
    // A reference, so the recipe has to outlive the arrangement.
    const SongRecipe& r;
    Key key;
    Rng rng;
    GrooveShape groove;
    Part lead, comp, pad, bass, drums;
    struct Candidate {
        std::uint32_t tick;
        int priority;  // 4 the bar's downbeat ... 1 a passing note
    };
    // Gathered in no particular order, and one tick may appear several times, for instance from a
    // kick and a lead note together. ComposeSong sorts them and keeps each tick once.
    std::vector<Candidate> taps;

    // Channels count from 0, so the drums' 9 is MIDI channel 10. A pad program of -1 means no pad;
    // it is raised to 0 here only to hold a valid program, and ComposeSong then leaves the part
    // out.
    explicit Arrangement(const SongRecipe& recipe)
        : r(recipe),
          key{recipe.tonic, recipe.mode},
          rng(recipe.seed),
          groove(Shape(recipe.groove)),
          lead{"Lead", 0, recipe.band.lead, 112, 64, 40, {}},
          comp{"Chords", 1, recipe.band.comp, 82, 40, 50, {}},
          pad{"Pad", 2, std::max(recipe.band.pad, 0), recipe.band.padVolume, 88, 80, {}},
          bass{"Bass", 3, recipe.band.bass, 98, 64, 20, {}},
          drums{"Drums", 9, recipe.band.kit, 100, 64, 30, {}} {}

    void Tap(std::uint32_t tick, int priority) { taps.push_back({tick, priority}); }

    // Folds the chord's root into keys 28 to 45. The window is wider than an octave, so the second
    // loop cannot undo the first. With tonic 60 in major, degree 6 starts at 47 and drops to 35.
    int BassRoot(int root) const {
        int k = key.Chord(root, -14)[0];
        while (k < 28) k += 12;
        while (k > 45) k -= 12;
        return k;
    }

    void WriteDrums(const Section& s, int b, std::uint32_t t, bool fill, bool sectionStart);
    void WriteBass(const Section& s, int b, std::uint32_t t, int root, int nextRoot);
    void WriteChords(const Section& s, std::uint32_t t, int root);
    void WriteLead(const std::vector<Section>& form);
};

// Writes one bar starting at tick t. Closing bars and breaks return early with their own few notes
// and offer no taps; other bars play the groove's lines, and a fill replaces their second half.
// Notes are added drum by drum, so they are not in tick order within the bar.
void Arrangement::WriteDrums(const Section& s, int b, std::uint32_t t, bool fill,
                             bool sectionStart) {
    // A piano song takes its beats from the lead and its intro's downbeats, so its drums play
    // without offering taps.
    const bool tapsDrums = r.style != Style::Piano;
    const int lift = s.energy == 2 ? 8 : s.energy == 0 ? -14 : 0;
    // The bar before a chorus swells.
    const int swell = fill ? 6 : 0;
    if (s.kind == Kind::End) {
        drums.Add(t, kPpq, Crash, 100);
        drums.Add(t, kPpq, Kick, 100);
        return;
    }
    if (s.kind == Kind::Break) {
        // The band drops out: a hat keeps time, softly.
        for (int step = 0; step < 16; step += 4)
            drums.Add(t + StepTick(step, groove.swing), kStep, PedalHat, 40);
        return;
    }
    if (sectionStart && s.energy > 0) drums.Add(t, kPpq, Crash, 96 + lift / 2);
    for (const DrumLine& line : groove.lines) {
        const char* pattern = s.energy == 0 ? line.quiet : s.energy == 1 ? line.verse : line.chorus;
        if (pattern[0] == 0) continue;
        for (int step = 0; step < 16; ++step) {
            char c = pattern[step];
            if (c == '.') continue;
            // The kick carries on under the fill, while the other drums make room for the snare
            // and toms.
            if (fill && step >= 8 && line.key != Kick) continue;
            // The crash already marks this step, so the closed hat is left out; the condition
            // mirrors the one that adds the crash.
            if (sectionStart && step == 0 && line.key == ClosedHat && s.energy > 0) continue;
            std::uint32_t at = t + StepTick(step, groove.swing);
            drums.Add(at, kStep, line.key, std::clamp(Velocity(c) + lift + swell, 20, 127));
            if (!tapsDrums || c == 'o') continue;
            // The bar's first step gets 4, the other beats 3 and kicks between beats 2. These
            // numbers decide who wins when two moments lie too close, and which are left out of
            // quieter sections.
            if (line.key == Kick) Tap(at, step == 0 ? 4 : step % 4 == 0 ? 3 : 2);
            if (line.key == Snare || line.key == Clap) Tap(at, 3);
            if (line.key == SideStick && r.groove == Groove::OneDrop) Tap(at, 4);
        }
    }
    if (!fill) return;
    // A fill over the bar's second half: snare and toms falling, in sixteenths when slow enough.
    const int toms[4] = {Snare, HighTom, MidTom, LowTom};
    // At 130 BPM a sixteenth lasts about 115 ms, so from there on the fill moves in eighths, one
    // hit per drum instead of two.
    const int every = r.bpm >= 130 ? 2 : 1;
    for (int step = 8, n = 0; step < 16; step += every, ++n) {
        // Two steps per drum: 8 and 9 are the snare, 10 and 11 the high tom, 12 and 13 the middle
        // one, 14 and 15 the low one.
        int drum = toms[(step - 8) / 2];
        std::uint32_t at = t + StepTick(step, groove.swing);
        drums.Add(at, kStep, drum, std::min(127, 78 + 4 * n));
        if (tapsDrums) Tap(at, step == 8 ? 2 : 1);
    }
    (void)b;
}

// Writes one bar from the root that BassRoot folded into range, with the fifth and octave above
// it. The next bar's root matters only to the walking line, which leads into it.
void Arrangement::WriteBass(const Section& s, int b, std::uint32_t t, int root, int nextRoot) {
    const int k = BassRoot(root);
    const int fifth = k + 7, octave = k + 12;
    const int v = s.energy == 2 ? 104 : s.energy == 1 ? 96 : 80;
    auto note = [&](int step, int length, int pitch, int velocity) {
        // Each note stops 20 ticks short of its steps, so on an unswung grid a repeated pitch is
        // released before it is struck again.
        bass.Add(t + StepTick(step, groove.swing), static_cast<std::uint32_t>(length) * kStep - 20,
                 pitch, velocity);
    };
    if (s.kind == Kind::End || s.kind == Kind::Break || s.energy == 0) {
        // A break gets a single note in its first bar, held for the whole section: over 4 bars
        // that is 64 steps. The other quiet sections strike their root anew every bar.
        if (s.kind != Kind::Break || b == 0) note(0, s.kind == Kind::Break ? 16 * s.bars : 16, k, v - 10);
        return;
    }
    switch (r.bass) {
        case BassLine::Held:
            note(0, 8, k, v);
            note(8, 8, s.energy == 2 ? fifth : k, v - 8);
            break;
        case BassLine::Eighths:
            for (int i = 0; i < 8; ++i)
                note(2 * i, 2, s.energy == 2 && i == 7 ? octave : k, i % 2 == 0 ? v : v - 14);
            break;
        case BassLine::Octaves:
            for (int i = 0; i < 8; ++i) note(2 * i, 2, i % 2 == 0 ? k : octave, i % 2 == 0 ? v : v - 10);
            break;
        case BassLine::Walking: {
            int next = BassRoot(nextRoot);
            int third = key.Chord(root, -14)[1];
            while (third < k) third += 12;
            // The last beat is a semitone from the next bar's root, below it when that root lies
            // above the current fifth and above it otherwise. With k = 36 the fifth is 43, so a
            // next root of 41 is approached from 42.
            const int walk[4] = {k, third, fifth, next + (next > fifth ? -1 : 1)};
            for (int i = 0; i < 4; ++i) note(4 * i, 4, walk[i], i == 0 ? v : v - 12);
            break;
        }
        case BassLine::Syncopated: {
            const int steps[6] = {0, 3, 6, 8, 10, 13};
            const int pitches[6] = {k, k, octave, k, fifth, octave};
            for (int i = 0; i < 6; ++i)
                note(steps[i], i == 0 ? 3 : 2, pitches[i], i == 0 ? v : v - 12 + (i % 2) * 6);
            break;
        }
        case BassLine::Reggae: {
            const int steps[5] = {0, 4, 6, 10, 13};
            const int pitches[5] = {k, fifth, octave, fifth, k};
            for (int i = 0; i < 5; ++i) note(steps[i], i == 0 ? 4 : 2, pitches[i], v - 4 * i);
            break;
        }
        case BassLine::Sub:
            note(0, 10, k, v);
            note(10, 6, s.energy == 2 ? octave : k, v - 10);
            break;
        case BassLine::Arpeggio: {
            const int pitches[4] = {k, fifth, octave, fifth};
            for (int i = 0; i < 8; ++i) note(2 * i, 1, pitches[i % 4], i % 2 == 0 ? v : v - 16);
            break;
        }
    }
}

void Arrangement::WriteChords(const Section& s, std::uint32_t t, int root) {
    const bool seventh = r.style == Style::LoFi || r.style == Style::Funk || r.style == Style::Reggae;
    // Shifted as a whole in octaves until its root lies between 50 and 62, which keeps the chord's
    // shape and neighbouring chords in one register. In C major the chord on degree 4 starts at 67
    // and moves to 55.
    std::vector<int> chord = key.Chord(root, 0, seventh);
    while (chord.front() > 62) for (int& k : chord) k -= 12;
    while (chord.front() < 50) for (int& k : chord) k += 12;
    const int v = s.energy == 2 ? 78 : s.energy == 1 ? 70 : 56;
    auto strike = [&](int step, int steps, int velocity, bool tap = false) {
        std::uint32_t at = t + StepTick(step, groove.swing);
        for (int k : chord) comp.Add(at, static_cast<std::uint32_t>(steps) * kStep - 10, k, velocity);
        if (tap) Tap(at, 2);
    };
    // Written before the early return below, so breaks get their pad too, a little louder than
    // under choruses and bridges.
    if (r.band.pad >= 0 && (s.energy == 2 || s.kind == Kind::Bridge || s.kind == Kind::Break))
        for (int k : key.Chord(root, -7)) pad.Add(t, kBar, k + 12, s.kind == Kind::Break ? 60 : 50);
    // Quiet sections hold one chord for the bar. The piano is the exception, as its broken chords
    // carry the intro and outro, but its closing bar is held like the rest.
    if (s.kind == Kind::End || s.kind == Kind::Break || (s.energy == 0 && r.style != Style::Piano)) {
        strike(0, 16, v - 6);
        return;
    }
    switch (r.style) {
        case Style::Piano: {
            // A broken chord in eighths, from the root an octave down.
            const int voice[4] = {chord[0] - 12, chord[2] - 12, chord[1], chord[2]};
            // Quiet sections move in quarters, so the index (step / 2) % 4 takes only 0 and 2 and
            // the bar alternates the low root with the third. In eighths it runs through all four
            // voices twice.
            int every = s.energy == 0 ? 4 : 2;
            for (int step = 0; step < 16; step += every)
                comp.Add(t + StepTick(step, 0), static_cast<std::uint32_t>(every) * kStep,
                         voice[(step / 2) % 4], step == 0 ? v - 10 : v - 22);
            break;
        }
        case Style::LoFi:
            strike(0, 6, v - 8);
            strike(6, 10, v - 16);
            break;
        // Verses strike on steps 4 and 12, choruses on 2, 6, 10 and 14. The tap condition holds
        // for each of these, making this the only chord style whose strikes become beat
        // candidates.
        case Style::Reggae:
            // The skank: short chords on the off-beats, doubled in the chorus.
            for (int step = s.energy == 2 ? 2 : 4; step < 16; step += s.energy == 2 ? 4 : 8)
                strike(step, 1, v, s.energy == 2 || step == 4 || step == 12);
            break;
        case Style::SynthPop:
            for (int step = 2; step < 16; step += 4) strike(step, 1, v - 6);
            break;
        case Style::Funk:
            for (int step : {2, 5, 10, 13, 15}) strike(step, 1, step == 2 || step == 10 ? v : v - 14);
            break;
        case Style::Rock: {
            // Power chords: root, fifth and octave, muted eighths in the verse, open in the chorus.
            int low = chord[0] - 12;
            // The intervals are fixed semitones, not scale steps, so the chord on the seventh
            // degree of a major key gets a perfect fifth where the scale has a diminished one.
            // Without a third, the same shape serves major and minor.
            for (int step = 0; step < 16; step += s.energy == 2 ? 4 : 2)
                for (int k : {low, low + 7, low + 12})
                    comp.Add(t + StepTick(step, 0), s.energy == 2 ? 3 * kStep : kStep, k,
                             step % 8 == 0 ? v : v - 10);
            break;
        }
        case Style::Chiptune: {
            // Picks root, third, fifth, third on successive sixteenths, and the bar's second half
            // repeats the figure an octave higher.
            const int order[4] = {0, 1, 2, 1};
            for (int step = 0; step < 16; ++step)
                comp.Add(t + StepTick(step, 0), kStep * 3 / 4,
                         chord[static_cast<std::size_t>(order[step % 4])] + (step >= 8 ? 12 : 0),
                         step % 4 == 0 ? v - 10 : v - 20);
            break;
        }
        case Style::DrumAndBass:
            strike(0, 10, v - 10);
            if (s.energy == 2) strike(10, 6, v - 14);
            break;
    }
}

// One-bar rhythms of the lead, as steps, for the quiet sections, the verses and the choruses.
struct LeadStyle {
    // Indexed by a section's energy. The steps of a rhythm must rise and stay below 16, because
    // each note's length is the distance to the next step, or to the bar's end, computed unsigned:
    // a falling step would wrap to a huge value.
    std::vector<std::vector<int>> rhythms[3];
    int low, high;  // degrees of its range
    // The share of the time until the next note that a note sounds: at 0.5, a note four steps long
    // lasts 240 of 480 ticks.
    double legato;
};

LeadStyle LeadOf(Style style) {
    switch (style) {
        case Style::Piano:
            return {{{{0}, {0, 8}}, {{0, 8}, {0, 4, 8}, {0, 8, 12}, {0, 4, 8, 12}},
                     {{0, 4, 8, 12}, {0, 4, 6, 8, 12}, {0, 2, 4, 8, 12}}},
                    7, 16, 1.0};
        case Style::LoFi:
            return {{{{0}, {0, 10}}, {{0, 6, 8}, {2, 8, 12}, {0, 4, 10}},
                     {{0, 4, 6, 10, 12}, {0, 3, 6, 8, 12}, {0, 6, 8, 10}}},
                    4, 12, 0.9};
        case Style::Reggae:
            return {{{{0}}, {{0, 4, 6, 12}, {2, 6, 8, 12}, {0, 6, 10}},
                     {{0, 2, 4, 8, 10, 12}, {0, 4, 6, 8, 12, 14}, {0, 4, 8, 10}}},
                    5, 13, 0.7};
        case Style::SynthPop:
            return {{{{0}}, {{0, 4, 6, 10, 12}, {0, 6, 8, 12}, {0, 4, 8, 10, 14}},
                     {{0, 2, 4, 6, 8, 10, 12}, {0, 3, 6, 8, 10, 12, 14}, {0, 4, 6, 8, 12}}},
                    5, 14, 0.8};
        case Style::Funk:
            return {{{{0}}, {{0, 3, 6, 10, 12}, {0, 2, 6, 9, 12}, {0, 6, 10}},
                     {{0, 3, 6, 8, 11, 14}, {0, 2, 4, 7, 10, 12, 14}, {0, 3, 6, 10, 12}}},
                    3, 11, 0.5};
        case Style::Rock:
            return {{{{0}}, {{0, 4, 8, 12}, {0, 4, 6, 8, 12}, {0, 6, 8, 12}},
                     {{0, 2, 4, 6, 8, 10, 12, 14}, {0, 4, 6, 8, 10, 12}, {0, 2, 4, 8, 12, 14}}},
                    2, 11, 0.7};
        case Style::Chiptune:
            return {{{{0}}, {{0, 2, 4, 6, 8, 10, 12, 14}, {0, 2, 4, 8, 10, 12}, {0, 4, 6, 8, 12, 14}},
                     {{0, 1, 2, 4, 6, 8, 9, 10, 12, 14}, {0, 2, 3, 4, 6, 8, 10, 11, 12, 14}}},
                    7, 17, 0.6};
        case Style::DrumAndBass:
            return {{{{0}}, {{0, 6, 12}, {0, 4, 10}, {0, 10}},
                     {{0, 3, 6, 8, 12}, {0, 2, 6, 10, 12}, {0, 6, 8, 12}}},
                    4, 13, 0.9};
    }
    return {};
}

// The lead: a two-bar motif per section, its pitches walking by a fixed contour and landing on
// chord tones on the strong steps, so repeats sound alike over changing chords.
void Arrangement::WriteLead(const std::vector<Section>& form) {
    const LeadStyle style = LeadOf(r.style);
    std::uint32_t bar = 0;
    // Carried from section to section and never reset, so a repeated motif keeps its contour but
    // starts from wherever the melody has arrived.
    int current = (style.low + style.high) / 2;
    for (const Section& s : form) {
        // The lead rests in the intros, outros and breaks, except the piano's, which is the song.
        bool silent = s.kind == Kind::Break ||
                      (s.energy == 0 && s.kind != Kind::End && r.style != Style::Piano);
        if (s.kind == Kind::End) {
            std::uint32_t t = bar * kBar;
            // Ends on the tonic, an octave higher for styles whose range starts at degree 7 or
            // above, so that the last note stays in the lead's register.
            lead.Add(t, kBar, key.Pitch(7 + (style.low >= 7 ? 7 : 0)), 100);
            Tap(t, 4);
            ++bar;
            continue;
        }
        if (silent) {
            bar += static_cast<std::uint32_t>(s.bars);
            continue;
        }
        const auto& choices = style.rhythms[s.energy];
        std::vector<int> first = rng.Pick(choices), second = rng.Pick(choices);
        std::vector<int> contour(12);
        for (int& step : contour) {
            // Gives -2 to 2. Most zeros are then turned into a single step up or down, which
            // leaves a repeated note about 8 times in 100.
            step = rng.Range(-2, 3);
            if (step == 0 && rng.Chance(60)) step = rng.Chance(50) ? 1 : -1;
        }
        if (s.kind == Kind::Bridge) std::reverse(contour.begin(), contour.end());
        std::size_t at = 0;
        for (int b = 0; b < s.bars; ++b, ++bar) {
            int root = s.chords[static_cast<std::size_t>(b) % s.chords.size()];
            bool phraseEnd = b % 4 == 3 || b + 1 == s.bars;
            std::vector<int> rhythm = phraseEnd && rng.Chance(50) ? std::vector<int>{0, 8}
                                                                  : (b % 2 == 0 ? first : second);
            // Rewinds the contour every second bar, which makes the motif two bars long; the odd
            // bar goes on where the even one stopped.
            if (b % 2 == 0) at = 0;
            for (std::size_t i = 0; i < rhythm.size(); ++i) {
                int step = rhythm[i];
                if (i > 0) current += contour[at++ % contour.size()];
                // Reflects the melody off the edges of its range rather than sticking there: with
                // a top of 14, degree 15 becomes 13.
                if (current > style.high) current = 2 * style.high - current;
                if (current < style.low) current = 2 * style.low - current;
                if (i == 0 || step % 4 == 0) current = NearestChordTone(current, root);
                // Snapping to a chord tone can step back out of the range. With a top of 14 and a
                // chord on degree 1, 14 snaps up to 15 and is brought back to 14, so here the
                // range wins over the chord.
                current = std::clamp(current, style.low, style.high);
                int next = i + 1 < rhythm.size() ? rhythm[i + 1] : 16;
                auto length = static_cast<std::uint32_t>((next - step) * kStep * style.legato);
                int accent = step == 0 ? 12 : step == 8 ? 6 : 0;
                std::uint32_t tick = bar * kBar + StepTick(step, groove.swing);
                int velocity = 88 + accent + 6 * s.energy;
                lead.Add(tick, std::max<std::uint32_t>(length, 60), key.Pitch(current), velocity);
                // The lead's accents: its downbeats, its long notes and its off-beat pushes.
                bool longNote = next - step >= 4;
                Tap(tick, step == 0 ? 3 : step % 4 == 0 ? 2 : longNote ? 2 : 1);
            }
        }
    }
}

}  // namespace

Piece ComposeSong(const SongRecipe& recipe) {
    Arrangement a(recipe);
    std::vector<Section> form = Form(recipe, a.rng);
    a.WriteLead(form);
    std::uint32_t bar = 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const Section& s = form[i];
        // In an endless song the first section follows the last, so the final bar's walking bass
        // and fill lead into the loop's start.
        const Section* next = i + 1 < form.size() ? &form[i + 1] : (recipe.endless ? &form[0] : nullptr);
        for (int b = 0; b < s.bars; ++b, ++bar) {
            std::uint32_t t = bar * kBar;
            int root = s.chords[static_cast<std::size_t>(b) % s.chords.size()];
            int nextRoot = b + 1 < s.bars ? s.chords[static_cast<std::size_t>(b + 1) % s.chords.size()]
                                          : (next ? next->chords[0] : 0);
            // A fill ends every section that leads into a louder one or a verse.
            bool fill = b + 1 == s.bars && next && s.kind != Kind::Break && s.kind != Kind::End &&
                        s.energy > 0 && (next->energy >= s.energy || next->kind == Kind::Verse);
            // Verse to chorus, chorus to chorus and chorus to verse get a fill; going into a
            // bridge from a chorus, or into a break or outro, does not.
            a.WriteDrums(s, b, t, fill, b == 0);
            a.WriteBass(s, b, t, root, nextRoot);
            a.WriteChords(s, t, root);
            // The piano's and reggae's intros carry the song on their own: their downbeats are
            // beats, so the game starts with the music rather than seconds into it.
            if (s.kind == Kind::Intro && (recipe.style == Style::Piano || recipe.style == Style::Reggae))
                a.Tap(t, 4);
        }
    }
    Piece piece;
    piece.name = recipe.name;
    piece.bpm = recipe.bpm;
    piece.text = "Lanefall song composer, seed " + std::to_string(recipe.seed);
    piece.endTick = bar * kBar;

    // The beat track: the most telling moments first, each kept only when no beat already kept
    // lies closer than the levels' rate limit allows; sections take more as their energy rises.
    std::map<std::uint32_t, int> energyAt;
    {
        std::uint32_t from = 0;
        for (const Section& s : form) {
            energyAt[from] = s.energy;
            from += static_cast<std::uint32_t>(s.bars) * kBar;
        }
    }
    // Finds the last section starting at or before the tick. The first section is entered at tick
    // 0, so stepping back from upper_bound always lands on an entry.
    auto energyOf = [&](std::uint32_t tick) { return std::prev(energyAt.upper_bound(tick))->second; };
    // Converts milliseconds to ticks, rounded up so that the spacing is never shorter than asked:
    // 110 ms at 128 BPM is 112.64 ticks, which becomes 113.
    const auto gap = static_cast<std::uint32_t>(
        std::ceil(recipe.gapMs / 60000.0 * recipe.bpm * kPpq));
    std::vector<Arrangement::Candidate> taps = a.taps;
    // Going through the strongest moments first means a weak one cannot take the place of a
    // downbeat nearby; among equals the earlier one wins.
    std::stable_sort(taps.begin(), taps.end(), [](const auto& x, const auto& y) {
        return x.priority != y.priority ? x.priority > y.priority : x.tick < y.tick;
    });
    std::set<std::uint32_t> kept;
    // Placing both ends beforehand also keeps other beats at least the gap away from the loop
    // point on either side.
    if (recipe.endless) kept = {0, piece.endTick};  // the loop point stands for the downbeat
    for (const auto& c : taps) {
        if (c.tick >= piece.endTick) continue;
        // In a verse with busy 0 the bar is 3, so kicks on the beats, snares and the lead's
        // downbeats pass. In a chorus with busy 1 it is 4 - 2 - 1 = 1 and everything passes; a
        // quiet section with busy 0 takes only priority 4.
        if (c.priority < std::max(1, 4 - energyOf(c.tick) - recipe.busy)) continue;
        // The set is sorted, so checking the nearest kept beat on each side is enough to hold the
        // gap against all of them.
        auto after = kept.lower_bound(c.tick);
        if (after != kept.end() && *after - c.tick < gap) continue;
        if (after != kept.begin() && c.tick - *std::prev(after) < gap) continue;
        kept.insert(c.tick);
    }
    Part beat{std::string(midi::kBeatTrackName), 15, 0, 0, 64, 0, {}};
    for (std::uint32_t tick : kept) {
        // Tick 0 was only there to hold its place; the previous pass's last beat stands for it.
        if (recipe.endless && tick == 0) continue;
        // The timer starts each pass from its last beat, so the last beat is the loop point: a
        // note a tick before the end, where the next pass's downbeat is about to sound.
        beat.Add(tick == piece.endTick ? tick - 1 : tick, 1, 60, 1);
    }

    piece.parts.push_back(std::move(beat));
    piece.parts.push_back(std::move(a.lead));
    piece.parts.push_back(std::move(a.comp));
    if (recipe.band.pad >= 0) piece.parts.push_back(std::move(a.pad));
    piece.parts.push_back(std::move(a.bass));
    piece.parts.push_back(std::move(a.drums));
    // Returns before the shift below, because added silence would be heard on every pass and would
    // break the loop's length in whole bars.
    if (recipe.endless) return piece;
    // Two beats of silence first: a beat at the very start of a song would come before any
    // frame time has passed, and the play screen's rate limit drops such a beat.
    const std::uint32_t leadIn = 2 * kPpq;
    // All parts move together, the beat track included, so the beats stay on the notes they were
    // taken from.
    for (Part& part : piece.parts)
        for (Note& n : part.notes) n.tick += leadIn;
    // The closing bar rings on for two more beats before the clip ends.
    piece.endTick += leadIn + 2 * kPpq;
    return piece;
}

}  // namespace lanefall::compose
