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

// Tempos rise with the categories: the piano songs keep their beats half a second apart or more
// for the tutorial, the chiptune songs are the densest.
const std::vector<SongRecipe> kSongs = {
    {"Daybreak", "Piano", Style::Piano, 92, 60, false, 101, 0},
    {"Lantern", "Piano", Style::Piano, 100, 57, true, 102, 0},
    {"Raindrops", "Piano", Style::Piano, 108, 53, false, 103, 0},
    {"Neon", "SynthPop", Style::SynthPop, 116, 52, true, 201, 81},
    {"Skyline", "SynthPop", Style::SynthPop, 122, 50, false, 202, 80},
    {"Afterglow", "SynthPop", Style::SynthPop, 128, 55, false, 203, 84},
    {"Gravel", "Rock", Style::Rock, 134, 64, true, 301, 29},
    {"Ironclad", "Rock", Style::Rock, 140, 57, true, 302, 29},
    {"Overdrive", "Rock", Style::Rock, 146, 62, false, 303, 30},
    {"Pixel", "Chiptune", Style::Chiptune, 152, 48, false, 401, 80},
    {"Joystick", "Chiptune", Style::Chiptune, 160, 55, false, 402, 80},
    {"Bossfight", "Chiptune", Style::Chiptune, 168, 57, true, 403, 81},
    // The looping mode's songs repeat without a seam and keep their beats in step on every pass.
    {"Tideline", "Endless", Style::SynthPop, 120, 57, true, 601, 81, true},
    {"Switchback", "Endless", Style::Rock, 138, 62, false, 602, 29, true},
    {"Circuit", "Endless", Style::Chiptune, 156, 53, false, 603, 80, true},
};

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

struct Entry {
    std::string name;
    int bpm;
    float volume;
    std::vector<std::int32_t> delays;
};

struct Catalogue {
    std::string file;
    std::string category;
    std::string channel;
    std::vector<Entry> entries;
};

std::string Quote(const std::string& text) {
    return nlohmann::json(text).dump();
}

std::string Number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// Readable JSON with each delay array wrapped in lines of numbers.
std::string CatalogueText(const Catalogue& c) {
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
        out += "      \"Audio\": " + Quote("audio/clips/" + e.name) + ",\n";
        out += "      \"NameMidi\": " + Quote(e.name) + ",\n";
        out += "      \"BPM\": " + std::to_string(e.bpm) + ",\n";
        out += "      \"TimeSpawn\": [";
        std::string line;
        for (std::size_t d = 0; d < e.delays.size(); ++d) {
            std::string item = std::to_string(e.delays[d]) + (d + 1 < e.delays.size() ? "," : "");
            if (!line.empty() && line.size() + item.size() > 88) {
                out += line;
                line.clear();
            }
            line += (line.empty() ? "\n        " : " ") + item;
        }
        out += line + (e.delays.empty() ? "]\n" : "\n      ]\n");
        out += i + 1 < c.entries.size() ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    return out;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": cannot write the file");
}

void WriteMidi(const fs::path& folder) {
    fs::create_directories(folder);
    for (const SongRecipe& r : kSongs)
        midi::WriteFile(ToMidi(ComposeSong(r)), folder / (std::string(r.name) + ".mid"));
    for (const LoopRecipe& r : kLoops)
        midi::WriteFile(ToMidi(ComposeLoop(r)), folder / (std::string(r.name) + ".mid"));
    for (const SoundRecipe& r : kSounds)
        midi::WriteFile(ToMidi(ComposeSound(r)), folder / (std::string(r.name) + ".mid"));
}

void WriteCatalogue(const fs::path& data, const fs::path& midiFolder) {
    std::vector<Catalogue> catalogues;
    auto into = [&catalogues](const std::string& file, const std::string& category,
                              const std::string& channel) -> Catalogue& {
        for (Catalogue& c : catalogues)
            if (c.file == file) return c;
        catalogues.push_back({file, category, channel, {}});
        return catalogues.back();
    };
    auto bpmOf = [](const midi::File& f) {
        return static_cast<int>(std::lround(midi::TempoMap(f).StartBpm()));
    };
    // The delays come from the files on disk, as the content test derives them.
    for (const SongRecipe& r : kSongs) {
        midi::File f = midi::ReadFile(midiFolder / (std::string(r.name) + ".mid"));
        int beat = midi::FindTrack(f, midi::kBeatTrackName);
        if (beat < 0) throw midi::MidiError(std::string(r.name) + ".mid has no beat track");
        into(r.category, r.category, "MBG")
            .entries.push_back(
                {r.name, bpmOf(f), 1.0f, midi::BeatDelays(f, midi::BeatSource::OfTrack(beat))});
    }
    for (const LoopRecipe& r : kLoops) {
        midi::File f = midi::ReadFile(midiFolder / (std::string(r.name) + ".mid"));
        into("MenuMusic", "Menu", "Menu").entries.push_back({r.name, bpmOf(f), 0.8f, {}});
    }
    for (const SoundRecipe& r : kSounds) {
        midi::File f = midi::ReadFile(midiFolder / (std::string(r.name) + ".mid"));
        into(std::string(r.category) + "Sounds", r.category, "Sound")
            .entries.push_back({r.name, bpmOf(f), 0.9f, {}});
    }
    fs::create_directories(data);
    for (const Catalogue& c : catalogues) WriteText(data / (c.file + ".json"), CatalogueText(c));
}

int Usage() {
    std::cerr << "usage: compose_songs --list\n"
                 "       compose_songs --midi DIR\n"
                 "       compose_songs --catalogue DATA_DIR --midi DIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string midiFolder;
    std::string dataFolder;
    bool list = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--list") {
            list = true;
        } else if ((args[i] == "--midi" || args[i] == "--catalogue") && i + 1 < args.size()) {
            (args[i] == "--midi" ? midiFolder : dataFolder) = args[i + 1];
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
            return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "compose_songs: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
