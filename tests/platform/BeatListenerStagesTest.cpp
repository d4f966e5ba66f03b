#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/listen/BeatListener.hpp"
#include "platform/listen/BeatListenerStages.hpp"

namespace lanefall {
namespace {

using namespace platform::listening;
using platform::Onset;

constexpr double kHops = 86.1328125;  // 44100 / 512

// A strength of unit pulses at the given hops, zero elsewhere.
std::vector<double> pulses(std::size_t length, const std::vector<std::pair<double, double>>& at) {
    std::vector<double> e(length, 0.0);
    for (auto [hop, height] : at) {
        const auto i = static_cast<std::size_t>(std::lround(hop));
        if (i < length) e[i] += height;
    }
    return e;
}

// The octave stage's beats, in seconds, when the tempo stage heard `handedBpm` throughout.
std::vector<double> settledSeconds(const std::vector<double>& e, const std::vector<double>& bass,
                                   double handedBpm) {
    const std::vector<double> period(e.size(), 60 * kHops / handedBpm);
    std::vector<double> seconds;
    for (double b : SettleOctave(e, bass, period, kHops, PlaceBeats(e, period, nullptr), nullptr))
        seconds.push_back(b / kHops);
    return seconds;
}

// How many of `seconds` lie on the even pulses of `bpm` counted from 1 s.
std::size_t onEvenPulses(const std::vector<double>& seconds, double bpm) {
    std::size_t even = 0;
    for (double t : seconds) even += std::lround((t - 1) / (60 / bpm)) % 2 == 0 ? 1 : 0;
    return even;
}

// A mono clip: decaying noise bursts at `clicks` (seconds) over a hiss of `hissDb` dBFS RMS.
platform::ClipRef clicksOverHiss(const std::vector<double>& clicks, double seconds, double hissDb,
                                 double hissUntil) {
    const int rate = 44100;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * rate));
    std::uint32_t noise = 99;
    auto white = [&] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(noise >> 16) / 32768.0 - 1.0;  // RMS 1/sqrt(3)
    };
    const double hiss = std::pow(10.0, hissDb / 20) * std::sqrt(3.0) * 32767;
    for (std::size_t i = 0; i < static_cast<std::size_t>(hissUntil * rate); ++i)
        pcm[i] = static_cast<std::int16_t>(hiss * white());
    for (double t : clicks) {
        const auto start = static_cast<std::size_t>(t * rate);
        for (std::size_t i = 0; i < 800 && start + i < pcm.size(); ++i)
            pcm[start + i] = static_cast<std::int16_t>(20000 * white() *
                                                       std::exp(-static_cast<double>(i) / 150.0));
    }
    return std::make_shared<const platform::AudioClip>("clicks", 1, rate, std::move(pcm));
}

TEST(ListeningStages, DetectionHearsTheClicksAndTheFirstSoundAboveTheSilenceLevel) {
    std::vector<double> clicks;
    for (double t = 2.0; t < 8; t += 0.5) clicks.push_back(t);
    struct Case {
        const char* name;
        double hissDb;
        double firstSound;
    };
    // The threshold is -50 dB: a hiss above it is sound, one below is silence.
    const Case cases[] = {{"a hiss at -45 dB is sound", -45, 0.0},
                          {"a hiss at -58 dB is silence", -58, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Detection d = Detect(*clicksOverHiss(clicks, 9, c.hissDb, 1.5), nullptr, nullptr);
        ASSERT_FALSE(d.strength.empty());
        EXPECT_NEAR(d.firstSound, c.firstSound, 0.015);
        // Every click is an onset; the strengths run up to 1.
        std::size_t heard = 0;
        float strongest = 0;
        for (const Onset& o : d.onsets) {
            strongest = std::max(strongest, o.strength);
            for (double t : clicks) heard += std::abs(o.time - t) < 0.02 ? 1 : 0;
        }
        EXPECT_EQ(heard, clicks.size());
        EXPECT_FLOAT_EQ(strongest, 1.0f);
        // The strength peaks at the clicks: each click's hop outweighs the hops between.
        for (double t : clicks) {
            const double hop = (t - d.startSeconds) * d.hopsPerSecond;
            EXPECT_GT(d.strength[static_cast<std::size_t>(std::lround(hop))],
                      4 * d.strength[static_cast<std::size_t>(std::lround(hop + 20))])
                << "at " << t;
        }
    }
}

// Bowed notes: each a new pitch swelling in over `attack` seconds and held to the next.
platform::ClipRef swells(double every, double attack, double seconds) {
    const int rate = 44100;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * rate));
    const double pitches[] = {220, 277, 330, 262};
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto note = static_cast<std::size_t>(t / every);
        const double since = t - static_cast<double>(note) * every;
        const double level = std::min(1.0, since / attack);
        pcm[i] = static_cast<std::int16_t>(
            8000 * level * std::sin(2 * std::numbers::pi * pitches[note % 4] * since));
    }
    return std::make_shared<const platform::AudioClip>("swells", 1, rate, std::move(pcm));
}

TEST(ListeningStages, DetectionHearsSlowAttacksAsOnsets) {
    const double every = 0.75;
    const Detection d = Detect(*swells(every, 0.06, 12), nullptr, nullptr);
    ASSERT_FALSE(d.strength.empty());
    // Every note after the first has an onset within its swell, and no more than one.
    for (double start = every; start + every < 12; start += every) {
        std::size_t near = 0;
        for (const Onset& o : d.onsets) near += o.time > start - 0.03 && o.time < start + 0.1;
        EXPECT_EQ(near, 1u) << "the note at " << start << " s";
    }
}

// Reed chords struck every `every` seconds and held, their level throbbing 20 times a second
// (an accordion's tremolo).
platform::ClipRef throbbingChords(double every, double seconds) {
    const int rate = 44100;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * rate));
    const double roots[] = {220, 294, 330, 262};
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto note = static_cast<std::size_t>(t / every);
        const double since = t - static_cast<double>(note) * every;
        const double throb = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 20 * since);
        double v = 0;
        for (double ratio : {1.0, 1.26, 1.5})
            v += std::sin(2 * std::numbers::pi * roots[note % 4] * ratio * since);
        pcm[i] = static_cast<std::int16_t>(6000 * std::min(1.0, since / 0.01) * throb * v);
    }
    return std::make_shared<const platform::AudioClip>("tremolo", 1, rate, std::move(pcm));
}

TEST(ListeningStages, TheAttackRisesWhereAChordStartsNotWhereItThrobs) {
    const double every = 0.8;
    const Detection d = Detect(*throbbingChords(every, 10), nullptr, nullptr);
    ASSERT_EQ(d.attack.size(), d.strength.size());
    auto highest = [&](double from, double to) {
        double m = 0;
        for (std::size_t i = 0; i < d.attack.size(); ++i) {
            const double t = d.Seconds(static_cast<double>(i));
            if (t >= from && t < to) m = std::max(m, d.attack[i]);
        }
        return m;
    };
    for (double start = every; start + every < 10; start += every) {
        const double struck = highest(start - 0.03, start + 0.04);
        EXPECT_GT(struck, 3.0) << "the chord at " << start << " s";
        EXPECT_LT(highest(start + 0.06, start + every - 0.03), 0.02 * struck)
            << "the throbs after " << start << " s";
    }
}

TEST(ListeningStages, OnsetsMoveBackToWhereTheirClimbStarts) {
    Detection d;
    d.hopsPerSecond = 100;  // 10 ms a hop
    d.attack.assign(100, 0.0);
    // A bowed note climbing over six hops to its peak at hop 26, a struck one at hop 60, and a
    // slope too long to be one note's up to hop 90 (the climb is cut at eight hops).
    const double slow[] = {0.1, 0.2, 0.6, 0.7, 0.8, 0.9, 1.0};
    for (int i = 0; i < 7; ++i) d.attack[static_cast<std::size_t>(20 + i)] = slow[i];
    // A swell's tremolo climbing to hop 44 with a dip every other hop.
    const double tremolo[] = {0.7, 0.1, 0.8, 0.2, 1.0};
    for (int i = 0; i < 5; ++i) d.attack[static_cast<std::size_t>(40 + i)] = tremolo[i];
    d.attack[59] = 0.2;
    d.attack[60] = 1.0;
    for (int i = 0; i <= 20; ++i) d.attack[static_cast<std::size_t>(70 + i)] = 0.5 + 0.025 * i;
    // The plain rise climbs into the struck note (a chord swelling just before it): the onset
    // stays where the note's own attack starts.
    d.strength.assign(100, 0.0);
    for (int i = 0; i < 8; ++i) d.strength[static_cast<std::size_t>(53 + i)] = 0.6 + 0.05 * i;
    // Onsets as the detectors report them, a hop or so off their peaks.
    d.onsets = {{0.25, 1.0f}, {0.45, 0.9f}, {0.61, 0.8f}, {0.90, 0.7f}};
    MoveOnsetsToRiseStarts(d);
    ASSERT_EQ(d.onsets.size(), 4u);
    const double expected[] = {0.22, 0.40, 0.60, 0.82};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(d.onsets[i].time, expected[i], 1e-9) << i;
}

TEST(ListeningStages, TempoFollowsARampAndAStepWithoutJumpingAnOctave) {
    struct Case {
        const char* name;
        double fromBpm, toBpm;
        bool step;       // a sudden change halfway, else a ramp
        double offBeat;  // the height of a pulse halfway between beats
    };
    const Case cases[] = {
        {"a ramp from 100 to 135 BPM", 100, 135, false, 0},
        {"a step from 90 to 122 BPM", 90, 122, true, 0},
        {"a steady 120 BPM with strong off-beats", 120, 120, false, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> at;
        const double seconds = 60;
        double t = 1;
        while (t < seconds) {
            const double f = t / seconds;
            const double bpm =
                c.step ? (f < 0.5 ? c.fromBpm : c.toBpm) : c.fromBpm + (c.toBpm - c.fromBpm) * f;
            at.push_back({t * kHops, 1.0});
            if (c.offBeat > 0) at.push_back({(t + 30 / bpm) * kHops, c.offBeat});
            t += 60 / bpm;
        }
        const auto length = static_cast<std::size_t>(seconds * kHops);
        const Tempo tempo = FollowTempo(pulses(length, at), kHops, nullptr);
        ASSERT_EQ(tempo.period.size(), length);
        EXPECT_GT(tempo.strength, 0.3);
        // Near the start and near the end the period is the beat's there, within 4 %.
        for (double where : {0.12, 0.9}) {
            const double bpm = c.step ? (where < 0.5 ? c.fromBpm : c.toBpm)
                                      : c.fromBpm + (c.toBpm - c.fromBpm) * where;
            const double found =
                60 * kHops /
                tempo.period[static_cast<std::size_t>(where * static_cast<double>(length))];
            EXPECT_NEAR(found, bpm, 0.04 * bpm) << "at " << where * seconds << " s";
        }
    }
}

TEST(ListeningStages, BeatsFallOnTheStrongPulseAndSettleAtTheTappedLevel) {
    const std::size_t length = static_cast<std::size_t>(40 * kHops);
    auto grid = [&](double bpm, auto height) {
        std::vector<std::pair<double, double>> at;
        int i = 0;
        for (double t = 1; t < 39; t += 60 / bpm, ++i) at.push_back({t * kHops, height(i)});
        return at;
    };
    auto onGrid = [&](const std::vector<double>& beats, double bpm, int phase, int every) {
        std::size_t on = 0;
        for (double b : beats) {
            const double beat = (b / kHops - 1) / (60 / bpm);
            const long k = std::lround(beat);
            if (std::abs(beat - static_cast<double>(k)) < 0.1 &&
                ((k - phase) % every + every) % every == 0)
                ++on;
        }
        return on;
    };
    struct Case {
        const char* name;
        double bpm;
        std::vector<double> heights;  // repeating, one a pulse
        int phase, every;             // which pulses the beats must land on
        double expectBpm;
    };
    const Case cases[] = {
        // The pulse at 160 BPM, its odd pulses strong: the odd ones are the beat at 80.
        {"a fast pulse with its odd ones strong keeps the odd ones", 160, {0.3, 1.0}, 1, 2, 80},
        {"a compound metre's eighths keep the dotted beat", 198, {1.0, 0.4, 0.4}, 0, 3, 66},
        {"an even fast pulse stays", 170, {1.0, 0.9}, 0, 1, 170},
        {"a slow pulse with an off-beat as strong is doubled", 100, {1.0, 1.0}, 0, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tempo stage is handed the pulse itself; the octave is settled from the beats.
        const double pulseBpm = c.expectBpm == 200 ? 100 : c.bpm;
        std::vector<std::pair<double, double>> at = grid(c.bpm, [&](int i) {
            return c.heights[static_cast<std::size_t>(i) % c.heights.size()];
        });
        if (c.expectBpm == 200)  // the off-beats, as strong as the beats
            for (auto& [hop, h] : grid(c.bpm, [](int) { return 1.0; }))
                at.push_back({hop + 30 / c.bpm * kHops, h});
        const std::vector<double> e = pulses(length, at);
        const std::vector<double> period(length, 60 * kHops / pulseBpm);
        std::vector<double> beats = PlaceBeats(e, period, nullptr);
        ASSERT_GT(beats.size(), 30u);
        beats = SettleOctave(e, {}, period, kHops, beats, nullptr);
        std::vector<double> seconds;
        for (double b : beats) seconds.push_back(b / kHops);
        EXPECT_NEAR(TempoOf(seconds), c.expectBpm, 0.02 * c.expectBpm);
        const double gridBpm = c.expectBpm == 200 ? 200 : c.bpm;
        EXPECT_GE(onGrid(beats, gridBpm, c.phase, c.every) * 10, beats.size() * 9);
    }
}

TEST(ListeningStages, BeatsLandOnTheBassStartingJustOffThem) {
    // Beats at 112 BPM, as placed on a swell's peak that comes before each bass note.
    const double gap = 60 * kHops / 112;
    const std::size_t length = static_cast<std::size_t>(30 * kHops);
    struct Case {
        const char* name;
        double onBeat;   // the bass's height on the placed beats
        double offBeat;  // and `at` hops after them
        double at;
        double expectShift;
    };
    const Case cases[] = {
        {"the bass 70 ms after the beats", 0, 1, 6, 6},
        {"the bass 60 ms before the beats", 0, 1, -5, -5},
        {"the bass on the beats", 1, 0, 6, 0},
        {"the bass on the off-beats, out of reach", 0, 1, gap / 2, 0},
        {"a little more bass just off the beats than on them", 1, 1.05, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> beats;
        std::vector<std::pair<double, double>> low;
        for (double b = kHops; b < static_cast<double>(length) - kHops; b += gap) {
            beats.push_back(std::round(b));
            low.push_back({beats.back(), c.onBeat});
            low.push_back({beats.back() + c.at, c.offBeat});
        }
        const std::vector<double> landed = LandOnBass(pulses(length, low), kHops, beats);
        ASSERT_EQ(landed.size(), beats.size());
        // Within a hop of the bass: the beat is put on the strength's peak later.
        for (std::size_t i = 0; i < beats.size(); ++i)
            EXPECT_NEAR(landed[i] - beats[i], c.expectShift, 1.0) << "beat " << i;
    }
}

TEST(ListeningStages, AFastPulseIsHalvedOnItsBassUnlessTheOthersAreABackbeat) {
    const std::size_t length = static_cast<std::size_t>(40 * kHops);
    const double bpm = 200;
    struct Case {
        const char* name;
        double between;  // the bass-less pulses' height, the bassy ones' being 1
        double expectBpm;
    };
    const Case cases[] = {
        {"weak chords between the bass notes", 0.4, 100},
        {"a snare nearly as loud between the kicks", 0.85, 200},
        {"off-beat chords louder than the bass notes", 1.3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> all, low;
        int i = 0;
        for (double t = 1; t < 39; t += 60 / bpm, ++i) {
            all.push_back({t * kHops, i % 2 == 0 ? 1.0 : c.between});
            if (i % 2 == 0) low.push_back({t * kHops, 1.0});
        }
        const std::vector<double> e = pulses(length, all), bass = pulses(length, low);
        const std::vector<double> seconds = settledSeconds(e, bass, bpm);
        ASSERT_GT(seconds.size(), 30u);
        EXPECT_NEAR(TempoOf(seconds), c.expectBpm, 0.02 * c.expectBpm);
        // Halved, the bass notes are the ones kept.
        if (c.expectBpm == 100) {
            EXPECT_EQ(onEvenPulses(seconds, bpm), seconds.size());
        }
    }
}

TEST(ListeningStages, AFastPulseRestingOneBeatInFourIsHalvedOnItsBassierHalf) {
    const std::size_t length = static_cast<std::size_t>(40 * kHops);
    const double bpm = 152;
    struct Case {
        const char* name;
        double resting;  // the third pulse of each four, the others near 1
        double expectBpm;
    };
    const Case cases[] = {
        {"a one-drop's empty beat between the off-beat chords", 0.25, 76},
        {"four nearly even beats", 0.8, 152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> all, low;
        int i = 0;
        for (double t = 1; t < 39; t += 60 / bpm, ++i) {
            const int k = i % 4;
            all.push_back({t * kHops, k == 0 ? 1.0 : k == 2 ? c.resting : 0.9});
            // Bass on both halves, too evenly to tell on its own, a little more on the beats.
            low.push_back({t * kHops, k == 0 ? 1.0 : k == 2 ? 0.2 : 0.5});
        }
        const std::vector<double> e = pulses(length, all), bass = pulses(length, low);
        const std::vector<double> seconds = settledSeconds(e, bass, bpm);
        ASSERT_GT(seconds.size(), 30u);
        EXPECT_NEAR(TempoOf(seconds), c.expectBpm, 0.02 * c.expectBpm);
        if (c.expectBpm == 76) {
            EXPECT_EQ(onEvenPulses(seconds, bpm), seconds.size());
        }
    }
}

TEST(ListeningStages, AMiddlingPulseIsTwoThirdsOfAFastBeatWhoseEveryBeatIsStrong) {
    const std::size_t length = static_cast<std::size_t>(40 * kHops);
    struct Case {
        const char* name;
        double bpm;        // the music's pulse
        double offBeat;    // the height of a pulse halfway between, the beats' being 1
        double handedBpm;  // what the tempo stage heard
        double expectBpm;
    };
    const Case cases[] = {
        {"drum and bass heard at two thirds", 174, 0, 116, 174},
        {"a straight pulse with weak off-beats", 120, 0.3, 120, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> at;
        for (double t = 1; t < 39; t += 60 / c.bpm) {
            at.push_back({t * kHops, 1.0});
            if (c.offBeat > 0) at.push_back({(t + 30 / c.bpm) * kHops, c.offBeat});
        }
        const std::vector<double> seconds = settledSeconds(pulses(length, at), {}, c.handedBpm);
        EXPECT_NEAR(TempoOf(seconds), c.expectBpm, 0.02 * c.expectBpm);
    }
}

TEST(ListeningStages, APulseOfDottedEighthsIsHeardAsFourSixteenthsWhenTheBarSaysSo) {
    const std::size_t length = static_cast<std::size_t>(40 * kHops);
    struct Case {
        const char* name;
        double bpm;                                   // the music's beat
        int division;                                 // pulses a beat
        std::vector<std::pair<int, double>> accents;  // (pulse of the bar, height added)
        double handedBpm;                             // what the tempo stage heard
    };
    const Case cases[] = {
        // Sixteenths under kick and bass three and four apart, a backbeat on two and four:
        // heard at 128, whose halves fall between the sixteenths.
        {"a syncopated groove at 96 heard at its dotted eighths",
         96,
         4,
         {{0, 1.0}, {3, 1.0}, {7, 1.0}, {10, 1.0}, {13, 1.0}, {4, 0.9}, {12, 0.9}},
         128},
        // A shuffle's halves are as empty, but its bars are of its own beats.
        {"a shuffle keeps its beat", 120, 3, {{0, 1.0}, {3, 0.7}, {6, 1.0}, {9, 0.7}}, 120},
        // Eighths under a two-step heard at two thirds: its bar at three quarters that rate is
        // two of its bars, and the beat is three halves the rate heard.
        {"drum and bass heard at two thirds",
         174,
         2,
         {{0, 1.0}, {5, 1.0}, {2, 1.0}, {6, 1.0}},
         116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double pulse = 60 / c.bpm / c.division;
        const int bar = 4 * c.division;
        std::vector<std::pair<double, double>> at;
        int i = 0;
        for (double t = 1; t < 39; t += pulse, ++i) {
            // A shuffle sounds only its beats and their swung thirds.
            if (c.division == 3 && i % 3 == 1) continue;
            at.push_back({t * kHops, 0.3});
            for (auto [where, height] : c.accents)
                if (i % bar == where) at.push_back({t * kHops, height});
        }
        const std::vector<double> seconds = settledSeconds(pulses(length, at), {}, c.handedBpm);
        ASSERT_GT(seconds.size(), 30u);
        std::size_t onBeat = 0;
        for (double t : seconds) {
            const double beat = (t - 1) * c.bpm / 60;
            onBeat += std::abs(beat - std::round(beat)) < 0.05 ? 1 : 0;
        }
        EXPECT_NEAR(TempoOf(seconds), c.bpm, 0.02 * c.bpm);
        EXPECT_GE(onBeat * 10, seconds.size() * 9);
    }
}

TEST(ListeningStages, AMiddlingPulseStrongAndWeakByTurnsOverWeakerHalvesIsHalved) {
    const std::size_t length = static_cast<std::size_t>(40 * kHops);
    const double bpm = 112;
    struct Case {
        const char* name;
        double alternate;  // every other pulse's height, the others' being 1
        double halves;     // a pulse's halves' height
        double expectBpm;
    };
    const Case cases[] = {
        {"a slow arpeggio's eighths over its sixteenths", 0.25, 0.2, 56},
        {"alternates only a little weaker", 0.5, 0.2, 112},
        {"off-beats nearly as loud as the beats", 0.25, 0.55, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> at;
        int i = 0;
        for (double t = 1; t < 39; t += 60 / bpm, ++i) {
            at.push_back({t * kHops, i % 2 == 0 ? 1.0 : c.alternate});
            at.push_back({(t + 30 / bpm) * kHops, c.halves});
        }
        const std::vector<double> seconds = settledSeconds(pulses(length, at), {}, bpm);
        ASSERT_GT(seconds.size(), 30u);
        EXPECT_NEAR(TempoOf(seconds), c.expectBpm, 0.02 * c.expectBpm);
        // Halved, the strong pulses are the ones kept.
        if (c.expectBpm == 56) {
            EXPECT_EQ(onEvenPulses(seconds, bpm), seconds.size());
        }
    }
}

TEST(ListeningStages, BeatSecondsLieOnTheirPeaksBetweenTheFirstAndTheLastSound) {
    Detection heard;
    heard.hopsPerSecond = 100;
    heard.startSeconds = 0.005;
    heard.firstSound = 0.1;
    heard.strength.assign(200, 0.0);
    // A peak at hop 50 leaning towards hop 51: its top is a sixth of a hop later.
    heard.strength[49] = 1;
    heard.strength[50] = 2;
    heard.strength[51] = 1.5;
    // The last sound starts at hop 120; what follows is a tail that does not rise.
    heard.strength[120] = 1.5;
    for (std::size_t i = 121; i < 200; ++i) heard.strength[i] = 0.5;
    // Before the first sound, on the peak, on a flat hop, and past the last sound's 0.1 s.
    const std::vector<double> seconds = BeatSeconds(heard, {5, 50, 100, 129, 140});
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_NEAR(seconds[0], 0.005 + (50 + 1.0 / 6) / 100, 1e-9);
    EXPECT_NEAR(seconds[1], 1.005, 1e-9);
    EXPECT_NEAR(seconds[2], 1.295, 1e-9);
}

TEST(ListeningStages, TempoCountsTheBeatsEachGapSpans) {
    // Two single gaps and one of two beats, a little long: 2.02 s over four beats.
    EXPECT_NEAR(TempoOf({0, 0.5, 1.0, 2.02}), 60 * 4 / 2.02, 0.01);
    EXPECT_EQ(TempoOf({1.0}), 0);
}

TEST(ListeningStages, ObstaclesSitOnNearOnsetsAfterTheFirstSoundAndKeepTheGap) {
    // Beats every half second from 1 s; onsets 60 ms after the first beats (close enough to
    // take), faint ones 80 ms after the later ones (too far, and too weak to stand alone), one
    // strong onset before the first sound and one 0.14 s after a kept one (inside the gap).
    std::vector<Onset> onsets{{0.4, 1.0f}};
    std::vector<double> beats;
    for (int i = 0; i < 8; ++i) {
        const double b = 1.0 + 0.5 * i;
        beats.push_back(b);
        onsets.push_back({b + (i < 4 ? 0.06 : 0.08), i < 4 ? 0.5f : 0.1f});
    }
    onsets.push_back({1.2, 1.0f});
    std::sort(onsets.begin(), onsets.end(),
              [](const Onset& a, const Onset& b) { return a.time < b.time; });
    const std::vector<double> times = ObstacleTimes(beats, onsets, 0.9, 0.3);
    const std::vector<double> expected{1.06, 1.56, 2.06, 2.56};
    ASSERT_EQ(times.size(), expected.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9);
}

// The files are refused when opened; a clip made in code is not listened to either, since the
// tempo search would run for hours at such a rate.
TEST(ListeningStages, AClipOfAnAbsurdRateOrChannelCountIsNotListenedTo) {
    const platform::AudioClip fast("x", 1, 2147483647, std::vector<std::int16_t>(1 << 16, 100));
    const platform::AudioClip wide("x", 12, 44100, std::vector<std::int16_t>(12 << 14, 100));
    for (const platform::AudioClip* clip : {&fast, &wide}) {
        EXPECT_TRUE(Detect(*clip, nullptr, nullptr).strength.empty());
        EXPECT_TRUE(platform::ListenForBeats(*clip, 0.3).beats.empty());
    }
}

// Blocks its first read until released; says when it is done with.
class HeldReader final : public platform::PcmReader {
  public:
    HeldReader(std::shared_future<void> release, std::shared_ptr<std::promise<void>> started,
               std::shared_ptr<std::promise<bool>> closed, std::shared_ptr<int> reads)
        : release_(std::move(release)),
          started_(std::move(started)),
          closed_(std::move(closed)),
          reads_(std::move(reads)) {}
    ~HeldReader() override { closed_->set_value(releasedInTime_); }
    std::size_t Read(std::int16_t* out, std::size_t frames) override {
        if (++*reads_ == 1) started_->set_value();
        // The guard only ends a hang; the test fails if it is reached.
        releasedInTime_ = release_.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        std::fill(out, out + frames, std::int16_t{1000});
        return frames;
    }
    bool Rewind() override { return true; }

  private:
    std::shared_future<void> release_;
    std::shared_ptr<std::promise<void>> started_;
    std::shared_ptr<std::promise<bool>> closed_;
    std::shared_ptr<int> reads_;
    bool releasedInTime_ = false;
};

TEST(ListeningStages, ACancelledListeningIsLeftToEndOnItsOwn) {
    std::promise<void> release;
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> reading = started->get_future();
    auto closed = std::make_shared<std::promise<bool>>();
    std::future<bool> done = closed->get_future();
    auto reads = std::make_shared<int>(0);
    std::shared_future<void> released = release.get_future().share();
    auto clip = std::make_shared<const platform::AudioClip>(
        "held", 1, 44100, std::int64_t{44100 * 600},
        [=] { return std::make_unique<HeldReader>(released, started, closed, reads); });
    {
        platform::BeatListener listener(clip, 0.45);
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // Gone while its thread is held inside a read: nothing waits for the thread.
    }
    release.set_value();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(done.get()) << "the listener's end waited for its thread";
    // The cancel is seen at the next block: one read, no more.
    EXPECT_EQ(*reads, 1);
}

}  // namespace
}  // namespace lanefall
