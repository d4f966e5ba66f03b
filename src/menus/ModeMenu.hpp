#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameType.hpp"
#include "core/SettingsKeys.hpp"
#include "menus/SongPreview.hpp"
#include "platform/base/Math.hpp"
#include "platform/time/Routine.hpp"
#include "platform/time/Task.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class GameObject;
class Image;
class Text;
}  // namespace platform

class ContainerDetail;

// Where the player picks a mode. Two modes sit behind lock overlays that a rewarded video
// lifts until the end of the day; the song-list button slides every mode's song panel in or
// out.
class ModeMenu : public UiParent {
  public:
    using infoDate = SettingsKeys::UnlockDate;

    platform::Image* ContainerImg = nullptr;
    std::string ValideImg;
    std::string BackImg;
    float timePlacement = 0.6f;
    std::vector<platform::Transform*> AllButton;
    // Active means locked: 0 locks GodMode, 1 locks WhiteBlack.
    std::vector<platform::GameObject*> LockMode;
    std::vector<ContainerDetail*> AllContainer;
    std::vector<platform::Vector3> getPos;
    platform::Vector2 getRect{};
    std::shared_ptr<PlayModeToken> setToken;
    std::vector<infoDate> saveDates;
    infoDate currDate{};
    std::int32_t saveIDLock = 0;
    bool checkContainer = false;
    // The practice choice for the songs of the lists, shown with them (all optional): the speed
    // button's label and the miss button, which shows while a speed is chosen.
    platform::GameObject* PracticeStrip = nullptr;
    platform::Text* PracticeSpeedText = nullptr;
    platform::GameObject* PracticeMiss = nullptr;
    platform::Text* PracticeMissText = nullptr;
    // The screen's title, which names the song lists while they are shown (optional).
    platform::Text* Title = nullptr;
    std::string ListsTitle = "Songs";
    std::int32_t practiceSpeed = 0;  // 0: the songs' games count
    bool practiceGoesOn = false;
    // No fail for the songs of the lists, at any speed (optional): its button and label; the
    // speed button is shown only where the sound can follow a slower tempo.
    platform::GameObject* NoFailButton = nullptr;
    platform::Text* NoFailText = nullptr;
    platform::GameObject* PracticeSpeed = nullptr;
    bool noFail = false;

    ModeMenu();

    MenuType ThisType() const override { return MenuType::Mode; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void Standard();
    void GodMode();
    // Launches Infini.
    void WhiteBlack();
    void OpenDetailMenu(bool instant = false);
    // Off, 50 %, 55 %, ... 100 %, off: 5 % steps.
    void NextPracticeSpeed();
    // Whether a miss ends a practice game.
    void SwitchPracticeMiss();
    // No fail on or off.
    void SwitchNoFail();
    void backHome();
    void OnUpdate() override;
    // The song list preview, made with the menu.
    SongPreview* Preview() { return preview_.get(); }

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void launchGame(GameType thisType);
    void enableButton();
    void RewardUnlock(std::int32_t thisMode);
    void unlockMode();
    void failUnLock();
    void checkDate();
    // Input back 50 ms after an unlock, unless the menu closed in between.
    static platform::Task<> waitActive(ModeMenu* self, std::weak_ptr<const char> life,
                                       std::uint32_t opening);
    void lockButton(std::int32_t lock, GameType mode);
    // Hands the choice to every panel's token and shows it.
    void showPractice();

    platform::RoutineHandle flyIn_;
    std::string modesTitle_;
    std::unique_ptr<SongPreview> preview_;
    // The unlocked song of the row the player points at or has focused, if any.
    const AllAudio* pointedSong() const;
    // Counts closings: an advert's answer gives input back only to the opening that asked.
    std::uint32_t closings_ = 0;
    std::uint32_t adOpening_ = 0;
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

}  // namespace lanefall
