#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/draw/Letterbox.hpp"
#include "platform/draw/SceneRenderer.hpp"

struct SDL_Window;

namespace lanefall::platform {

class Text;

// The font the game draws text with when none is given: DejaVu Sans from its Debian folder,
// else whatever fontconfig finds for it; empty when neither has it.
std::filesystem::path DefaultFontPath();
// Why text cannot be drawn with this font file; empty when it can.
std::string FontProblem(const std::filesystem::path& font);

// Draws the scene's draw list with an SDL renderer: the layout scaled to fit and letterboxed
// in black; images as solid colours or tinted sprites (assets/sprites/<name>.png), sliders as
// a track and a fill, text with SDL_ttf, particle bursts as fading squares. Rendered text and
// sprites are cached. A missing sprite draws its colour and is reported once per name. Only the
// parts of a frame that changed since the last one are drawn again.
class SdlRenderer final : public SceneRenderer {
  public:
    // Into an image in memory with SDL's software renderer: needs no display, and draws the
    // same pixels on every machine. Null, with the reason in `why`, when SDL refuses.
    static std::unique_ptr<SdlRenderer> Offscreen(int width, int height, std::filesystem::path font,
                                                  std::string& why);
    // Into a window: the software renderer when asked (screenshots that compare exactly),
    // otherwise an accelerated one with vsync, falling back to software. OpenGL drawn by the
    // processor (no graphics device, Mesa's llvmpipe) counts as software.
    static std::unique_ptr<SdlRenderer> ForWindow(SDL_Window* window, bool software,
                                                  std::filesystem::path font, std::string& why);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void Draw(const Scene& scene) override;

    // Writes the given frame (the engine's frame count) as a PNG when it is drawn.
    void CaptureFrame(std::uint64_t frame, std::filesystem::path path);
    enum class Capture : std::uint8_t { None, Pending, Written, Failed };
    Capture CaptureState() const;
    // Draws nothing but the captured frame (a headless run pays for one frame only).
    void DrawOnlyCapturedFrame(bool only);
    // Draws every frame whole instead of only the parts that changed: what the partial
    // redraw must look like, given the same frames before (text rendering keeps state).
    void DrawEveryFrameWhole(bool whole);

    // The refresh rate presents wait for (vsync), or 0 when they do not wait.
    int PresentsWaitForRefresh() const;

    // Where the layout sits on the output now.
    Letterbox Layout() const;

    struct Pixels {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;  // rows from the top, three bytes a pixel
        Color At(int x, int y) const;   // channels in [0, 1]
    };
    // What the last Draw left on an offscreen image (a window's may be gone once presented).
    Pixels ReadPixels() const;

    // Where the last Draw put each label's text, in output pixels.
    struct TextBox {
        const Text* text;
        float x, y, w, h;
    };
    const std::vector<TextBox>& TextBoxes() const;

    struct State;

  private:
    explicit SdlRenderer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace lanefall::platform
