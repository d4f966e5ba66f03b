#pragma once

#include <optional>
#include <vector>

#include "app/InputDriver.hpp"
#include "app/InputRecorder.hpp"
#include "app/InputScript.hpp"
#include "platform/Backend.hpp"
#include "platform/input/Input.hpp"

namespace lanefall {

// Stands between a backend and the engine. Input reaches the frame from the backend (a person)
// and from the drivers, or, when replaying, only from the script; the backend is still polled
// so that closing the window works. What arrives is recorded when a recorder is set.
class DrivenBackend final : public platform::Backend {
  public:
    explicit DrivenBackend(platform::Backend& inner) : inner_(inner) {}

    // The engine whose frames are counted and whose scene the drivers look at.
    void Attach(platform::Engine& engine) { engine_ = &engine; }
    void AddDriver(Driver& driver) { drivers_.push_back(&driver); }
    void Replay(InputScript script) { script_ = std::move(script); }
    void Record(InputRecorder& recorder) { recorder_ = &recorder; }

    platform::FrameClock& Clock() override { return inner_.Clock(); }
    void PollInput(platform::Input& input) override;
    void Render(const platform::Scene& scene) override { inner_.Render(scene); }
    bool QuitRequested() const override { return inner_.QuitRequested(); }
    platform::Vector2 ScreenSize() const override { return inner_.ScreenSize(); }
    platform::AdService& Ads() override { return inner_.Ads(); }
    platform::AudioDevice& Audio() override { return inner_.Audio(); }
    void KeepScreenAwake() override { inner_.KeepScreenAwake(); }
    platform::FileDialog& Files() override { return inner_.Files(); }
    bool Fullscreen() const override { return inner_.Fullscreen(); }
    void SetFullscreen(bool on) override { inner_.SetFullscreen(on); }
    void Host(platform::SceneHost* host) override { inner_.Host(host); }
    // A replay plays as recorded: the window coming and going does not pause it.
    bool HasFocus() const override { return script_.has_value() || inner_.HasFocus(); }

  private:
    platform::Backend& inner_;
    platform::Engine* engine_ = nullptr;
    std::vector<Driver*> drivers_;
    std::optional<InputScript> script_;
    InputRecorder* recorder_ = nullptr;
    InputQueue queue_;
    platform::Input ignored_;  // a person's input while a script plays
};

}  // namespace lanefall
