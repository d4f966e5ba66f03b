// Composes the game's music as standard MIDI files and writes the audio catalogue from them.
//
//   compose_songs --list                         the pieces, one "NAME KIND" line each, KIND
//                                                one of song, endless, loop and sound
//   compose_songs --midi DIR                     writes DIR/NAME.mid for every piece
//   compose_songs --catalogue DATA --midi DIR    writes DATA/*.json from the MIDI files in DIR
//
// Everything is seeded, so a run writes the same bytes every time.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compose/Composer.hpp"
#include "midi/BeatMap.hpp"
#include "midi/TempoMap.hpp"

namespace {

using namespace lanefall::compose;
namespace midi = lanefall::midi;
namespace fs = std::filesystem;

// The shortest time between two beats each category's levels take (their MaxFrequence and a
// frame more, the content test checks it against the levels): the tutorial's piano half a second.
constexpr int kPianoGap = 500, kGentleGap = 470, kSteadyGap = 420, kQuickGap = 350,
              kFastGap = 300, kEndlessGap = 320;

using M = Mode;
using G = Groove;
using B = BassLine;

// Tempos and beat densities rise from the tutorial's piano to drum and bass. Every song has its
// own key, mode, verse chords, groove, bass line and band (lead, chords, pad, bass, drum kit).
const std::vector<SongRecipe> kSongs = {
    {"Daybreak", "Piano", Style::Piano, 80, 60, M::Major, {0, 4, 5, 3}, G::Ballad, B::Held,
     {0, 0, 48, 32, 40}, 96, 0, kPianoGap, 101},
    {"Lantern", "Piano", Style::Piano, 86, 57, M::Minor, {0, 5, 2, 6}, G::Ballad, B::Held,
     {1, 46, 89, 42, 40}, 96, 0, kPianoGap, 102},
    {"Raindrops", "Piano", Style::Piano, 92, 53, M::Lydian, {0, 1, 0, 4}, G::Ballad, B::Held,
     {10, 2, 52, 33, 32}, 96, 0, kPianoGap, 103},
    {"Driftwood", "LoFi", Style::LoFi, 82, 62, M::Dorian, {0, 3, 6, 3}, G::BoomBap, B::Walking,
     {11, 4, -1, 33, 25}, 96, 0, kGentleGap, 701},
    {"Cocoa", "LoFi", Style::LoFi, 88, 51, M::Major, {1, 4, 0, 5}, G::BoomBapRim, B::Walking,
     {73, 5, 89, 32, 32}, 96, 0, kGentleGap, 702},
    {"Windowsill", "LoFi", Style::LoFi, 94, 55, M::Minor, {0, 5, 3, 4}, G::HalfTime, B::Held,
     {66, 26, 92, 35, 40}, 96, 0, kGentleGap, 703},
    {"Harbour", "Reggae", Style::Reggae, 96, 55, M::Major, {0, 3, 4, 3}, G::OneDrop, B::Reggae,
     {11, 28, 17, 35, 0}, 96, 1, kSteadyGap, 801},
    {"Coconut", "Reggae", Style::Reggae, 104, 62, M::Mixolydian, {0, 6, 3, 0}, G::OneDrop,
     B::Reggae, {22, 28, 17, 34, 8}, 96, 1, kSteadyGap, 802},
    {"Sunsplash", "Reggae", Style::Reggae, 112, 57, M::Dorian, {0, 3, 0, 4}, G::OneDrop,
     B::Reggae, {114, 24, 18, 38, 25}, 96, 1, kSteadyGap, 803},
    {"Neon", "SynthPop", Style::SynthPop, 112, 52, M::Minor, {0, 5, 2, 6}, G::FourOnTheFloor,
     B::Octaves, {81, 90, 89, 38, 24}, 96, 1, kGentleGap, 201},
    {"Skyline", "SynthPop", Style::SynthPop, 118, 50, M::Major, {0, 4, 5, 3}, G::StraightRide,
     B::Eighths, {80, 5, 95, 39, 25, 100}, 96, 1, kGentleGap, 202},
    {"Afterglow", "SynthPop", Style::SynthPop, 124, 55, M::Lydian, {0, 4, 1, 5}, G::Breakbeat,
     B::Octaves, {84, 62, 88, 38, 24, 116}, 96, 1, kGentleGap, 203},
    {"Strut", "Funk", Style::Funk, 100, 52, M::Dorian, {0, 3, 0, 3}, G::Funk, B::Syncopated,
     {61, 7, -1, 36, 0}, 96, 2, kQuickGap, 901},
    {"Velvet", "Funk", Style::Funk, 108, 57, M::Mixolydian, {0, 6, 3, 0}, G::FunkOpen, B::Syncopated,
     {65, 28, 16, 37, 8}, 96, 2, kQuickGap, 902},
    {"Sidewalk", "Funk", Style::Funk, 116, 60, M::Dorian, {0, 3, 6, 4}, G::Breakbeat,
     B::Syncopated, {27, 16, 16, 34, 0}, 96, 2, kQuickGap, 903},
    {"Gravel", "Rock", Style::Rock, 126, 64, M::Minor, {0, 6, 5, 6}, G::Straight, B::Eighths,
     {29, 30, -1, 34, 16}, 96, 1, kSteadyGap, 301},
    {"Ironclad", "Rock", Style::Rock, 134, 57, M::Phrygian, {0, 1, 0, 6}, G::HalfTime, B::Eighths,
     {30, 29, 48, 33, 0}, 96, 1, kSteadyGap, 302},
    {"Overdrive", "Rock", Style::Rock, 142, 62, M::Mixolydian, {0, 6, 3, 0}, G::Shuffle,
     B::Octaves, {18, 30, -1, 34, 8}, 96, 1, kSteadyGap, 303},
    {"Pixel", "Chiptune", Style::Chiptune, 150, 48, M::Major, {0, 4, 5, 3}, G::Straight,
     B::Arpeggio, {80, 81, -1, 38, 24}, 96, 2, kQuickGap, 401},
    {"Joystick", "Chiptune", Style::Chiptune, 158, 55, M::Mixolydian, {0, 6, 3, 0},
     G::FourOnTheFloor, B::Arpeggio, {81, 80, 98, 87, 25, 127}, 96, 2, kQuickGap, 402},
    {"Bossfight", "Chiptune", Style::Chiptune, 166, 57, M::Minor, {0, 5, 3, 4}, G::Breakbeat,
     B::Octaves, {86, 80, 90, 39, 24}, 96, 2, kQuickGap, 403},
    {"Undertow", "DrumAndBass", Style::DrumAndBass, 170, 53, M::Minor, {0, 5, 2, 6}, G::TwoStep,
     B::Sub, {85, 50, 94, 38, 24}, 96, 2, kFastGap, 1001},
    {"Breakneck", "DrumAndBass", Style::DrumAndBass, 174, 50, M::Phrygian, {0, 1, 0, 5},
     G::BreakbeatRide, B::Sub, {81, 4, 99, 39, 25, 100}, 96, 2, kFastGap, 1002},
    {"Hyperlane", "DrumAndBass", Style::DrumAndBass, 175, 55, M::Dorian, {0, 3, 6, 4},
     G::TwoStepRolling, B::Sub, {73, 11, 89, 33, 0}, 96, 2, kFastGap, 1003},
    // The looping mode's songs repeat without a seam and keep their beats in step on every pass.
    // The beat timer drops the last beat's overshoot as each pass starts, so their bars last a
    // whole number of 60 Hz frames (2 s, 5/3 s, 3/2 s): the loop point falls on a frame.
    {"Tideline", "Endless", Style::SynthPop, 120, 57, M::Minor, {0, 6, 5, 6}, G::FourOnTheFloor,
     B::Octaves, {82, 90, 95, 39, 24}, 90, 1, kEndlessGap, 601, true},
    {"Switchback", "Endless", Style::Rock, 144, 62, M::Major, {0, 5, 3, 4}, G::Straight,
     B::Eighths, {27, 29, -1, 33, 16}, 90, 1, kEndlessGap, 602, true},
    {"Circuit", "Endless", Style::Chiptune, 160, 53, M::Major, {0, 3, 4, 0}, G::Breakbeat,
     B::Arpeggio, {82, 84, 95, 39, 16}, 90, 2, kEndlessGap, 603, true},
};

// Both pieces go into the single catalogue MenuMusic.json, in this order. A name here is also the
// stem of the piece's MIDI file, so it has to differ from the names in the other two tables, or
// two pieces would share one path.
const std::vector<LoopRecipe> kLoops = {
    {"MenuDawn", 96, 60, false, 501, 16},
    {"MenuDusk", 84, 57, true, 502, 16},
};

// GM programs: glockenspiel, marimba, celesta; woodblock, steel drums, agogo, melodic tom.
const std::vector<SoundRecipe> kSounds = {
    {"SelectA", "Select", 9, {76, 83}, 90},
    {"SelectB", "Select", 12, {72, 79}, 96},
    {"SelectC", "Select", 8, {72, 76, 79}, 90},
    {"HitA", "Hit", 115, {72}, 110},
    {"HitB", "Hit", 114, {67}, 110},
    {"HitC", "Hit", 113, {70}, 110},
    {"HitD", "Hit", 117, {55}, 110},
};

// One piece as it appears in a catalogue. The name has to match the recipe's, because the clip
// path and the MIDI name in the JSON are both built from it.
struct Entry {
    std::string name;
    int bpm;
    float volume;
    // Filled for songs from their beat track. Loops and sounds leave it empty, which comes out as
    // an empty TimeSpawn array.
    std::vector<std::int32_t> delays;
};

// One JSON file to be written, with its entries in the order of the recipe tables.
struct Catalogue {
    // The file's stem without ".json", and the key by which WriteCatalogue finds a catalogue it
    // has already started. It can differ from the category: the category Menu goes to MenuMusic.
    std::string file;
    std::string category;
    // Written out as ThisType: MBG for songs, Menu for loops and Sound for effects.
    std::string channel;
    std::vector<Entry> entries;
};

// Dumping a JSON string value adds the quotes and escapes what needs it. Text that isn't valid
// UTF-8 makes dump throw, which ends the run through main's handler.
std::string Quote(const std::string& text) {
    return nlohmann::json(text).dump();
}

// %g keeps six significant digits and drops trailing zeros, so the float 0.8, which widens to
// 0.800000012, prints as 0.8, and 1.0 prints as 1. The value must be finite, since JSON has no way
// to write inf or nan.
std::string Number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// Readable JSON with each delay array wrapped in lines of numbers.
std::string CatalogueText(const Catalogue& c) {
    // The text is put together by hand, which fixes the order of the keys. Any string that comes
    // from a recipe has to pass through Quote to stay valid JSON.
    std::string out = "{\n";
    out += "  \"ThisGameType\": \"Standard\",\n  \"Level\": 0,\n";
    out += "  \"CategorieName\": " + Quote(c.category) + ",\n";
    out += "  \"ThisType\": " + Quote(c.channel) + ",\n";
    out += "  \"SetAudio\": [\n";
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const Entry& e = c.entries[i];
        out += "    {\n";
        out += "      \"AudioName\": " + Quote(e.name) + ",\n";
        out += "      \"Dossier\": \"audio/midi\",\n";
        out += "      \"Volume\": " + Number(e.volume) + ",\n";
        out += "      \"Pitch\": 1,\n";
        // A path without an extension: Daybreak gives audio/clips/Daybreak.
        out += "      \"Audio\": " + Quote("audio/clips/" + e.name) + ",\n";
        out += "      \"NameMidi\": " + Quote(e.name) + ",\n";
        out += "      \"BPM\": " + std::to_string(e.bpm) + ",\n";
        out += "      \"TimeSpawn\": [";
        // The row being filled, not yet part of the output. It starts with its own line break and
        // eight spaces, so nine characters of its size are not numbers.
        std::string line;
        for (std::size_t d = 0; d < e.delays.size(); ++d) {
            // The comma belongs to the item before it, so a wrapped row can't begin with one, and
            // the last delay has none.
            std::string item = std::to_string(e.delays[d]) + (d + 1 < e.delays.size() ? "," : "");
            // The space about to be added isn't counted, but the row's leading line break is, so a
            // wrapped row is at most 88 columns wide. With items such as "500," a row takes 16:
            // after 15 its size is 83 and 83 + 4 still fits, after 16 it is 88 and the next item
            // starts a new row.
            if (!line.empty() && line.size() + item.size() > 88) {
                out += line;
                line.clear();
            }
            line += (line.empty() ? "\n        " : " ") + item;
        }
        // The last row is still pending when the loop ends. With no delays it is empty and the
        // brackets close on the same line as "[]".
        out += line + (e.delays.empty() ? "]\n" : "\n      ]\n");
        // JSON allows no comma after the last element.
        out += i + 1 < c.entries.size() ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    return out;
}

// Replaces a file that is already there. Binary mode keeps each "\n" as one byte on every
// platform, so the output doesn't depend on where the tool runs.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show up only here. The stream keeps its error
    // state, so the one check after it covers a failed open, write or flush.
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": cannot write the file");
}

// Composes every piece afresh and stores it under its recipe's name, the path WriteCatalogue later
// reads it from. Files of pieces that have left the tables are not removed.
void WriteMidi(const fs::path& folder) {
    // Creates missing parents too, and accepts a folder that already exists.
    fs::create_directories(folder);
    for (const SongRecipe& r : kSongs)
        midi::WriteFile(ToMidi(ComposeSong(r)), folder / (std::string(r.name) + ".mid"));
    for (const LoopRecipe& r : kLoops)
        midi::WriteFile(ToMidi(ComposeLoop(r)), folder / (std::string(r.name) + ".mid"));
    for (const SoundRecipe& r : kSounds)
        midi::WriteFile(ToMidi(ComposeSound(r)), folder / (std::string(r.name) + ".mid"));
}

// Needs the files of an earlier WriteMidi run. All catalogues are gathered in memory before the
// first is written, so an exception while reading leaves the existing JSON files as they were.
void WriteCatalogue(const fs::path& data, const fs::path& midiFolder) {
    std::vector<Catalogue> catalogues;
    // Finds the catalogue for a file or starts it. Category and channel count only on the first
    // call for that file. The reference points into the vector and a later push_back can
    // invalidate it, so use it at once, as the callers below do.
    auto into = [&catalogues](const std::string& file, const std::string& category,
                              const std::string& channel) -> Catalogue& {
        for (Catalogue& c : catalogues)
            if (c.file == file) return c;
        catalogues.push_back({file, category, channel, {}});
        return catalogues.back();
    };
    // MIDI stores a tempo as whole microseconds per quarter note, so it rarely reads back exact:
    // 174 BPM kept as 344828 gives 173.9998, which rounds to 174 but would truncate to 173.
    auto bpmOf = [](const midi::File& f) {
        return static_cast<int>(std::lround(midi::TempoMap(f).StartBpm()));
    };
    // The delays come from the files on disk, as the content test derives them.
    for (const SongRecipe& r : kSongs) {
        midi::File f = midi::ReadFile(midiFolder / (std::string(r.name) + ".mid"));
        // A negative index means there is no such track. The delays depend on it, so a song
        // without one stops the run.
        int beat = midi::FindTrack(f, midi::kBeatTrackName);
        if (beat < 0) throw midi::MidiError(std::string(r.name) + ".mid has no beat track");
        into(r.category, r.category, "MBG")
            .entries.push_back(
                {r.name, bpmOf(f), 1.0f, midi::BeatDelays(f, midi::BeatSource::OfTrack(beat))});
    }
    // Loops get no delays, so they need no beat track.
    for (const LoopRecipe& r : kLoops) {
        midi::File f = midi::ReadFile(midiFolder / (std::string(r.name) + ".mid"));
        into("MenuMusic", "Menu", "Menu").entries.push_back({r.name, bpmOf(f), 0.8f, {}});
    }
    // Sounds are grouped by category: Select becomes SelectSounds.json with three entries, Hit
    // becomes HitSounds.json with four.
    for (const SoundRecipe& r : kSounds) {
        midi::File f = midi::ReadFile(midiFolder / (std::string(r.name) + ".mid"));
        into(std::string(r.category) + "Sounds", r.category, "Sound")
            .entries.push_back({r.name, bpmOf(f), 0.9f, {}});
    }
    fs::create_directories(data);
    for (const Catalogue& c : catalogues) WriteText(data / (c.file + ".json"), CatalogueText(c));
}

// Returns the exit code 2, so main can return the call directly; a run that fails with an
// exception gives 1. The text goes to stderr, apart from the --list output.
int Usage() {
    std::cerr << "usage: compose_songs --list\n"
                 "       compose_songs --midi DIR\n"
                 "       compose_songs --catalogue DATA_DIR --midi DIR\n";
    return 2;
}

}  // namespace

// The options choose the action by what is present, not by their order: --list wins over both
// folders, and --catalogue turns --midi from the output folder into the input folder.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string midiFolder;
    std::string dataFolder;
    bool list = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option that lacks its value falls through to the usage text, like an unknown one. If
        // an option is repeated, its last value counts.
        if (args[i] == "--list") {
            list = true;
        } else if ((args[i] == "--midi" || args[i] == "--catalogue") && i + 1 < args.size()) {
            (args[i] == "--midi" ? midiFolder : dataFolder) = args[i + 1];
            // Skips the value just taken, so it isn't read as an option.
            ++i;
        } else {
            return Usage();
        }
    }
    try {
        if (list) {
            for (const SongRecipe& r : kSongs)
                std::cout << r.name << (r.endless ? " endless\n" : " song\n");
            for (const LoopRecipe& r : kLoops) std::cout << r.name << " loop\n";
            for (const SoundRecipe& r : kSounds) std::cout << r.name << " sound\n";
        } else if (!dataFolder.empty() && !midiFolder.empty()) {
            WriteCatalogue(dataFolder, midiFolder);
        } else if (!midiFolder.empty()) {
            WriteMidi(midiFolder);
        } else {
            // Reached with no arguments, with --catalogue alone, or when the --midi value is an
            // empty string.
            return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "compose_songs: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
