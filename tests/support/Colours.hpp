#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/base/Math.hpp"

// Colour measures for legibility checks: relative luminance and contrast ratio as the web's
// accessibility guidelines define them, and the CIE 1976 colour difference (sRGB, D65).
namespace lanefall::testing {

inline float Linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float Luminance(platform::Color c) {
    return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

// From 1 (the same) to 21 (black on white).
inline float ContrastRatio(platform::Color a, platform::Color b) {
    float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Difference in CIELAB; about 2 is just noticeable, 20 and more tells colours apart at a glance.
inline float DeltaE(platform::Color one, platform::Color other) {
    auto lab = [](platform::Color c, float out[3]) {
        float r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
        float xyz[3] = {(0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f,
                        0.2126f * r + 0.7152f * g + 0.0722f * b,
                        (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f};
        for (float& v : xyz)
            v = v > 216.0f / 24389.0f ? std::cbrt(v) : (24389.0f / 27.0f * v + 16.0f) / 116.0f;
        out[0] = 116 * xyz[1] - 16;
        out[1] = 500 * (xyz[0] - xyz[1]);
        out[2] = 200 * (xyz[1] - xyz[2]);
    };
    float p[3], q[3];
    lab(one, p);
    lab(other, q);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// A translucent colour drawn over an opaque one.
inline platform::Color Over(platform::Color top, platform::Color under) {
    return {top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
            top.b * top.a + under.b * (1 - top.a), 1};
}

inline std::string Describe(platform::Color c) {
    std::ostringstream out;
    out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return out.str();
}

}  // namespace lanefall::testing
