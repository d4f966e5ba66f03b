#pragma once

#include <vector>

#include "compose/Composer.hpp"

namespace lanefall::compose {

inline int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

inline int Wrap7(int degree) {
    return ((degree % 7) + 7) % 7;
}

struct Key {
    int tonic;
    Mode mode;

    // Key of a scale degree counted from the tonic (7 is the tonic an octave up).
    int Pitch(int degree) const {
        static constexpr int kSteps[6][7] = {
            {0, 2, 4, 5, 7, 9, 11},  // major
            {0, 2, 3, 5, 7, 8, 10},  // minor
            {0, 2, 3, 5, 7, 9, 10},  // dorian
            {0, 2, 4, 5, 7, 9, 10},  // mixolydian
            {0, 2, 4, 6, 7, 9, 11},  // lydian
            {0, 1, 3, 5, 7, 8, 10},  // phrygian
        };
        int octave = FloorDiv(degree, 7);
        return tonic + 12 * octave + kSteps[static_cast<int>(mode)][degree - octave * 7];
    }

    // Keys of the chord on a root degree (a triad, or with its seventh), from the octave of a
    // base degree.
    std::vector<int> Chord(int root, int octaveDegree, bool seventh = false) const {
        int r = octaveDegree + Wrap7(root);
        std::vector<int> keys = {Pitch(r), Pitch(r + 2), Pitch(r + 4)};
        if (seventh) keys.push_back(Pitch(r + 6));
        return keys;
    }
};

inline bool InChord(int degree, int root) {
    int d = Wrap7(degree - root);
    return d == 0 || d == 2 || d == 4;
}

// The chord tone nearest to a degree, upwards on a tie.
inline int NearestChordTone(int degree, int root) {
    for (int distance = 0; distance < 4; ++distance) {
        if (InChord(degree + distance, root)) return degree + distance;
        if (InChord(degree - distance, root)) return degree - distance;
    }
    return degree;
}

enum Kit {
    Kick = 36,
    SideStick = 37,
    Snare = 38,
    Clap = 39,
    ClosedHat = 42,
    PedalHat = 44,
    OpenHat = 46,
    LowTom = 45,
    MidTom = 47,
    HighTom = 50,
    Crash = 49,
    Ride = 51,
    Tambourine = 54,
    Cowbell = 56,
    Shaker = 70,
};

}  // namespace lanefall::compose
