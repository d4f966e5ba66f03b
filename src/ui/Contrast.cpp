/*
 * Measures how far apart two colours are in luminance and shifts a colour until it stands out
 * enough. Channels are linearised and weighted into a luminance, and two luminances make a ratio.
 * That ratio ignores alpha, so Readable flattens a translucent colour with Over before measuring
 * it.
 */
#include "ui/Contrast.hpp"

#include <algorithm>
#include <cmath>

namespace lanefall {

using platform::Color;

namespace {

float linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// An amount of 0 gives c and 1 gives the target; alpha stays.
Color toward(Color c, float target, float amount) {
    return {c.r + (target - c.r) * amount, c.g + (target - c.g) * amount,
            c.b + (target - c.b) * amount, c.a};
}

}  // namespace

float RelativeLuminance(Color c) {
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float ContrastRatio(Color a, Color b) {
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 keeps the divisor above zero: white and black give 1.05 / 0.05 = 21, in either
    // order.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color Over(Color top, Color under) {
    return {top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
            top.b * top.a + under.b * (1 - top.a), 1};
}

Color Readable(Color c, Color ground, float ratio) {
    auto reads = [&](Color x) { return ContrastRatio(Over(x, ground), ground) >= ratio; };
    if (reads(c)) return c;
    // The smallest step toward black or white that reads keeps the colour's hue.
    for (int step = 1; step <= 20; ++step) {
        // Steps of 5 percent: at step 5 a channel of 0.8 is tried as 0.6 and as 0.85.
        const float amount = static_cast<float>(step) / 20;
        const Color darker = toward(c, 0, amount), lighter = toward(c, 1, amount);
        const bool dark = reads(darker), light = reads(lighter);
        if (dark && light)
            return ContrastRatio(darker, ground) >= ContrastRatio(lighter, ground) ? darker
                                                                                   : lighter;
        if (dark) return darker;
        if (light) return lighter;
    }
    // Translucent colours may never get there: opaque black or white does.
    const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
    // The two ratios multiply to 21, so the larger is at least about 4.58, enough for
    // kTextContrast on any ground.
    return ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? black : white;
}

Color TextOn(Color text, Color ground) {
    if (ContrastRatio(Over(text, ground), ground) >= kTextContrast) return text;
    const Color dark{0.07f, 0.07f, 0.1f, text.a}, light{0.93f, 0.94f, 0.97f, text.a};
    // Compared as if opaque; Readable then accounts for the alpha.
    const Color pick = ContrastRatio(dark, ground) >= ContrastRatio(light, ground) ? dark : light;
    return Readable(pick, ground, kTextContrast);
}

}  // namespace lanefall
