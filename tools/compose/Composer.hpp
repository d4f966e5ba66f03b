#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/MidiFile.hpp"

namespace lanefall::compose {

constexpr std::uint32_t kPpq = 480;
constexpr std::uint32_t kEighth = kPpq / 2;
constexpr std::uint32_t kStep = kPpq / 4;  // a sixteenth, the grid of the patterns
constexpr std::uint32_t kBar = kPpq * 4;  // every piece is in 4/4

// Deterministic on every platform (the standard distributions are not).
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high).
    int Range(int low, int high) {
        return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low));
    }
    bool Chance(int percent) { return Range(0, 100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(Range(0, static_cast<int>(from.size())))];
    }

  private:
    std::uint64_t state_;
};

struct Note {
    std::uint32_t tick;
    std::uint32_t length;
    int key;
    int velocity;
};

// One instrument on one channel, written as one track.
struct Part {
    std::string name;
    int channel = 0;
    int program = 0;
    int volume = 100;  // channel volume, controller 7
    int pan = 64;
    int reverb = 40;
    std::vector<Note> notes;

    void Add(std::uint32_t tick, std::uint32_t length, int key, int velocity) {
        notes.push_back({tick, length, key, velocity});
    }
};

// A composed piece: the conductor track, then its parts in order.
struct Piece {
    std::string name;
    int bpm = 120;
    std::uint32_t endTick = 0;  // the end of the piece; the clip is cut to it
    std::string text;           // a text event in the conductor track
    std::vector<Part> parts;
};

midi::File ToMidi(const Piece& piece);

enum class Style { Piano, LoFi, Reggae, SynthPop, Funk, Rock, Chiptune, DrumAndBass };

// The scale a song's melody and chords take their notes from.
enum class Mode { Major, Minor, Dorian, Mixolydian, Lydian, Phrygian };

// What the drummer plays.
enum class Groove {
    Ballad,          // brushes: kick on 1 and 3, side stick, ride
    Straight,        // rock backbeat
    HalfTime,        // snare on 3
    Shuffle,         // swung eighths
    FourOnTheFloor,  // kick on every beat, off-beat hats
    Breakbeat,       // syncopated kick, ghost snares
    OneDrop,         // reggae: kick and rim on 3 only
    TwoStep,         // drum and bass: kick on 1 and the and of 3
    Funk,            // sixteenth hats, syncopated kick, ghost notes
    BoomBap,         // lazy swung hip-hop beat
    // Second grooves of the styles where two songs would otherwise share a drummer. Each keeps
    // its sister's kicks and backbeats, which are what the player taps, and changes everything
    // around them: cymbals, ghost notes, percussion.
    StraightRide,    // backbeat on the ride, claps doubling the snare, ghost kicks
    TwoStepRolling,  // shaker sixteenths, ride, ghost snares
    FunkOpen,        // open hats on the off-beats, cowbell, ghosts moved
    BreakbeatRide,   // ride and tambourine, ghost snares moved
    BoomBapRim,      // rim-shot shuffle and shaker, hats only in the choruses
};

// What the bass player plays.
enum class BassLine { Held, Eighths, Octaves, Walking, Syncopated, Reggae, Sub, Arpeggio };

// The General MIDI programs of a song's band (drum kits are programs on channel 10).
struct Band {
    int lead;
    int comp;  // the chord instrument
    int pad;   // held chords under the choruses; -1 for none
    int bass;
    int kit;
    int padVolume = 64;  // controller 7: some pad presets are far quieter than others
};

struct SongRecipe {
    const char* name;
    const char* category;
    Style style;
    int bpm;
    int tonic;  // MIDI key of the key's tonic, around middle C
    Mode mode;
    std::vector<int> progression;  // the verse's chords, scale degrees from 0, a bar each
    Groove groove;
    BassLine bass;
    Band band;
    int seconds;  // about how long the song lasts
    int busy;     // 0 to 2: how much of the music the beat track takes
    int gapMs;    // the shortest time between two beats the levels playing it accept
    std::uint64_t seed;
    // Made to repeat without end: no intro or ending, and the beat track's last note marks the
    // loop point, so the beat timer starting its next pass there stays with the music.
    bool endless = false;
};

// A song: its band's parts and a silent track named "Beat" whose notes are what a player taps
// (kicks, snares, the lead's accents), each on a note of the band.
Piece ComposeSong(const SongRecipe& recipe);

struct LoopRecipe {
    const char* name;
    int bpm;
    int tonic;
    bool minor;
    std::uint64_t seed;
    int bars;
};

// Menu music that loops seamlessly after its last bar.
Piece ComposeLoop(const LoopRecipe& recipe);

struct SoundRecipe {
    const char* name;
    const char* category;
    int program;
    std::vector<int> keys;  // played one after another, a sixteenth apart
    int velocity;
};

Piece ComposeSound(const SoundRecipe& recipe);

}  // namespace lanefall::compose
