/*
 * Converts between the reference layout and surface pixels, and picks a default window size. Fit
 * computes the scale and the two margins; ToPixels and ToLayout then apply them in opposite
 * directions, both flipping the y axis.
 */
#include "platform/draw/Letterbox.hpp"

#include <algorithm>

namespace lanefall::platform {

Letterbox Letterbox::Fit(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // The smaller ratio lets both sides fit. A 1920 x 1080 surface gives min(1.78, 0.5625) =
    // 0.5625, so the layout is 607.5 pixels wide with left = 656.25 and top = 0.
    float scale = std::min(w / kLayoutWidth, h / kLayoutHeight);
    return {scale, (w - kLayoutWidth * scale) / 2, (h - kLayoutHeight * scale) / 2};
}

Vector2 Letterbox::ToPixels(Vector2 layout) const {
    return {left + (layout.x + kLayoutWidth / 2) * scale,
            top + (kLayoutHeight / 2 - layout.y) * scale};
}

std::optional<Vector2> Letterbox::ToLayout(Vector2 pixel) const {
    // Fit leaves the scale at 0 for an empty surface; returning here avoids dividing by it.
    if (!(scale > 0)) return std::nullopt;
    float x = (pixel.x - left) / scale, y = (pixel.y - top) / scale;
    if (x < 0 || x > kLayoutWidth || y < 0 || y > kLayoutHeight) return std::nullopt;
    return Vector2{x - kLayoutWidth / 2, kLayoutHeight / 2 - y};
}

WindowSize DefaultWindowSize(int usableWidth, int usableHeight) {
    constexpr int kHalfWidth = static_cast<int>(Letterbox::kLayoutWidth) / 2;
    constexpr int kHalfHeight = static_cast<int>(Letterbox::kLayoutHeight) / 2;
    if (usableWidth <= 0 || usableHeight <= 0) return {kHalfWidth, kHalfHeight};
    // The smallest window the backend allows.
    constexpr int kSmallestHeight = 240;
    int height = std::min(kHalfHeight, usableHeight - kWindowDecoration);
    // Its frame's sides as well, on a display narrower than a portrait window.
    const int widest = usableWidth - kWindowDecoration / 4;
    // Compares against 9:16 in whole numbers. With widest = 386, a height of 960 is too tall and
    // becomes 386 * 16 / 9 = 686.
    if (height * 9 > widest * 16) height = widest * 16 / 9;
    // Applied last, so the minimum wins even over a smaller display.
    height = std::max(height, kSmallestHeight);
    // Adding 8 rounds the width to nearest: 686 gives 386.
    return {(height * 9 + 8) / 16, height};
}

}  // namespace lanefall::platform
