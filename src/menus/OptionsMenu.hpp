#pragma once

#include <cstdint>
#include <memory>

#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class Slider;
class Text;
}  // namespace platform

// The player's settings: music and sound volume (live, on the channels), the audio offset
// that moves the beats against the sound, and hit sounds. Each press changes and stores one.
class OptionsMenu : public UiParent {
  public:
    float timePlacement = 0.6f;
    platform::Transform* Panel = nullptr;
    platform::Transform* BackButton = nullptr;
    platform::Slider* MusicSlider = nullptr;
    platform::Slider* SoundSlider = nullptr;
    platform::Text* OffsetText = nullptr;
    platform::Text* HitSoundsText = nullptr;
    float volumeStep = 0.1f;
    std::int32_t offsetStep = 5;  // milliseconds

    OptionsMenu();

    MenuType ThisType() const override { return MenuType::Options; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void ChangeMusic(int steps);
    void ChangeSound(int steps);
    void ChangeOffset(int steps);
    void NextHitSounds();
    void BackHome();

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void show();
    void enableButton();
};

}  // namespace lanefall
