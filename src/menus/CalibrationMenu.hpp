#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/AudioClip.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class AudioSource;
class Text;
}  // namespace platform

// Measures the player's audio offset: a steady click track plays (at the louder of the music
// and sound volumes) and the player taps (the hit key or Space, a click or a touch on the pad)
// on each click. Clicks and taps are timed on the song clock, the music's position as heard,
// so what the sound card says of its own delay is already taken off and what is left is the
// delay no device reports (headphones, a television). After `taps` taps the median of tap
// minus click is the offset, which the player keeps (stored as the audio offset) or discards.
class CalibrationMenu : public UiParent {
  public:
    float clickInterval = 0.75f;  // seconds between clicks
    std::int32_t taps = 16;
    platform::Transform* TapPad = nullptr;
    platform::Text* Prompt = nullptr;
    platform::Text* Count = nullptr;
    platform::Text* Result = nullptr;
    // Shown once the offset is found.
    std::vector<platform::Transform*> ResultButtons;
    platform::Transform* BackButton = nullptr;

    CalibrationMenu();

    MenuType ThisType() const override { return MenuType::Calibration; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;
    void OnUpdate() override;
    // While it counts, Space is a tap, not a press of the focused button.
    bool TakesMenuKeys() const override { return !listening_; }

    // One tap, `early` seconds of wall time before this frame (a key's own moment).
    void Tap(float early = 0);
    void Keep();
    void Discard();
    // Starts counting again, the clicks going on.
    void Again();

    // The offset found, in milliseconds, once every tap is in.
    std::optional<std::int32_t> Found() const { return found_; }
    // The seconds from each counted tap to its click.
    const std::vector<double>& Offsets() const { return offsets_; }

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void startClicks();
    void stopClicks();
    void finish();
    void showCount();
    void showResult(bool shown);
    // The menus' music is held silent while the clicks play.
    void quietMenuMusic(bool quiet);
    void backToOptions();

    platform::ClipRef clicks_;
    platform::AudioSource* source_ = nullptr;
    std::vector<double> offsets_;
    std::optional<std::int32_t> found_;
    bool listening_ = false;
};

}  // namespace lanefall
