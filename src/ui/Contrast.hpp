#pragma once

#include "platform/base/Math.hpp"

// Legibility as the web's accessibility guidelines measure it: relative luminance and the
// contrast ratio between two colours.
namespace lanefall {

// Text needs this much against what it is drawn on, a shape that must be seen (a button) this.
constexpr float kTextContrast = 4.5f;
constexpr float kShapeContrast = 3.0f;

float RelativeLuminance(platform::Color c);
// From 1 (the same) to 21 (black on white); alpha is ignored.
float ContrastRatio(platform::Color a, platform::Color b);
// A translucent colour as it shows over an opaque one.
platform::Color Over(platform::Color top, platform::Color under);
// The colour itself when it reaches the ratio against the ground, else the least darkened or
// lightened shade of it that does (black or white at worst); alpha kept.
platform::Color Readable(platform::Color c, platform::Color ground, float ratio);
// Text colour that reads on a ground: the text's own, else the game's near-black or near-white,
// whichever stands out more; alpha kept.
platform::Color TextOn(platform::Color text, platform::Color ground);

}  // namespace lanefall
