// Draws the game's icon at the usual hicolor sizes: three lanes on a rounded square, an obstacle
// falling down each and the marker lit on the middle target.
// Every pixel is 8 x 8 samples of the picture, so the small sizes keep their shapes.
//
//   make_icon <folder> <name>    writes <folder>/<N>x<N>/apps/<name>.png for every size

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::array kSizes{16, 24, 32, 48, 64, 128, 256, 512};

// The picture is drawn on a 256 x 256 square, y down.
constexpr float kSide = 256;

struct Colour {
    float r, g, b, a;
};

constexpr Colour rgb(int r, int g, int b, float a = 1) {
    return {static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255,
            a};
}

float roundedBox(float x, float y, float left, float top, float right, float bottom, float r) {
    float cx = (left + right) / 2, cy = (top + bottom) / 2;
    float qx = std::abs(x - cx) - (right - left) / 2 + r,
          qy = std::abs(y - cy) - (bottom - top) / 2 + r;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

struct Lane {
    Colour ground, obstacle;
    float obstacleTop;  // where its obstacle is on the way down
};

// The play screen's look: dark tinted lanes, bright blocks, a row of dim targets.
constexpr std::array<Lane, 3> kLanes{{{rgb(24, 30, 62), rgb(146, 100, 232), 46},
                                      {rgb(50, 37, 20), rgb(236, 100, 182), 96},
                                      {rgb(46, 26, 62), rgb(112, 206, 98), 146}}};
constexpr float kMargin = 14, kCorner = 44, kLaneWidth = (kSide - 2 * kMargin) / 3;
constexpr float kTargetTop = 196, kTargetBottom = 214;

Colour over(Colour below, Colour top) {
    float a = top.a + below.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float t, float b) { return (t * top.a + b * below.a * (1 - top.a)) / a; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

// The colour of one point of the picture.
Colour sample(float x, float y) {
    if (roundedBox(x, y, kMargin, kMargin, kSide - kMargin, kSide - kMargin, kCorner) > 0)
        return {0, 0, 0, 0};
    int lane = std::clamp(static_cast<int>((x - kMargin) / kLaneWidth), 0, 2);
    const Lane& l = kLanes[static_cast<std::size_t>(lane)];
    float left = kMargin + kLaneWidth * static_cast<float>(lane), centre = left + kLaneWidth / 2;
    Colour c = l.ground;
    if (std::abs(x - centre) < 2.5f && y > 30 && y < 228) c = over(c, rgb(255, 255, 255, 0.22f));
    if (roundedBox(x, y, left + 8, kTargetTop, left + kLaneWidth - 8, kTargetBottom, 4) < 0)
        c = lane == 1 ? rgb(236, 236, 236) : over(c, rgb(255, 255, 255, 0.3f));
    if (roundedBox(x, y, left + 10, l.obstacleTop, left + kLaneWidth - 10, l.obstacleTop + 36, 5) <
        0)
        c = l.obstacle;
    return c;
}

constexpr int kSamples = 8;

std::vector<std::uint8_t> draw(int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size) * 4);
    const float scale = kSide / static_cast<float>(size);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // Averaged with their alpha as weight, so edges fade without a dark fringe.
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    Colour c = sample(
                        (static_cast<float>(px) + (static_cast<float>(i) + 0.5f) / kSamples) *
                            scale,
                        (static_cast<float>(py) + (static_cast<float>(j) + 0.5f) / kSamples) *
                            scale);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            std::uint8_t* p = &rgba[static_cast<std::size_t>(py * size + px) * 4];
            auto level = [a](float v) {
                return static_cast<std::uint8_t>(std::lround(a > 0 ? 255 * v / a : 0));
            };
            p[0] = level(r);
            p[1] = level(g);
            p[2] = level(b);
            p[3] = static_cast<std::uint8_t>(std::lround(255 * a / (kSamples * kSamples)));
        }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon <folder> <name>\n");
        return 2;
    }
    stbi_write_png_compression_level = 9;
    for (int size : kSizes) {
        std::string dimension = std::to_string(size) + "x" + std::to_string(size);
        std::filesystem::path folder = std::filesystem::path(argv[1]) / dimension / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::string file = (folder / (std::string(argv[2]) + ".png")).string();
        std::vector<std::uint8_t> rgba = draw(size);
        if (stbi_write_png(file.c_str(), size, size, 4, rgba.data(), size * 4) == 0) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
