#pragma once

#include <optional>

#include "platform/base/Math.hpp"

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

// The window a desktop opens with when none is asked for: portrait like the layout, half its
// size where the display has room, else as tall as the display's usable height (the desktop
// less its panels) leaves with a title bar above it. Half the layout when the height is unknown.
struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
// What a window's title bar and frame take at most, in pixels.
inline constexpr int kWindowDecoration = 56;
WindowSize DefaultWindowSize(int usableWidth, int usableHeight);

}  // namespace lanefall::platform
