#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/draw/DrawList.hpp"
#include "platform/draw/Letterbox.hpp"
#include "platform/draw/SceneRenderer.hpp"

namespace lanefall::platform {

// Draws the scene's draw list on the page's 2D canvas: the frame is written as one array of
// drawing records and handed to the page in one call, which fills rectangles, draws tinted
// sprites (assets/sprites/<name>.png), text with fillText in DejaVu Sans and particle squares.
// The canvas is sized to its place on the page times devicePixelRatio (sharp on phones) and
// the layout letterboxed on it in black, as in the window.
class CanvasRenderer final : public SceneRenderer {
  public:
    void Draw(const Scene& scene) override;
    // Where the layout sits on the canvas's pixels at the last draw.
    const Letterbox& Layout() const { return box_; }

  private:
    struct Record {
        float op, id, x, y, w, h, rotation, r, g, b, a, extra;
    };
    void fill(const DrawList::Item& item, float sprite, Color c);
    void image(const DrawList::Item& item, const Scene& scene);
    void slider(const DrawList::Item& item);
    void text(const DrawList::Item& item);
    void particles(const DrawList::Item& item);
    int spriteId(const std::string& name, const Scene& scene);
    int textId(const std::string& text);

    DrawList list_;
    Letterbox box_;
    float textScale_ = 1;  // the scene's text size for the frame
    std::vector<Record> records_;
    std::map<std::string, int, std::less<>> sprites_;  // -1: missing, drawn as its colour
    std::map<std::string, int, std::less<>> texts_;
    std::string newTexts_;  // texts first seen this frame, each ended by a zero byte
};

}  // namespace lanefall::platform
