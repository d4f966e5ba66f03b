#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/input/Input.hpp"
#include "platform/player/PlayerBackend.hpp"
#include "platform/sdl/RealTimeClock.hpp"
#include "platform/sdl/SdlFileDialog.hpp"
#include "platform/sdl/SdlRenderer.hpp"
#include "platform/time/Clock.hpp"

struct SDL_Window;
union SDL_Event;

namespace lanefall::platform {

struct WindowOptions {
    // In pixels; 0 for the default that fits the display (see DefaultWindowSize).
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    std::filesystem::path font;  // empty: no text
    // Draw with SDL's software renderer (screenshots that compare exactly across machines).
    bool softwareRenderer = false;
    std::filesystem::path icon;  // a PNG for the title bar and the task switcher; empty: none
};

// The game in a desktop window: frames paced in real time, keyboard, mouse and touch, the
// layout drawn scaled to fit and letterboxed. F11 switches full screen. While the window is
// out of focus (or minimised) frame time stops and the sound is paused. The game's layout is
// always the reference one; the window only scales it.
class SdlBackend final : public PlayerBackend {
  public:
    // The window, or null with the reason in `why` (no display, SDL refused).
    static std::unique_ptr<SdlBackend> Open(const WindowOptions& options, std::string& why);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    FrameClock& Clock() override { return clock_; }
    void PollInput(Input& input) override;
    void Render(const Scene& scene) override;
    bool QuitRequested() const override { return quit_; }
    void KeepScreenAwake() override;
    FileDialog& Files() override { return files_; }
    bool Fullscreen() const override;
    void SetFullscreen(bool on) override;

    // zenity's dialog, or a path typed over the game.
    SdlFileDialog& FileDialogs() { return files_; }
    SdlRenderer& Renderer() { return *renderer_; }
    bool Paused() const override { return clock_.paused; }
    bool HasFocus() const override { return !clock_.paused; }

  private:
    // Real time, except that no time passes while the game is paused.
    struct PausableClock final : FrameClock {
        float NextFrameTime(int targetFrameRate) override {
            float t = real.NextFrameTime(targetFrameRate);
            return paused ? 0.0f : t;
        }
        // Events are pumped while the frame waits, so that each is timed as it comes.
        RealTimeClock real{[] { return std::chrono::steady_clock::now(); }, pumpUntil};
        bool paused = false;
    };
    static void pumpUntil(RealTimeClock::Time until);
    // When each key went down, by the performance counter, as SDL queues it (SDL's own
    // timestamps are whole milliseconds of the pump); PollInput pairs them with the events.
    struct KeyStamp {
        std::uint32_t ticks = 0;
        int scancode = -1;
        std::uint64_t counter = 0;
    };
    static int watchEvent(void* self, SDL_Event* event);
    // Seconds before now at which this key event was queued (0 when not known).
    float keyEarly(const SDL_Event& event);

    SdlBackend() = default;
    void handle(const SDL_Event& event, Input& input);
    // A pointer event at a point in window points (mouse) or output pixels (pointer).
    void mouse(InputEvent::Kind kind, int x, int y, Input& input);
    void pointer(InputEvent::Kind kind, float x, float y, Input& input);
    // The typed-path line takes the keyboard while it shows; true when it took the event.
    bool typePath(const SDL_Event& event);

    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    SdlFileDialog files_;
    PausableClock clock_;
    bool focused_ = true;
    bool minimised_ = false;
    bool quit_ = false;
    std::mutex stampsMutex_;
    std::array<KeyStamp, 32> stamps_{};
    std::size_t nextStamp_ = 0;
    std::uint64_t polledAt_ = 0;  // the performance counter as this frame's poll began
};

}  // namespace lanefall::platform
