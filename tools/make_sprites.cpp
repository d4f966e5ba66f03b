// Draws the game's sprites: white shapes on transparency, so an image's colour tints them.
// Every pixel is 8 x 8 samples of the shape, for smooth edges at any size.
//
//   make_sprites <folder>                 writes <folder>/<name>.png for every sprite
//   make_sprites <folder> --sheet FILE    also writes all of them tinted on a dark ground

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A shape answers, for a point of the sprite (pixels, y down), its grey level (0 to 1) and
// whether it covers the point. Grey below white darkens the tint there (a star cut into a badge).
struct Ink {
    bool covers;
    // Read only where covers is true; the default lets a plain shape write Ink{condition} and come
    // out white.
    float grey = 1.0f;
};
using Shape = std::function<Ink(float, float)>;

struct Sprite {
    const char* name;
    // In pixels. The shape is asked only about points inside 0 to width and 0 to height, so
    // whatever it covers beyond that is cut off.
    int width, height;
    Shape shape;
};

// Signed distance to the edge: negative inside, zero on it, positive outside. hw and hh are half
// sizes, and r must not exceed either. For the button at (1, 48), qx = 191 - 191 + 30 = 30 and qy
// = -17, so the result is 30 + 0 - 30 = 0, exactly on the left edge.
float roundedBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
    float qx = std::abs(x - cx) - hw + r, qy = std::abs(y - cy) - hh + r;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Negative inside, like roundedBox. Taking the absolute value and comparing it with a half-width
// turns the disc into a ring.
float circle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}

// A stroke of half-width r from (ax, ay) to (bx, by), with round ends.
float capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // The nearest point of the segment, as a fraction of its length; the clamp is what rounds the
    // ends. The two ends must differ, since the divisor is the squared length.
    float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t) - r;
}

// Even-odd test: counts the edges crossed by a ray going right from the point, and an odd count
// means inside. The last point joins the first by itself, so callers don't repeat it.
bool inPolygon(float x, float y, const std::vector<std::array<float, 2>>& p) {
    bool inside = false;
    // One end must be above y and the other not, so a corner shared by two edges isn't counted
    // twice, and a level edge is skipped before its zero height could divide.
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i][1] > y) != (p[j][1] > y) &&
            x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
            inside = !inside;
    return inside;
}

// Five points, one straight up.
std::vector<std::array<float, 2>> star(float cx, float cy, float outer, float inner) {
    std::vector<std::array<float, 2>> p;
    for (int i = 0; i < 10; ++i) {
        // Steps of 36 degrees from -90, which is up because y points down: star(128, 33, 25, 10.5)
        // starts at (128, 8). Even points lie on the outer radius, odd ones on the inner.
        float a = std::numbers::pi_v<float> * (static_cast<float>(i) / 5.0f - 0.5f);
        float r = i % 2 == 0 ? outer : inner;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// A right-pointing chevron in a 96 x 96 square, turned by quarter turns (1: down, 2: left, 3: up).
Shape chevron(int quarterTurns) {
    // Captured by value, because the returned shape outlives this call.
    return [quarterTurns](float x, float y) {
        float u = x - 48, v = y - 48;
        for (int i = 0; i < quarterTurns; ++i) {  // turn the point back, clockwise on screen
            // Each pass maps (u, v) to (v, -u). With one turn, the point (48, 64) is (0, 16) from
            // the centre, becomes (16, 0) and so lands on the chevron's tip at (64, 48): the tip
            // shows at the bottom.
            float t = u;
            u = v;
            v = -t;
        }
        u += 48;
        v += 48;
        return Ink{capsule(u, v, 36, 20, 64, 48, 8.5f) < 0 ||
                   capsule(u, v, 64, 48, 36, 76, 8.5f) < 0};
    };
}

std::vector<Sprite> sprites() {
    const auto bigStar = star(128, 33, 25, 10.5f);
    // The filled boxes and the disc stop one pixel short of the image (the button spans 1 to 383
    // of 384), which leaves room for the soft edge.
    return {
        {"button", 384, 96,
         [](float x, float y) { return Ink{roundedBox(x, y, 192, 48, 191, 47, 30) < 0}; }},
        {"panel", 256, 366,
         [](float x, float y) { return Ink{roundedBox(x, y, 128, 183, 127, 182, 22) < 0}; }},
        {"round", 96, 96, [](float x, float y) { return Ink{circle(x, y, 48, 48, 47) < 0}; }},
        {"lock", 96, 96,
         [](float x, float y) {
             // A ring 11 pixels thick around radius 19; only its part above y = 46 is kept. The
             // body starts at y = 40, so the two overlap and no gap shows.
             float shackle = std::abs(circle(x, y, 48, 40, 19)) - 5.5f;
             bool arch = shackle < 0 && y < 46;
             bool body = roundedBox(x, y, 48, 64, 30, 24, 8) < 0;
             bool keyhole = circle(x, y, 48, 59, 6.5f) < 0 ||
                            inPolygon(x, y, {{44.5f, 60}, {51.5f, 60}, {53, 76}, {43, 76}});
             return Ink{arch || (body && !keyhole)};
         }},
        {"marker-perfect", 256, 64,
         [bigStar](float x, float y) {
             bool badge = roundedBox(x, y, 128, 32, 127, 31, 31) < 0;
             // The star stays covered and only turns dark, so it is opaque: 0.18 becomes level 46
             // in draw.
             return Ink{badge, inPolygon(x, y, bigStar) ? 0.18f : 1.0f};
         }},
        {"marker-plain", 256, 64,
         [bigStar, innerStar = star(128, 33, 14, 5.9f)](float x, float y) {
             // The band reaches 3.5 pixels to both sides of the box's edge, so the box is smaller
             // than the badge's: 124 + 3.5 = 127.5 still fits the half width of 128.
             bool ring = std::abs(roundedBox(x, y, 128, 32, 124, 28, 28)) < 3.5f;
             bool outline = inPolygon(x, y, bigStar) && !inPolygon(x, y, innerStar);
             return Ink{ring || outline};
         }},
        {"list-open", 96, 96,
         [](float x, float y) {
             bool any = false;
             for (float row : {26.0f, 48.0f, 70.0f})
                 any = any || circle(x, y, 20, row, 6.5f) < 0 ||
                       capsule(x, y, 36, row, 78, row, 5.5f) < 0;
             return Ink{any};
         }},
        {"list-back", 96, 96,
         [](float x, float y) {
             // A U-turn: out to the right along the top, round, and back to the left.
             bool shaft =
                 capsule(x, y, 34, 32, 56, 32, 5.5f) < 0 || capsule(x, y, 56, 72, 40, 72, 5.5f) < 0;
             // The right half of a ring whose ends, at y = 32 and y = 72, meet the two strokes
             // with the same half-width.
             bool bend = x >= 56 && std::abs(circle(x, y, 56, 52, 20)) < 5.5f;
             bool head = inPolygon(x, y, {{12, 32}, {38, 14}, {38, 50}});
             return Ink{shaft || bend || head};
         }},
        {"arrow-right", 96, 96, chevron(0)},
        {"arrow-down", 96, 96, chevron(1)},
        {"arrow-left", 96, 96, chevron(2)},
        {"arrow-up", 96, 96, chevron(3)},
    };
}

constexpr int kSamples = 8;

// RGBA with white (or grey) colour everywhere, so filtering never pulls in a dark fringe.
std::vector<std::uint8_t> draw(const Sprite& s) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(s.width * s.height) * 4);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            int covered = 0;
            float grey = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    Ink ink =
                        s.shape(static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / kSamples,
                                static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / kSamples);
                    // Uncovered samples count towards alpha only; adding their grey would tint the
                    // edges.
                    if (!ink.covers) continue;
                    ++covered;
                    grey += ink.grey;
                }
            std::uint8_t* p = &rgba[static_cast<std::size_t>(y * s.width + x) * 4];
            // A pixel with no covered sample gets white at zero alpha, which also avoids dividing
            // by zero. Half star and half badge gives (0.18 + 1) / 2 = 0.59, level 150.
            auto level = static_cast<std::uint8_t>(
                std::lround(covered > 0 ? 255.0f * grey / static_cast<float>(covered) : 255.0f));
            p[0] = p[1] = p[2] = level;
            // Coverage out of 64 samples, rounded down: 32 give 127, and 64 give the full 255.
            p[3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
        }
    return rgba;
}

// Every sprite tinted in turn on a dark ground, to look at them together.
bool writeSheet(const std::vector<Sprite>& list, const std::vector<std::vector<std::uint8_t>>& art,
                const std::string& file) {
    constexpr int kCell = 400, kColumns = 4;
    constexpr std::array<std::array<float, 3>, 4> tints{{{0.98f, 0.88f, 0.42f},
                                                         {0.31f, 0.78f, 0.76f},
                                                         {0.94f, 0.5f, 0.76f},
                                                         {0.93f, 0.94f, 0.97f}}};
    // Rounded up, so a part-filled last row still gets its space: 12 sprites give 15 / 4 = 3 rows.
    const int rows = (static_cast<int>(list.size()) + kColumns - 1) / kColumns;
    const int w = kCell * kColumns, h = kCell * rows;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h) * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = rgb[i + 1] = 18;
        rgb[i + 2] = 26;
    }
    for (std::size_t n = 0; n < list.size(); ++n) {
        const Sprite& s = list[n];
        const auto& tint = tints[n % tints.size()];
        // Centred in its cell. Only the height is clipped to the cell, so a sprite must be no
        // wider than kCell.
        int left = static_cast<int>(n % kColumns) * kCell + (kCell - s.width) / 2;
        int top = static_cast<int>(n / kColumns) * kCell + (kCell - std::min(s.height, kCell)) / 2;
        for (int y = 0; y < std::min(s.height, kCell); ++y)
            for (int x = 0; x < s.width; ++x) {
                // art must hold the pixels of list[n] at index n, in the size given there.
                const std::uint8_t* p = &art[n][static_cast<std::size_t>(y * s.width + x) * 4];
                std::uint8_t* q = &rgb[static_cast<std::size_t>((top + y) * w + left + x) * 3];
                float a = p[3] / 255.0f;
                for (int c = 0; c < 3; ++c)
                    q[c] = static_cast<std::uint8_t>(
                        std::lround(q[c] * (1 - a) + p[c] * tint[static_cast<std::size_t>(c)] * a));
            }
    }
    return stbi_write_png(file.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--sheet")) {
        std::fprintf(stderr, "usage: make_sprites <folder> [--sheet FILE]\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code ec;
    // The error code keeps this from throwing; a folder that can't be made shows up as a failed
    // write below.
    std::filesystem::create_directories(folder, ec);
    stbi_write_png_compression_level = 9;
    const std::vector<Sprite> list = sprites();
    std::vector<std::vector<std::uint8_t>> art;
    for (const Sprite& s : list) {
        // Kept after writing, in the order of list, because the sheet is put together from the
        // same pixels.
        art.push_back(draw(s));
        std::string file = (folder / (std::string(s.name) + ".png")).string();
        if (stbi_write_png(file.c_str(), s.width, s.height, 4, art.back().data(), s.width * 4) ==
            0) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    // argv[3] is read only when the sheet was asked for, and by then all the sprites have been
    // written.
    if (argc == 4 && !writeSheet(list, art, argv[3])) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
