// The player's library of songs: kept at import, listed on the menu, played again, removed.
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>

#include "audio/BonusMenu.hpp"
#include "audio/DelayFile.hpp"
#include "platform/ClipLibrary.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"
#include "platform/Log.hpp"
#include "platform/SettingsStore.hpp"
#include "platform/Text.hpp"
#include "platform/Transform.hpp"

namespace lanefall {

namespace {

// Rounds to whole seconds before splitting, so the seconds part never reaches 60: 59.6 becomes 60
// and reads "1:00", and 65.2 becomes 65 and reads "1:05".
std::string minutes(float seconds) {
    const int s = static_cast<int>(std::lround(seconds));
    const int rest = s % 60;
    return std::to_string(s / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// Null when the row has no "Label" child or that child carries no text, so callers must test the
// result.
platform::Text* label(platform::GameObject& row) {
    platform::Transform* node = row.transform().Find("Label");
    return node != nullptr ? node->gameObject().GetComponent<platform::Text>() : nullptr;
}

void show(platform::GameObject& row, const char* child, bool shown) {
    if (platform::Transform* node = row.transform().Find(child))
        node->gameObject().SetActive(shown);
}

}  // namespace

// Keeps the song first and starts the game second, because the library reads delayFile through a
// view and startGame then takes the bytes over. Failing to keep it is only logged: the song still
// plays, with an empty entry name.
void BonusMenu::playSong(std::vector<std::uint8_t> delayFile, const std::string& beatPath,
                         double bpm) {
    std::string kept;
    const std::filesystem::path& data = engine().dataFolder();
    if (!data.empty() && !songPath.empty()) {
        std::string title = platform::ClipLibrary::SongTitle(songPath);
        // A song without a title of its own is listed by its file name, less the extension.
        if (title.empty()) title = std::filesystem::path(songPath).stem().string();
        std::string error;
        kept = SongLibrary(data).Add(
            songPath,
            std::string_view(reinterpret_cast<const char*>(delayFile.data()), delayFile.size()),
            title, saveClip ? saveClip->length() : 0, bpm, error);
        if (kept.empty())
            engine().log().Info("Not kept in My songs: " +
                                std::filesystem::path(songPath).filename().string() + ": " + error);
    }
    startGame(std::move(delayFile), beatPath, std::move(kept));
}

void BonusMenu::refreshLibrary() {
    shownSongs = SongLibrary(engine().dataFolder()).List();
    // List returns the latest import first, so when there are more songs than rows the oldest ones
    // are left out. Index i in shownSongs stays the song on row i, which playing and removing rely
    // on.
    if (shownSongs.size() > LibraryRows.size()) shownSongs.resize(LibraryRows.size());
    const platform::SettingsStore& store = engine().settings();
    for (std::size_t i = 0; i < LibraryRows.size(); ++i) {
        platform::GameObject& row = *LibraryRows[i];
        row.SetActive(i < shownSongs.size());
        if (i >= shownSongs.size()) continue;
        const LibrarySong& song = shownSongs[i];
        std::string text = song.title;
        if (!song.missing.empty()) {
            text += " \u2014 files missing";
        } else {
            text += " \u2014 " + minutes(song.length);
            // A bpm of 0 means song.json held no usable tempo, so none is shown.
            if (song.bpm > 0) text += " \u00b7 " + std::to_string(std::lround(song.bpm)) + " BPM";
            text += " \u00b7 best " + std::to_string(SongLibrary::BestTotal(store, song.name));
        }
        if (platform::Text* t = label(row)) t->text = text;
        // An incomplete song keeps its row but loses its Play button.
        show(row, "Play", song.missing.empty());
    }
}

void BonusMenu::playFromLibrary(std::size_t row) {
    if (listening || row >= shownSongs.size()) return;
    const LibrarySong song = shownSongs[row];
    if (!song.missing.empty()) {
        refuse(song.title + ": " + song.missing);
        return;
    }
    platform::ClipRef clip;
    try {
        clip = platform::ClipLibrary::OpenSong(song.audio, "test.mp3");
    } catch (const std::exception& e) {
        refuse("Cannot play " + song.title + ": " + e.what());
        // Files may have changed since the last listing, so the rows are built again from disk.
        refreshLibrary();
        return;
    }
    std::ifstream in(song.delays, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        if (text.size() > kMaxDelayFileBytes) throw DelayFileError(0, "larger than 1 MiB");
        // Parsed only as a check: the result is dropped and startGame gets the file's bytes.
        ParseDelayFile(text);
    } catch (const DelayFileError& e) {
        refuse(song.title + ": its beats are damaged (" + e.reason() + ")");
        return;
    }
    Message->text.clear();
    // Replaced only once both files have passed, so a refused song leaves the earlier clip in
    // place.
    saveClip = std::move(clip);
    songPath.clear();  // kept already
    // Named by its entry, as the report lists it.
    startGame(std::vector<std::uint8_t>(text.begin(), text.end()), song.name, song.name);
}

void BonusMenu::removeFromLibrary(std::size_t row) {
    if (listening || row >= shownSongs.size()) return;
    const LibrarySong song = shownSongs[row];
    if (!SongLibrary(engine().dataFolder()).Remove(song.name)) {
        refuse(song.title + " cannot be removed");
        return;
    }
    // The best total is held in the settings, outside the song's folder, so a later import given
    // the same name would otherwise show it.
    engine().settings().SetInt("MySongs/" + song.name, 0);
    Message->text = song.title + " removed";
    refreshLibrary();
}

}  // namespace lanefall
