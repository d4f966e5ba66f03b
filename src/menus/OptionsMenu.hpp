#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/Input.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class Slider;
class Text;
}  // namespace platform

// The player's settings: music and sound volume (live, on the channels), the audio offset
// that moves the beats against the sound (by steps, or measured on the calibration screen),
// hit sounds, full screen and the keys of the play actions. Each press changes and stores one.
// At start-up it applies the stored full screen and keys.
class OptionsMenu : public UiParent {
  public:
    float timePlacement = 0.6f;
    platform::Transform* Panel = nullptr;
    platform::Transform* BackButton = nullptr;
    platform::Slider* MusicSlider = nullptr;
    platform::Slider* SoundSlider = nullptr;
    platform::Text* OffsetText = nullptr;
    platform::Text* HitSoundsText = nullptr;
    platform::Text* FullscreenText = nullptr;
    // The hit-error bar under the targets shown or hidden (optional).
    platform::Text* ErrorBarText = nullptr;
    // The text size button's label (optional).
    platform::Text* TextSizeText = nullptr;
    // One per action, in the order of platform::Action: the key it is bound to.
    std::vector<platform::Text*> BindingTexts;
    // What the key rows say: which key is awaited, why one was refused.
    platform::Text* KeysMessage = nullptr;
    float volumeStep = 0.1f;
    std::int32_t offsetStep = 5;  // milliseconds

    OptionsMenu();

    MenuType ThisType() const override { return MenuType::Options; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;
    void OnUpdate() override;
    // While a key row waits, the key typed is the binding, not a move of the focus.
    bool TakesMenuKeys() const override { return !waiting_.has_value(); }

    void ChangeMusic(int steps);
    void ChangeSound(int steps);
    void ChangeOffset(int steps);
    void NextHitSounds();
    void NextFullscreen();
    void SwitchErrorBar();
    // 100, 125, 150 %, 100 %...: every menu's and the HUD's text, as far as its box holds it.
    void NextTextSize();
    // The next key pressed is bound to the action (Esc gives up).
    void WaitForKey(platform::Action action);
    void ResetKeys();
    void OpenCalibration();
    void BackHome();

    std::optional<platform::Action> Waiting() const { return waiting_; }
    // How a key is written on screen ("Left Shift", "Esc").
    static std::string KeyLabel(platform::Key key);

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void show();
    void enableButton();
    void stopWaiting();
    void bindKey(platform::Key key);
    void backPressable(bool pressable);

    std::optional<platform::Action> waiting_;
    std::uint64_t waitingSince_ = 0;
};

}  // namespace lanefall
