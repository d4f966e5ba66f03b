#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioClip.hpp"
#include "platform/Math.hpp"
#include "platform/Routine.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class Text;
}

// The player's own song: an OGG file and its delay file, picked one after the other through
// the platform's file dialog, open the play screen on that song.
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
    // The line that tells why a file cannot be used.
    platform::Text* Message = nullptr;

    BonusMenu();

    MenuType ThisType() const override { return MenuType::Bonus; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void openFile();
    void BackHome();
    // How many files this menu has refused so far.
    std::size_t Refusals() const { return refusals_; }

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
    void refuse(const std::string& why);

    platform::NextFrame waitF;
    std::size_t refusals_ = 0;
};

}  // namespace lanefall
