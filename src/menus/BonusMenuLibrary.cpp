// The player's library of songs: kept at import, listed on the menu, played again, removed.
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include "menus/BonusMenu.hpp"
#include "midi/DelayFile.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/base/Log.hpp"
#include "platform/draw/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/store/FileIo.hpp"
#include "platform/store/SettingsStore.hpp"

namespace lanefall {

namespace {

// The listener's tempo strength below which its beats are likely wrong.
constexpr double kWeakTempo = 0.3;

// Rounds to whole seconds before splitting, so 59.6 becomes 60 and reads "1:00" rather than
// "0:60". Seconds under ten get a leading zero: 65.2 gives "1:05".
std::string minutes(float seconds) {
    const int s = static_cast<int>(std::lround(seconds));
    const int rest = s % 60;
    return std::to_string(s / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// Null when the row has no such child or the child carries no Text, so callers test the result and
// a layout may leave a label out.
platform::Text* textOf(platform::GameObject& row, const char* child) {
    platform::Transform* node = row.transform().Find(child);
    return node != nullptr ? node->gameObject().GetComponent<platform::Text>() : nullptr;
}

// A title kept to one line of its row: at most that many characters, the rest an ellipsis.
std::string shortened(const std::string& title, std::size_t most = 34) {
    // The byte offset at which each character starts. UTF-8 continuation bytes have the form
    // 10xxxxxx and are skipped, so the count is of characters and a cut at one of these offsets
    // does not split one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < title.size(); ++i)
        if ((static_cast<unsigned char>(title[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The ellipsis counts as one of the characters: with most at 34, a title of 35 is cut where
    // its 34th begins, leaving 33 and the ellipsis. A title of exactly 34 stays whole. most must
    // be at least 1, as it is used less one as an index.
    return starts.size() <= most ? title : title.substr(0, starts[most - 1]) + "\u2026";
}

void show(platform::GameObject& row, const char* child, bool shown) {
    if (platform::Transform* node = row.transform().Find(child))
        node->gameObject().SetActive(shown);
}

}  // namespace

// Tries to keep the imported song, then starts the game whether or not that worked. kept stays
// empty when there is no data folder, no song path, another game on the folder, or a failed Add.
void BonusMenu::playSong(std::vector<std::uint8_t> delayFile, const std::string& beatPath,
                         double bpm, const std::vector<SongFile>& more,
                         const platform::Json& info) {
    std::string kept;
    std::string title =
        songPath.empty() ? std::string() : platform::ClipLibrary::SongTitle(songPath);
    // Without a title from the song itself, the file name minus its extension stands in, taken
    // from the beat file when there is no song path.
    if (title.empty())
        title = std::filesystem::path(songPath.empty() ? beatPath : songPath).stem().string();
    const std::filesystem::path& data = engine().dataFolder();
    // Another game holds the library: the song plays from where it is, kept nowhere; the menu
    // said so when it opened.
    if (!data.empty() && !songPath.empty() && engine().dataFolderHeldElsewhere()) {
        engine().log().Info(
            "Not kept in My songs: " + std::filesystem::path(songPath).filename().string() +
            ": another game is running on the data folder");
    } else if (!data.empty() && !songPath.empty()) {
        std::string error;
        // Add views the bytes of delayFile without copying them into a string, so it has to run
        // before startGame takes the vector over. An empty result means failure, with the reason
        // in error.
        kept = SongLibrary(data).Add(
            songPath,
            std::string_view(reinterpret_cast<const char*>(delayFile.data()), delayFile.size()),
            title, saveClip ? saveClip->length() : 0, bpm, error, more, info);
        if (kept.empty()) {
            // Said when the player is back on this menu too: the game starts at once.
            notKept =
                "Not kept in My songs: " + std::filesystem::path(songPath).filename().string() +
                ": " + error;
            engine().log().Error(notKept);
        } else {
            page = 0;  // back from the game, the newest song is in sight
        }
    }
    startGame(std::move(delayFile), beatPath, std::move(title), std::move(kept));
}

// Lists the library anew, then derives the page, shownSongs and the row texts from that list.
// Handlers that change a song, a level or the page call it last to bring the rows up to date.
void BonusMenu::refreshLibrary() {
    const SongLibrary library(engine().dataFolder(), engine().dataFolderHeldElsewhere());
    std::vector<LibrarySong> songs = library.List();
    if (!library.Leftover().empty()) {
        Message->text = "My songs: " + library.Leftover();
        engine().log().Error(Message->text);
    }
    // An empty list from a folder that cannot be read is not "no songs".
    std::string unreadable;
    // Checked only when the list came back empty. A songs folder that does not exist is no error,
    // just a library with nothing in it; one that exists is opened solely to learn whether that
    // fails.
    if (songs.empty() && !engine().dataFolder().empty()) {
        const std::filesystem::path folder = engine().dataFolder() / "songs";
        std::error_code ec;
        if (std::filesystem::exists(folder, ec)) {
            std::filesystem::directory_iterator it(folder, ec);
            if (ec) unreadable = "My songs cannot be read: " + ec.message();
        }
    }
    // Set before pageCount is called below, since pageCount works from this member.
    librarySize = songs.size();
    const std::size_t rows = LibraryRows.size();
    // Brings the page back when the list has shrunk: with 5 rows and 11 songs the last page is 2,
    // and after one removal it is 1. pageCount is at least 1, so the subtraction cannot wrap.
    page = std::min(page, pageCount() - 1);
    // Both ends are held to the list's size, which keeps the iterators below in range. With 12
    // songs and 5 rows, page 2 runs from 10 to 12; an empty list gives 0 and 0.
    const std::size_t first = std::min(page * rows, songs.size());
    const std::size_t last = std::min(first + rows, songs.size());
    // Row i shows shownSongs[i], and the row handlers rely on that match. The entries are moved
    // out, so songs must not be read for its contents afterwards.
    shownSongs.assign(std::make_move_iterator(songs.begin() + static_cast<std::ptrdiff_t>(first)),
                      std::make_move_iterator(songs.begin() + static_cast<std::ptrdiff_t>(last)));
    const platform::SettingsStore& store = engine().settings();
    for (std::size_t i = 0; i < rows; ++i) {
        platform::GameObject& row = *LibraryRows[i];
        row.SetActive(i < shownSongs.size());
        if (i >= shownSongs.size()) continue;
        const LibrarySong& song = shownSongs[i];
        std::string details, bests, doubt;
        const SongLevel level = SongLibrary::ChosenLevel(store, song.name);
        // The row of a song with missing files stays listed but loses Play, Adjust and Level.
        // bests and doubt stay empty, which wipes what an earlier song left in the same row.
        if (!song.missing.empty()) {
            details = "files missing";
        } else {
            details = minutes(song.length);
            if (song.bpm > 0)
                details += " \u00b7 " + std::to_string(std::lround(song.bpm)) + " BPM";
            // A negative strength raises no doubt. From 0 up to just under 0.3 the hint shows; at
            // 0.3 it does not.
            if (song.tempoStrength >= 0 && song.tempoStrength < kWeakTempo)
                doubt = "beats uncertain: adjust?";
            if (song.HasLevels()) {
                bests = "Best";
                for (SongLevel l : kSongLevels)
                    bests += std::string(l == SongLevel::Easy ? " " : " \u00b7 ") +
                             std::string(SongLevelName(l)) + " " +
                             std::to_string(SongLibrary::BestTotal(store, song.name, l));
            } else {
                bests = "Best " + std::to_string(SongLibrary::BestTotal(store, song.name));
            }
        }
        if (platform::Text* t = textOf(row, "Label")) t->text = shortened(song.title);
        if (platform::Text* t = textOf(row, "Details")) t->text = details;
        if (platform::Text* t = textOf(row, "Bests")) t->text = bests;
        if (platform::Text* t = textOf(row, "Doubt")) t->text = doubt;
        show(row, "Play", song.missing.empty());
        show(row, "Adjust", song.missing.empty());
        show(row, "Level", song.missing.empty() && song.HasLevels());
        if (platform::Transform* node = row.transform().Find("Level"))
            if (auto* t = node->gameObject().GetComponent<platform::Text>())
                t->text = std::string(SongLevelName(level));
    }
    if (PreviousPage != nullptr) PreviousPage->SetActive(page > 0);
    if (NextPage != nullptr) NextPage->SetActive(page + 1 < pageCount());
    // The unreadable folder is tested first because librarySize is 0 then too. With 5 rows and 11
    // songs, page 0 reads "Songs 1–5 of 11" and page 2, holding one song, "Song 11 of 11". A list
    // that fits on one page needs no text.
    if (PageText != nullptr) {
        if (!unreadable.empty())
            PageText->text = unreadable;
        else if (librarySize == 0)
            PageText->text = "No songs yet: import one";
        else if (librarySize <= rows)
            PageText->text.clear();
        else if (last == first + 1)
            PageText->text = "Song " + std::to_string(last) + " of " + std::to_string(librarySize);
        else
            PageText->text = "Songs " + std::to_string(first + 1) + "\u2013" +
                             std::to_string(last) + " of " + std::to_string(librarySize);
    }
}

// Division rounded up: 11 songs on 5 rows give (11 + 4) / 5 = 3. Rows count as at least 1 to avoid
// dividing by zero, and an empty library still has one page.
std::size_t BonusMenu::pageCount() const {
    const std::size_t rows = std::max<std::size_t>(LibraryRows.size(), 1);
    return std::max<std::size_t>((librarySize + rows - 1) / rows, 1);
}

void BonusMenu::nextPage() {
    if (page + 1 >= pageCount()) return;
    ++page;
    refreshLibrary();
}

void BonusMenu::previousPage() {
    if (page == 0) return;
    --page;
    refreshLibrary();
}

// An open removal question stops the keys here, so the page cannot turn beneath it. The adjust
// panel comes next and returns before the paging keys are reached.
void BonusMenu::OnUpdate() {
    if (!IsActive) return;
    const platform::Input& input = engine().input();
    // Esc reaches these through BackHome, as the way back from every menu.
    if (!removing.empty()) return;
    if (!adjusting.empty()) {
        followClicks();
        // The menu keys are this panel's own here (see TakesMenuKeys).
        using platform::Key;
        if (input.GetKeyDown(Key::Space)) adjustTap();
        if (input.GetKeyDown(Key::Left)) adjustShift(-1);
        if (input.GetKeyDown(Key::Right)) adjustShift(1);
        if (input.GetKeyDown(Key::Up)) adjustDouble();
        if (input.GetKeyDown(Key::Down)) adjustHalve();
        if (input.GetKeyDown(Key::Return)) adjustKeep();
        return;
    }
    if (input.GetKeyDown(platform::Key::PageDown)) nextPage();
    if (input.GetKeyDown(platform::Key::PageUp)) previousPage();
}

// Steps to the next level and wraps from the last to the first. The chosen level's enum value
// serves as its index in kSongLevels, so the two must keep the same order.
void BonusMenu::nextLevel(std::size_t row) {
    if (listening || !removing.empty() || !adjusting.empty() || row >= shownSongs.size()) return;
    const LibrarySong& song = shownSongs[row];
    if (!song.HasLevels()) return;
    platform::SettingsStore& store = engine().settings();
    const auto next = (static_cast<std::size_t>(SongLibrary::ChosenLevel(store, song.name)) + 1) %
                      kSongLevels.size();
    SongLibrary::ChooseLevel(store, song.name, kSongLevels[next]);
    // Replaces shownSongs, which leaves the reference song dangling: nothing may use it after this
    // call.
    refreshLibrary();
}

// A null result means the player has already been told why, so callers simply return. When the
// file turns out unusable, the list is refreshed after the message is built, as the refresh may
// replace the entry that song refers to.
platform::ClipRef BonusMenu::openRowAudio(const LibrarySong& song) {
    if (!song.missing.empty()) {
        refuse(song.title + ": " + song.missing);
        return nullptr;
    }
    if (std::string why = platform::RegularFileProblem(song.audio); !why.empty()) {
        refuse("Cannot play " + song.title + ": its audio file " + why);
        refreshLibrary();
        return nullptr;
    }
    try {
        return platform::ClipLibrary::OpenSong(song.audio, "test.mp3");
    } catch (const std::exception& e) {
        refuse("Cannot play " + song.title + ": " + e.what());
        refreshLibrary();
        return nullptr;
    }
}

// Opens the audio, then reads and checks the beat file, before touching saveClip or songPath. A
// refusal at any of these steps therefore leaves the earlier import's state as it was.
void BonusMenu::playFromLibrary(std::size_t row) {
    if (listening || !removing.empty() || !adjusting.empty() || row >= shownSongs.size()) return;
    // A copy, because openRowAudio may refresh the list and replace shownSongs.
    const LibrarySong song = shownSongs[row];
    platform::ClipRef clip = openRowAudio(song);
    if (!clip) return;
    const SongLevel level = song.HasLevels()
                                ? SongLibrary::ChosenLevel(engine().settings(), song.name)
                                : SongLevel::Normal;
    std::string text;
    std::string why;
    // A beat file the game cannot read is not damaged: say which it is.
    switch (platform::ReadRegularFile(song.MapOf(level), kMaxDelayFileBytes, text, why)) {
        case platform::ReadStatus::Ok:
            break;
        case platform::ReadStatus::Missing:
            refuse(song.title + ": its beat file is missing");
            return;
        case platform::ReadStatus::TooLarge:
            refuse(song.title + ": its beat file is larger than 1 MiB");
            return;
        case platform::ReadStatus::Failed:
            refuse(song.title + ": its beat file cannot be read (" + why + ")");
            return;
    }
    try {
        // Parsed only to find damage before the game starts; the result is dropped and startGame
        // receives the file's bytes.
        ParseDelayFile(text);
    } catch (const DelayFileError& e) {
        refuse(song.title + ": its beats are damaged (" + e.reason() + ")");
        return;
    }
    Message->text.clear();
    saveClip = std::move(clip);
    songPath.clear();  // kept already
    // Named by its entry, as the report lists it.
    startGame(std::vector<std::uint8_t>(text.begin(), text.end()), song.name, song.title, song.name,
              level);
}

// Only asks. The name held in removing marks the question as open, which blocks the other row
// actions until confirmRemove or keepSong clears it.
void BonusMenu::removeFromLibrary(std::size_t row) {
    if (listening || !removing.empty() || !adjusting.empty() || row >= shownSongs.size()) return;
    const LibrarySong& song = shownSongs[row];
    removing = song.name;
    const std::string question = "Remove '" + shortened(song.title, 28) + "' and its best?";
    if (ConfirmPanel == nullptr) {
        // A layout without the question: the removal is never done unasked.
        Message->text = question;
        // Left set, it would block the row actions and the keys with no panel there to answer.
        removing.clear();
        return;
    }
    ConfirmText->text = question;
    ConfirmPanel->SetActive(true);
    coverMenu(true);
}

void BonusMenu::coverMenu(bool covered) {
    // Out of the keys' and the pointer's way while a panel is over them.
    if (platform::Transform* library = transform().Find("Library"))
        library->gameObject().SetActive(!covered);
    for (platform::Transform* button : AllButton) button->gameObject().SetActive(!covered);
}

void BonusMenu::confirmRemove() {
    if (removing.empty()) return;
    // Copied first, since keepSong clears removing. Closing the question before the removal leaves
    // the menu usable whether that succeeds or fails.
    const std::string name = removing;
    keepSong();
    auto it = std::find_if(shownSongs.begin(), shownSongs.end(),
                           [&](const LibrarySong& s) { return s.name == name; });
    // Looked up before refreshLibrary drops the entry; the entry's name stands in if it is not on
    // the page.
    const std::string title = it != shownSongs.end() ? it->title : name;
    std::string error;
    if (!SongLibrary(engine().dataFolder(), engine().dataFolderHeldElsewhere())
             .Remove(name, error)) {
        refuse(title + " cannot be removed: " + error);
        return;
    }
    // Reached only once Remove has succeeded, so a failed removal keeps the song's records.
    SongLibrary::ForgetRecords(engine().settings(), name);
    Message->text = title + " removed";
    // Remove can succeed and still report a problem, which is then added to the message and
    // logged.
    if (!error.empty()) {
        Message->text += ", but " + error;
        engine().log().Error("My songs: " + Message->text);
    }
    refreshLibrary();
}

// Closes the question and uncovers the menu. confirmRemove goes through here too, so it must not
// assume that the song stays.
void BonusMenu::keepSong() {
    if (removing.empty()) return;
    removing.clear();
    if (ConfirmPanel != nullptr) ConfirmPanel->SetActive(false);
    coverMenu(false);
}

}  // namespace lanefall
