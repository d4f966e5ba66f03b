#pragma once

#include <memory>
#include <utility>

#include "platform/Backend.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/audio/NullAudioDevice.hpp"
#include "platform/draw/Letterbox.hpp"
#include "platform/services/HouseAdService.hpp"

namespace lanefall::platform {

// What the desktop window and the web page share: the reference layout, scaled to fit; the
// game's own rewarded video, as neither has an ad network; and the sound device the
// application hands over (the null device until then), held while the player is away.
class PlayerBackend : public Backend {
  public:
    Vector2 ScreenSize() const override {
        return {Letterbox::kLayoutWidth, Letterbox::kLayoutHeight};
    }
    AdService& Ads() override { return ads_; }
    AudioDevice& Audio() override { return *audio_; }

    // Where the sound goes (null: nowhere). Hand it over before any source exists.
    void SetAudioDevice(std::unique_ptr<AudioDevice> device) {
        audio_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
        if (Paused()) audio_->Pause();
    }
    HouseAdService& HouseAds() { return ads_; }
    // The player is away (the window out of focus, the page hidden): no frame time passes.
    virtual bool Paused() const = 0;

  protected:
    PlayerBackend() = default;

    std::unique_ptr<AudioDevice> audio_ = std::make_unique<NullAudioDevice>();
    HouseAdService ads_;
};

}  // namespace lanefall::platform
