/*
 * Fits the fixed layout into a surface with one scale for both axes, and maps points each way,
 * flipping y and moving the origin between centre and corner.
 */
#include "platform/sdl/Letterbox.hpp"

#include <algorithm>

namespace lanefall::platform {

Letterbox Letterbox::Fit(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float scale = std::min(w / kLayoutWidth, h / kLayoutHeight);
    // At 1920 x 1080 the scale is min(1.78, 0.5625) = 0.5625, so left is 656.25 and top is 0.
    return {scale, (w - kLayoutWidth * scale) / 2, (h - kLayoutHeight * scale) / 2};
}

Vector2 Letterbox::ToPixels(Vector2 layout) const {
    return {left + (layout.x + kLayoutWidth / 2) * scale,
            top + (kLayoutHeight / 2 - layout.y) * scale};
}

std::optional<Vector2> Letterbox::ToLayout(Vector2 pixel) const {
    if (!(scale > 0)) return std::nullopt;
    float x = (pixel.x - left) / scale, y = (pixel.y - top) / scale;
    if (x < 0 || x > kLayoutWidth || y < 0 || y > kLayoutHeight) return std::nullopt;
    return Vector2{x - kLayoutWidth / 2, kLayoutHeight / 2 - y};
}

}  // namespace lanefall::platform
