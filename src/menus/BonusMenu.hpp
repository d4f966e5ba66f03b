#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/SongLibrary.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/base/Math.hpp"
#include "platform/listen/BeatListener.hpp"
#include "platform/time/Routine.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class AudioSource;
class BeatListener;
class Text;
}  // namespace platform

// The player's own song: a song file and its beat file (a MIDI file or a delay file), picked one
// after the other through the platform's file dialog, open the play screen on that song. With
// no beat file the game listens to the song and finds its beats, showing how far it is.
class BonusMenu : public UiParent {
  public:
    float timePlacement = 0.6f;
    std::vector<platform::Transform*> AllButton;
    platform::Transform* BackButton = nullptr;
    std::vector<platform::Vector3> getPos;
    platform::Vector2 getRect{};
    platform::ClipRef saveClip;
    bool checkClip = false;
    bool checkFile = false;
    // The line that tells why a file cannot be used, or how far listening is.
    platform::Text* Message = nullptr;
    // Shown while the game listens; it stops listening.
    platform::GameObject* CancelButton = nullptr;
    // The song being listened to; null otherwise.
    std::unique_ptr<platform::BeatListener> listening;
    // The rows of one page of the player's library, each with a Label text (the title), a
    // Details text (length, tempo, the listener's doubt), a Bests text, and Level (Easy, Normal,
    // Hard in turn), Adjust, Play and Remove buttons.
    static constexpr std::size_t kMaxLibraryRows = 6;
    std::vector<platform::GameObject*> LibraryRows;
    // Turn the pages (PageUp and PageDown too); each is shown only when there is a page that way.
    platform::GameObject* PreviousPage = nullptr;
    platform::GameObject* NextPage = nullptr;
    // "Songs 5–8 of 11", or what to do when the library is empty.
    platform::Text* PageText = nullptr;
    // The songs the rows show, in order, and the page they are on.
    std::vector<LibrarySong> shownSongs;
    std::size_t page = 0;
    std::size_t librarySize = 0;

    // "Remove 'title' and its best?" with Remove and Keep; nothing is removed before.
    platform::GameObject* ConfirmPanel = nullptr;
    platform::Text* ConfirmText = nullptr;
    // The song a removal waits on; empty when none does.
    std::string removing;

    // Adjust beats: the song plays with a click on each beat while the player doubles or halves
    // the tempo, shifts the beats or taps along; kept, the maps are made again from them.
    platform::GameObject* AdjustPanel = nullptr;
    platform::Text* AdjustTitle = nullptr;
    platform::Text* AdjustInfo = nullptr;
    static constexpr int kTapsToSet = 8;
    static constexpr double kShiftStep = 0.010;  // seconds
    // The song being adjusted (its entry's name); empty when none is.
    std::string adjusting;
    std::string adjustingTitle;
    platform::FoundBeats adjustHeard;  // as found, or as last kept
    std::vector<double> adjustFrom;    // the found or tapped beats the player's changes start from
    std::vector<double> adjustBeats;   // as the player has them now
    int adjustOctave = 0;              // doubled (1, 2) or halved (-1, -2) from adjustFrom
    int adjustShiftMs = 0;
    std::vector<double> taps;  // song times of the taps so far
    // The clicks played so far, for the player's ears and the tests.
    std::size_t clicksPlayed = 0;

    BonusMenu();
    ~BonusMenu() override;

    MenuType ThisType() const override { return MenuType::Bonus; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void openFile();
    void BackHome();
    // How many files this menu has refused so far.
    std::size_t Refusals() const { return refusals_; }
    void cancelListening();
    // Shows the songs of the page in the rows, newest first; the page is kept where it can be.
    void refreshLibrary();
    void nextPage();
    void previousPage();
    std::size_t pageCount() const;
    void playFromLibrary(std::size_t row);
    // Asks first; confirmRemove does it, keepSong answers no.
    void removeFromLibrary(std::size_t row);
    void confirmRemove();
    void keepSong();
    // Easy, Normal, Hard, Easy... for the row's song, remembered.
    void nextLevel(std::size_t row);
    // Opens Adjust beats on the row's song (listening to it first when what was heard is not
    // kept with it).
    void adjustFromLibrary(std::size_t row);
    void adjustDouble();
    void adjustHalve();
    void adjustShift(int steps);
    void adjustTap();
    void adjustKeep();
    void adjustCancel();
    // The level a map of a player's song is played at, and its shortest gap between two
    // obstacles.
    static std::int32_t levelFor(SongLevel level);
    double levelGap(SongLevel level = SongLevel::Normal) const;

    void OnUpdate() override;
    // Adjust beats keeps Space for tapping, the arrows for the tempo and the shift.
    bool TakesMenuKeys() const override { return adjusting.empty(); }

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void enableButton();
    void closeThisMenu();
    // Waits for the dialog's answer to a question for a file of that extension.
    platform::Routine askFile(std::string extension, bool delayFile);
    platform::Routine LoadAudioFile(std::string path);
    platform::Routine LoadTextFile(std::string path);
    platform::Routine listenToSong();
    void heardSong(const platform::FoundBeats& found);
    void openAdjust(const platform::FoundBeats& found);
    void closeAdjust();
    void showAdjust();
    void followClicks();
    void remakeAdjusted();
    void coverMenu(bool covered);
    void LoadMidiFile(const std::string& path);
    // Keeps the song just imported in the library (when there is a data folder) and plays it.
    void playSong(std::vector<std::uint8_t> delayFile, const std::string& beatPath, double bpm = 0,
                  const std::vector<SongFile>& more = {},
                  const platform::Json& info = platform::Json::object());
    void startGame(std::vector<std::uint8_t> delayFile, const std::string& beatPath,
                   std::string title, std::string libraryName, SongLevel level = SongLevel::Normal);
    void refuse(const std::string& why);
    // The row's song's audio, opened; null (the reason said, the rows read again) when the
    // row cannot be played or adjusted now.
    platform::ClipRef openRowAudio(const LibrarySong& song);

    std::string songPath;
    platform::AudioSource* songSource_ = nullptr;
    platform::AudioSource* clickSource_ = nullptr;
    platform::ClipRef click_;
    double lastHeard_ = 0;  // song time of the last frame's clicks
    // Why the last song played was not kept in the library, shown when the menu opens again.
    std::string notKept;

    platform::NextFrame waitF;
    std::size_t refusals_ = 0;
};

}  // namespace lanefall
