/*
 * Brings a player's own song into the game. openFile asks for a song, LoadAudioFile opens it into
 * saveClip, and a second question asks for its beats; LoadTextFile then takes a MIDI file or a
 * checked delay file, or has the game listen when the answer is empty. startGame packs the clip,
 * beats and level into the token the play screen opens with, so saveClip must be set before it.
 * The names held in removing and adjusting tell which panel is up, and while either is set
 * BackHome does nothing. Files that cannot be used end in refuse.
 */
#include "menus/BonusMenu.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "audio/PlayerSong.hpp"
#include "audio/SongLibrary.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "midi/DelayFile.hpp"
#include "platform/Backend.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/draw/Text.hpp"
#include "platform/listen/BeatListener.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/services/FileDialog.hpp"
#include "platform/store/FileIo.hpp"
#include "ui/MenuToken.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

std::string fileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // A path ending in a separator has no last part: "/music/" gives an empty name, so the whole
    // path is shown instead.
    return name.empty() ? path : name;
}

// "it is a FIFO, not a regular file", "it does not exist", "Permission denied".
std::string becauseIt(const std::string& why) {
    // The space after each verb keeps a reason starting with a longer word, such as "issue", from
    // being taken for one.
    return why.starts_with("is ") || why.starts_with("does ") ? "it " + why : why;
}

}  // namespace

BonusMenu::BonusMenu() {
    RegisterOperation("openFile", [this] { openFile(); });
    RegisterOperation("BackHome", [this] { BackHome(); });
    RegisterOperation("cancelListening", [this] { cancelListening(); });
    RegisterOperation("nextPage", [this] { nextPage(); });
    RegisterOperation("previousPage", [this] { previousPage(); });
    // Rows count from 0, so the names run from playSong0 to playSong5. The index is captured by
    // value: each operation keeps its own row after the loop has moved on. All are registered
    // here, before the configuration tells how many rows the menu has.
    for (std::size_t i = 0; i < kMaxLibraryRows; ++i) {
        RegisterOperation("playSong" + std::to_string(i), [this, i] { playFromLibrary(i); });
        RegisterOperation("removeSong" + std::to_string(i), [this, i] { removeFromLibrary(i); });
        RegisterOperation("levelSong" + std::to_string(i), [this, i] { nextLevel(i); });
        RegisterOperation("adjustSong" + std::to_string(i), [this, i] { adjustFromLibrary(i); });
    }
    RegisterOperation("confirmRemove", [this] { confirmRemove(); });
    // The panels' way back, which Esc presses as in every menu.
    RegisterOperation("CloseThisMenu", [this] {
        // The panels are answered before the menu, since BackHome returns without effect while one
        // of them is open.
        if (!removing.empty())
            keepSong();
        else if (!adjusting.empty())
            adjustCancel();
        else
            BackHome();
    });
    RegisterOperation("keepSong", [this] { keepSong(); });
    RegisterOperation("adjustDouble", [this] { adjustDouble(); });
    RegisterOperation("adjustHalve", [this] { adjustHalve(); });
    // The sign is the direction: one step is 10 ms, so -1 moves the beats 10 ms earlier.
    RegisterOperation("adjustEarlier", [this] { adjustShift(-1); });
    RegisterOperation("adjustLater", [this] { adjustShift(1); });
    RegisterOperation("adjustTap", [this] { adjustTap(); });
    RegisterOperation("adjustKeep", [this] { adjustKeep(); });
    RegisterOperation("adjustCancel", [this] { adjustCancel(); });
}

BonusMenu::~BonusMenu() = default;

void BonusMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    AllButton = config.Transforms("AllButton");
    // InitializeUi takes the common size from the first element, so the list cannot be empty.
    if (AllButton.empty()) config.Fail("AllButton needs at least one element");
    BackButton = &config.RequiredNode("BackButton").transform();
    Message = &config.RequiredElement<platform::Text>("Message", "text");
    if (config.Has("CancelButton")) CancelButton = &config.RequiredNode("CancelButton");
    LibraryRows = config.Nodes("LibraryRows");
    // Operations exist for rows 0 to 5 only; a seventh row would have no playSong6 to call.
    if (LibraryRows.size() > kMaxLibraryRows)
        config.Fail("LibraryRows holds at most " + std::to_string(kMaxLibraryRows) + " rows");
    if (config.Has("PreviousPage")) PreviousPage = &config.RequiredNode("PreviousPage");
    if (config.Has("NextPage")) NextPage = &config.RequiredNode("NextPage");
    if (config.Has("PageText"))
        PageText = &config.RequiredElement<platform::Text>("PageText", "text");
    // Leaving the panel out is allowed, but naming it makes its text required too.
    if (config.Has("ConfirmPanel")) {
        ConfirmPanel = &config.RequiredNode("ConfirmPanel");
        ConfirmText = &config.RequiredElement<platform::Text>("ConfirmText", "text");
    }
    if (config.Has("AdjustPanel")) {
        AdjustPanel = &config.RequiredNode("AdjustPanel");
        AdjustTitle = &config.RequiredElement<platform::Text>("AdjustTitle", "text");
        AdjustInfo = &config.RequiredElement<platform::Text>("AdjustInfo", "text");
    }
}

void BonusMenu::InitializeUi() {
    // The authored places are noted before OpenThis scatters the buttons, as they are where the
    // buttons return to. Clearing first keeps one position for each button.
    getPos.clear();
    for (platform::Transform* t : AllButton) getPos.push_back(t->localPosition);
    getRect = AllButton[0]->sizeDelta;
    setButton(false, AllButton);
    if (CancelButton != nullptr) CancelButton->SetActive(false);
    if (ConfirmPanel != nullptr) ConfirmPanel->SetActive(false);
    if (AdjustPanel != nullptr) AdjustPanel->SetActive(false);
    // Two sources, so that a click can sound without taking the song's clip from its source. The
    // song loops, which is why followClicks and adjustTap both allow for its time jumping back.
    songSource_ = &gameObject().AddComponent<platform::AudioSource>(engine().backend().Audio());
    songSource_->SetLoop(true);
    clickSource_ = &gameObject().AddComponent<platform::AudioSource>(engine().backend().Audio());
}

void BonusMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    // Taken and emptied at once, so the reason shows for one opening only. It comes before the
    // general warning below, which is written only when the line is still empty.
    Message->text = std::exchange(notKept, {});
    if (Message->text.empty() && engine().dataFolderHeldElsewhere())
        Message->text =
            "Another game is running on the data folder: a song imported now plays, "
            "but is not kept in My songs";
    refreshLibrary();
    ui.randPos(AllButton, getRect, false, false, false);
    // enableButton goes along as the callback; it closes the Home menu and turns on the buttons
    // that InitializeUi and CloseThis turn off.
    ui.UisPosition(
        AllButton, getPos, timePlacement, [this] { enableButton(); }, 100);
    checkClip = false;
    checkFile = false;
    // Stays empty when the menu is opened with another kind of token or none. The action is copied
    // out before the token is handed back for reuse.
    UiManager::Action colored;
    if (auto token = std::dynamic_pointer_cast<MenuToken>(GetTok)) {
        colored = token->ThisAction;
        Manager::Garbage()->AddGarbageClass(token);
    }
    ui.MenuColors(AllButton, timePlacement, std::move(colored));
}

void BonusMenu::enableButton() {
    Manager::UI()->CloseMenu(MenuType::Home);
    setButton(true, AllButton);
}

void BonusMenu::CloseThis() {
    UiParent::CloseThis();
    // Whatever was under way ends with the menu, so no listening, unanswered removal or adjustment
    // carries over to the next opening. closeAdjust also brings the menu music back, and does
    // nothing when no song is being adjusted.
    cancelListening();
    keepSong();
    closeAdjust();
    setButton(false, AllButton);
}

void BonusMenu::BackHome() {
    if (!IsActive) return;
    if (!removing.empty() || !adjusting.empty()) return;  // a panel is over the menu
    // Cleared before Home is shown, so a second press stops at the first check. This menu closes
    // later, when the token's action runs.
    IsActive = false;
    auto token = Manager::Garbage()->GetGarbaClass<MenuToken>(typeid(MenuToken));
    token->ThisAction = [this] { closeThisMenu(); };
    Manager::UI()->DisplayMenu(MenuType::Home, token);
}

void BonusMenu::closeThisMenu() {
    Manager::UI()->CloseMenu(MenuType::Bonus);
}

void BonusMenu::openFile() {
    if (listening) return;  // one song at a time
    StartRoutine(askFile("mp3 ogg oga opus flac wav", false));
}

platform::Routine BonusMenu::askFile(std::string extension, bool delayFile) {
    std::string title =
        delayFile
            ? "Choose its beat file (.mid or .mid.txt), or cancel to have the game find the beats"
            : "Choose a song (MP3, OGG, FLAC, WAV…)";
    std::shared_ptr<const platform::FileAnswer> answer =
        engine().backend().Files().Ask({std::move(title), "", std::move(extension)});
    while (!answer->answered) co_await waitF;
    // A cancelled question is passed on as an empty path, which means two things: for the song the
    // import ends, for the beats the game listens.
    if (delayFile)
        StartRoutine(LoadTextFile(answer->path));
    else
        StartRoutine(LoadAudioFile(answer->path));
}

// The path is taken by value because it is used again after the wait, when the caller's string may
// be gone.
platform::Routine BonusMenu::LoadAudioFile(std::string path) {
    if (path.empty()) co_return;  // cancelled
    // Decoding holds the frame: the line is drawn first.
    Message->text = "Loading " + fileName(path) + "...";
    co_await waitF;
    std::string refusal;
    platform::ClipRef clip = OpenPlayerSong(path, refusal);
    if (!clip) {
        refuse(refusal);
        co_return;
    }
    Message->text.clear();
    // Replaced only once the new song has opened, so a refused file leaves the earlier clip and
    // path as they were.
    saveClip = std::move(clip);
    songPath = path;
    StartRoutine(askFile("mid txt", true));
}

platform::Routine BonusMenu::LoadTextFile(std::string path) {
    if (path.empty()) {
        StartRoutine(listenToSong());
        co_return;
    }
    const std::string name = fileName(path);
    switch (BeatFileKindOf(path)) {
        case BeatFileKind::Midi:
            LoadMidiFile(path);
            co_return;
        case BeatFileKind::Other:
            refuse(name +
                   " is not a beat file: choose a MIDI file (.mid) or a delay file "
                   "(.mid.txt)");
            co_return;
        case BeatFileKind::Delays:
            break;
    }
    std::string text;
    std::string why;
    const auto read = platform::ReadRegularFile(path, kMaxDelayFileBytes, text, why);
    if (read == platform::ReadStatus::TooLarge) {
        refuse(name + ": larger than " + platform::SizeText(kMaxDelayFileBytes) +
               ", the limit for a delay file");
        co_return;
    }
    if (read == platform::ReadStatus::Missing) {
        refuse(name + " cannot be read");
        co_return;
    }
    if (read != platform::ReadStatus::Ok) {
        refuse(name + " cannot be read: " + becauseIt(why));
        co_return;
    }
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    try {
        // Called only for the error it may throw: the parsed result is dropped, and the bytes go
        // on to playSong as they were read.
        ParseDelayFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const DelayFileError& e) {
        refuse(e.line() == 0 ? name + ": " + e.reason()
                             : name + ", line " + std::to_string(e.line()) + ": " + e.reason());
        co_return;
    }
    Message->text.clear();
    // Only the last four characters go: "a/song.mid.txt" becomes "a/song.mid", the beat path that
    // playSong is given.
    playSong(std::move(bytes), path.substr(0, path.size() - std::string_view(".txt").size()));
}

void BonusMenu::startGame(std::vector<std::uint8_t> delayFile, const std::string& beatPath,
                          std::string title, std::string libraryName, SongLevel level) {
    auto token = std::make_shared<PlayModeToken>();
    token->Title = SongLibrary::Utf8(title);
    token->LibraryName = std::move(libraryName);
    // The level travels twice: by name for the library, and below as the number levelFor gives for
    // play.
    token->LibraryLevel = std::string(SongLevelName(level));
    token->ThisClip = saveClip;
    token->CustomMusique = true;
    token->CustomPath = true;
    token->Level = levelFor(level);
    token->MusicName = {beatPath};
    token->ThisMode = GameType::Standard;
    token->data = std::move(delayFile);
    Manager::UI()->DisplayMenu(MenuType::Play, token);
}

// Only reports: the callers must return by themselves, and the song and panels are left as they
// are.
void BonusMenu::refuse(const std::string& why) {
    Message->text = why;
    ++refusals_;
    engine().log().Error("Import refused: " + why);
}

}  // namespace lanefall
