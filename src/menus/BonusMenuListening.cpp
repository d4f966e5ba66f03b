// The import's beat files other than a delay file: a MIDI file, or none, when the game listens.
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "audio/SongMaps.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "menus/BonusMenu.hpp"
#include "midi/BeatMap.hpp"
#include "midi/DelayFile.hpp"
#include "midi/TempoMap.hpp"
#include "platform/Engine.hpp"
#include "platform/base/Log.hpp"
#include "platform/draw/Text.hpp"
#include "platform/listen/BeatListener.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

namespace {

// MIDI files of songs are a few hundred KiB at most; anything far larger is not one.
constexpr std::uintmax_t kMaxMidiBytes = 16 * 1024 * 1024;
// The drum channel of General MIDI (channel 10).
constexpr int kDrumChannel = 9;
// When no level says otherwise: the shortest gap of the first level.
constexpr double kDefaultGapSeconds = 0.45;

std::string nameOf(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

void BonusMenu::LoadMidiFile(const std::string& path) {
    const std::string name = nameOf(path);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::file_size(path, ec) > kMaxMidiBytes) {
        refuse(name + ": larger than 16 MiB, not a song's MIDI file");
        return;
    }
    std::string text;
    double bpm = 0;
    try {
        midi::File file = midi::ReadFile(path);
        int beat = midi::FindTrack(file, midi::kBeatTrackName);
        // Without a beat track the drums give the pulse, as mid2delays --channel 10 would.
        midi::BeatSource source =
            beat >= 0 ? midi::BeatSource::OfTrack(beat) : midi::BeatSource::OfChannel(kDrumChannel);
        std::vector<std::int32_t> delays;
        try {
            delays = midi::BeatDelays(file, source);
        } catch (const midi::MidiError&) {
            if (beat >= 0) throw;
            throw midi::MidiError("no track named \"Beat\" and no drums to take the beats from");
        }
        text = FormatDelayFile(delays, "Beats of " + name);
        bpm = midi::TempoMap(file).StartBpm();
    } catch (const std::exception& e) {
        std::string why = e.what();
        // The reader names the whole path; the player knows the file by its name.
        if (why.starts_with(path + ": ")) why = why.substr(path.size() + 2);
        refuse(name + ": " + why);
        return;
    }
    Message->text.clear();
    playSong(bytesOf(text), path, bpm);
}

std::int32_t BonusMenu::levelFor(SongLevel level) {
    return level == SongLevel::Hard ? kHardLevel : 0;
}

double BonusMenu::levelGap(SongLevel songLevel) const {
    if (GameManger* game = Manager::Game())
        if (const LevelScriptable* level = game->GetLevel(levelFor(songLevel), GameType::Standard))
            if (level->MaxFrequence > 0) return level->MaxFrequence;
    return kDefaultGapSeconds;
}

platform::Routine BonusMenu::listenToSong() {
    if (std::string why = platform::BeatListeningProblem(); !why.empty()) {
        refuse(nameOf(songPath) + ": " + why + "; choose a beat file for it");
        co_return;
    }
    listening = std::make_unique<platform::BeatListener>(saveClip, levelGap());
    // A cancel and a new import in one frame must not hand this routine the new listener.
    const platform::BeatListener* mine = listening.get();
    if (CancelButton != nullptr) CancelButton->SetActive(true);
    while (listening.get() == mine && !listening->Done()) {
        Message->text = "Listening\u2026 " +
                        std::to_string(static_cast<int>(listening->Progress() * 100)) + " %";
        co_await waitF;
    }
    if (listening.get() != mine) co_return;  // cancelled, or the menu closed
    if (CancelButton != nullptr) CancelButton->SetActive(false);
    const bool cancelled = listening->Cancelled();
    const platform::FoundBeats found = listening->Result();
    listening.reset();
    if (cancelled) {
        Message->text.clear();
        adjusting.clear();
        co_return;
    }
    if (!adjusting.empty())
        openAdjust(found);
    else
        heardSong(found);
}

void BonusMenu::heardSong(const platform::FoundBeats& found) {
    const std::string song = nameOf(songPath);
    const SongMaps maps = MakeSongMaps(found, levelGap(), levelGap(SongLevel::Hard));
    if (maps.Normal.empty()) {
        refuse(song + ": no beat heard in it; choose a beat file for it");
        return;
    }
    const std::string bpm = std::to_string(static_cast<int>(std::lround(found.bpm)));
    std::vector<SongFile> more;
    std::string normal;
    try {
        for (SongLevel level : kSongLevels) {
            std::string text = FormatDelayFile(
                platform::BeatDelays(maps.Of(level)),
                std::string(SongLevelName(level)) + " beats of " + song + " at " + bpm + " BPM");
            if (level == SongLevel::Normal)
                normal = std::move(text);
            else
                more.push_back({SongLibrary::MapFile(level), std::move(text)});
        }
    } catch (const DelayFileError& e) {
        refuse(song + ": " + e.reason());
        return;
    }
    more.push_back({SongLibrary::kHeardFile, SongLibrary::HeardJson(found)});
    engine().log().Info("Listened to " + song + ": " + std::to_string(maps.Normal.size()) +
                        " beats at " + bpm + " BPM");
    Message->text.clear();
    playSong(bytesOf(normal), songPath, found.bpm, more,
             platform::Json{{"tempo_strength", std::round(found.tempoStrength * 1000) / 1000}});
}

void BonusMenu::cancelListening() {
    if (!listening) return;
    // The thread is left to stop on its own: nothing here waits for it.
    listening.reset();
    adjusting.clear();
    if (CancelButton != nullptr) CancelButton->SetActive(false);
    Message->text.clear();
}

}  // namespace lanefall
