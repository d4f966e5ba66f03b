#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/Input.hpp"

namespace lanefall {

namespace platform {
class Engine;
}

// Input a driver sends for the coming frame. A tapped key goes down now and up one frame later,
// as a quick press of a real key does.
class InputQueue {
  public:
    void Tap(platform::Key key) {
        pending_.push_back({platform::InputEvent::Kind::Press, key, {}});
    }
    void Point(platform::Vector2 at) {
        pending_.push_back({platform::InputEvent::Kind::Pointer, platform::Key::Space, at});
    }
    // Lets go of last frame's taps, then delivers this frame's events.
    void Deliver(platform::Input& input);

  private:
    std::vector<platform::InputEvent> pending_;
    std::vector<platform::Key> release_;
};

// Plays like a person: looks at the scene each frame and answers with input.
class Driver {
  public:
    virtual ~Driver() = default;
    // Called as the frame's input is gathered, before anything of the frame has run.
    virtual void Drive(platform::Engine& engine, InputQueue& input) = 0;
};

// Recorded input: every event with the frame it arrived in. One event per line,
//   <frame> press <key>   <frame> release <key>   <frame> pointer <x> <y>
// after a first line "lanefall-input 1"; keys by their binding names, pointer presses in the
// reference layout. Lines starting with '#' are comments.
class InputScript {
  public:
    // The script of that file, or none with the reason in `why`.
    static std::optional<InputScript> Load(const std::filesystem::path& path, std::string& why);
    const std::vector<platform::InputEvent>* At(std::uint64_t frame) const;
    std::size_t EventCount() const { return count_; }

  private:
    std::map<std::uint64_t, std::vector<platform::InputEvent>> frames_;
    std::size_t count_ = 0;
};

class InputRecorder {
  public:
    // Creates the file; false with the reason in `why` when it cannot.
    bool Open(const std::filesystem::path& path, std::string& why);
    void Write(std::uint64_t frame, const platform::InputEvent& event);
    // Writes what is still buffered; false when any write since Open failed.
    bool Finish();

  private:
    std::ofstream out_;
};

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
