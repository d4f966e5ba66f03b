#pragma once

#include <memory>

#include "platform/player/PlayerBackend.hpp"
#include "platform/time/Clock.hpp"
#include "platform/web/CanvasRenderer.hpp"
#include "platform/web/WebFileDialog.hpp"

namespace lanefall::platform {

// The game in a web page: frames paced by the browser's frame callback, keys from the page,
// taps and clicks through pointer events on the canvas, the layout drawn letterboxed on a 2D
// canvas. While the page is hidden (another tab, the phone locked) frame time stops and the
// sound is paused, and the game is told it lost focus, as when the window loses it.
class WebBackend final : public PlayerBackend {
  public:
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    FrameClock& Clock() override { return clock_; }
    void PollInput(Input& input) override;
    void Render(const Scene& scene) override { renderer_.Draw(scene); }
    bool QuitRequested() const override { return false; }
    void KeepScreenAwake() override;
    // Off while the page is hidden, and for the frame that sees it come back: a browser runs
    // no frame while hidden, so the hiding and the return reach the game in one poll.
    bool HasFocus() const override { return !clock_.paused && !hiddenThisFrame_; }
    FileDialog& Files() override { return files_; }
    bool Fullscreen() const override;
    void SetFullscreen(bool on) override;

    bool Paused() const override { return clock_.paused; }

  private:
    // The page's clock (performance.now), standing still while the page is hidden.
    struct PageClock final : FrameClock {
        float NextFrameTime(int targetFrameRate) override;
        double last = -1;
        bool paused = false;
    };

    CanvasRenderer renderer_;
    WebFileDialog files_;
    PageClock clock_;
    bool hiddenThisFrame_ = false;
};

}  // namespace lanefall::platform
