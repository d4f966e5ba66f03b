#pragma once

#include <optional>

#include "platform/Math.hpp"

namespace lanefall::platform {

// Where the reference layout (1080 x 1920, y up, origin at the centre) sits on a surface of
// some pixels: scaled to fit whole, centred, the rest left as bars on two sides.
struct Letterbox {
    static constexpr float kLayoutWidth = 1080;
    static constexpr float kLayoutHeight = 1920;

    static Letterbox Fit(int width, int height);

    float scale = 0;  // pixels per layout unit
    float left = 0;   // pixels from the surface's left edge to the layout's
    float top = 0;    // pixels from the surface's top edge to the layout's

    // A layout point in pixels (y down, origin at the top left corner).
    Vector2 ToPixels(Vector2 layout) const;
    // A pixel position in the layout; none when it lies in a bar (or the surface has no size),
    // so a press there reaches nothing the player cannot see.
    std::optional<Vector2> ToLayout(Vector2 pixel) const;
};

}  // namespace lanefall::platform
