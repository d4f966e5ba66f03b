#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/audio/NullAudioDevice.hpp"
#include "platform/draw/SceneRenderer.hpp"
#include "platform/headless/ScriptedAdService.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneHost.hpp"
#include "platform/services/FileDialog.hpp"
#include "platform/time/Clock.hpp"

namespace lanefall::platform {

// No window: a virtual clock, scripted key presses, nothing drawn (unless a renderer is set).
class HeadlessBackend final : public Backend {
  public:
    FrameClock& Clock() override { return external_ != nullptr ? *external_ : clock_; }
    VirtualClock& Virtual() { return clock_; }

    void PollInput(Input& input) override;
    void Render(const Scene& scene) override {
        ++rendered_;
        if (renderer_ != nullptr) renderer_->Draw(scene);
    }
    // Draws every frame with it (an image in memory, for screenshots); null draws nothing.
    void SetRenderer(SceneRenderer* renderer) { renderer_ = renderer; }
    bool QuitRequested() const override { return false; }
    Vector2 ScreenSize() const override { return screen_; }
    AdService& Ads() override { return ads_; }
    AudioDevice& Audio() override { return *audio_; }
    // Another device (the real one when a person plays); null goes back to a null device.
    // Hand it over before any source exists.
    void SetAudioDevice(std::unique_ptr<AudioDevice> device) {
        audio_ = device ? std::move(device) : std::make_unique<NullAudioDevice>();
    }
    // Frames timed by another clock (real time when a person plays) instead of the virtual one.
    void UseClock(FrameClock& clock) { external_ = &clock; }
    ScriptedAdService& ScriptedAds() { return ads_; }
    void Host(SceneHost* host) override {
        ads_.Attach(host != nullptr ? &host->scheduler() : nullptr);
    }
    // Answers only what was answered in advance; any other question is cancelled.
    FileDialog& Files() override { return files_; }
    void SetScreenSize(Vector2 size) { screen_ = size; }
    bool HasFocus() const override { return focus_; }
    void SetFocus(bool focus) { focus_ = focus; }
    bool Fullscreen() const override { return fullscreen_; }
    void SetFullscreen(bool on) override { fullscreen_ = on; }

    // Key events delivered at the start of the given frame (frames count from 1); a press may
    // have been made `early` seconds of wall time before that frame.
    void PressAt(std::uint64_t frame, Key key, float early = 0) {
        script_[frame].push_back({key, true, early});
    }
    void ReleaseAt(std::uint64_t frame, Key key) { script_[frame].push_back({key, false}); }
    // A pointer press at the start of the given frame, in the reference layout: a tap, down
    // and up at once.
    void PressPointerAt(std::uint64_t frame, Vector2 at) {
        pointerScript_[frame].push_back({InputEvent::Kind::Pointer, Key::Space, at});
    }
    // Any pointer event (a mouse's down, up, move or leave) at the start of the given frame.
    void PointerAt(std::uint64_t frame, InputEvent::Kind kind, Vector2 at = {}) {
        pointerScript_[frame].push_back({kind, Key::Space, at});
    }

    std::uint64_t FramesRendered() const { return rendered_; }

  private:
    struct KeyEvent {
        Key key;
        bool down;
        float early = 0;
    };
    VirtualClock clock_;
    ScriptedAdService ads_;
    NoFileDialog files_;
    std::unique_ptr<AudioDevice> audio_ = std::make_unique<NullAudioDevice>();
    FrameClock* external_ = nullptr;
    SceneRenderer* renderer_ = nullptr;
    std::map<std::uint64_t, std::vector<KeyEvent>> script_;
    std::map<std::uint64_t, std::vector<InputEvent>> pointerScript_;
    std::uint64_t polled_ = 0;
    std::uint64_t rendered_ = 0;
    Vector2 screen_{1080, 1920};
    bool focus_ = true;
    bool fullscreen_ = false;
};

}  // namespace lanefall::platform
