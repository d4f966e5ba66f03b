/*
 * Turns a scene's draw list into flat records of twelve floats and passes them to the page's
 * JavaScript in one call per frame. Draw fits the layout to the canvas first, because the helpers
 * scale sizes and positions by that box, then hands each item to the helper for its kind, which
 * appends to one shared record list in list order. Records name sprites and texts by integer ids
 * that last across frames: a sprite's path goes to the page as soon as its id is made, while new
 * texts are gathered and sent along with the frame's records.
 */
#include "platform/web/CanvasRenderer.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/Scene.hpp"

// The page's side (lanefall-page.js): resizes the canvas, then draws the records.
// The page's JavaScript: clang-format would split its operators (!== into != =).
// clang-format off
EM_JS(void, lanefall_canvas_size, (int* size), { Module.lanefallCanvas.fit(HEAP32, size >> 2); });
// Pointers arrive as byte addresses, so the float view needs them divided by 4: records at byte
// 4096 start at index 1024, and two records span 24 floats. Both subarrays are views of the
// program's memory, not copies, and the buffers behind them are refilled next frame, so they hold
// good only during the call.
EM_JS(void, lanefall_canvas_draw,
      (const float* records, int count, const char* texts, int textsLength, float left, float top,
       float width, float height),
      {
          Module.lanefallCanvas.draw(HEAPF32.subarray(records >> 2, (records >> 2) + count * 12),
                                     count, HEAPU8.subarray(texts, texts + textsLength), left, top,
                                     width, height);
      });
EM_JS(void, lanefall_canvas_sprite, (int id, const char* path),
      { Module.lanefallCanvas.loadSprite(id, UTF8ToString(path)); });
// clang-format on

namespace lanefall::platform {

namespace {
// These numbers travel as floats in the first field of a record, so the page's draw must use the
// same ones.
enum Op { kFill = 0, kSprite = 1, kText = 2, kSurface = 3 };
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
}  // namespace

// The answer is cached either way, so a missing file is looked for and logged once, then stays -1.
// Missing names still count towards the map's size, which leaves gaps but no duplicates: a found,
// a missing and a found sprite get 0, -1 and 2.
int CanvasRenderer::spriteId(const std::string& name, const Scene& scene) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
    std::filesystem::path path = scene.engine().assets().PathOf("sprites/" + name, ".png");
    std::error_code ec;
    int id = -1;
    if (std::filesystem::is_regular_file(path, ec)) {
        id = static_cast<int>(sprites_.size());
        lanefall_canvas_sprite(id, path.c_str());
    } else {
        scene.engine().log().Error("Cannot load the sprite '" + name + "' (" + path.string() +
                                   "): no such file; drawing its colour instead");
    }
    sprites_.emplace(name, id);
    return id;
}

// Ids count up from 0 in the order texts are appended to newTexts_, across frames. A text is sent
// only in the frame that first draws it, so the page has to keep it for later records that carry
// just the id.
int CanvasRenderer::textId(const std::string& text) {
    if (auto it = texts_.find(text); it != texts_.end()) return it->second;
    int id = static_cast<int>(texts_.size());
    texts_.emplace(text, id);
    newTexts_ += text;
    newTexts_ += '\0';
    return id;
}

void CanvasRenderer::fill(const DrawList::Item& item, float sprite, Color c) {
    // Written as a negated comparison so that a NaN alpha is dropped too; the size test below
    // works the same way.
    if (!(c.a > 0)) return;
    float w = item.size.x * box_.scale, h = item.size.y * box_.scale;
    if (!(w > 0) || !(h > 0)) return;
    Vector2 at = box_.ToPixels(item.centre);
    // A negative sprite id selects a plain rectangle, which is how a missing sprite ends up as its
    // colour. Degrees become radians with the sign turned: 90 gives about -1.57.
    records_.push_back({sprite < 0 ? float(kFill) : float(kSprite), sprite, at.x, at.y, w, h,
                        -item.rotation * kDegrees, c.r, c.g, c.b, c.a, 0});
}

void CanvasRenderer::image(const DrawList::Item& item, const Scene& scene) {
    const Image& image = item.image();
    if (image.backdrop) {
        // The whole canvas in its colour, the bars beside the layout included.
        const Color c = image.color;
        // Place and size stay zero because this operation covers the canvas whatever the letterbox
        // is.
        if (c.a > 0)
            records_.push_back({float(kSurface), -1, 0, 0, 0, 0, 0, c.r, c.g, c.b, c.a, 0});
        return;
    }
    int sprite = image.sprite.empty() ? -1 : spriteId(image.sprite, scene);
    fill(item, static_cast<float>(sprite), image.color);
}

void CanvasRenderer::slider(const DrawList::Item& item) {
    const Slider& slider = item.slider();
    float span = slider.maxValue() - slider.minValue();
    // An empty or reversed range counts as 0, which avoids dividing by zero and leaves just the
    // dark track.
    float part = span > 0 ? (slider.value() - slider.minValue()) / span : 0.0f;
    fill(item, -1, {0, 0, 0, 0.35f});
    if (part <= 0) return;
    DrawList::Item bar = item;
    bar.size.x = item.size.x * part;
    // Shifts the centre by half the width taken off, so the bar keeps the track's left edge: at
    // 0.4 of a 200 wide track the bar is 80 wide and its centre moves 60 to the left.
    bar.centre.x = item.centre.x - (item.size.x - bar.size.x) / 2;
    bar.rotation = 0;
    fill(bar, -1, {1, 1, 1, 0.9f});
}

// The record's height field carries the font size in pixels, not the box's height. Enlarging never
// shrinks a label: 20 px at scale 1.5 in a box 27.6 px tall becomes 23, while in a box 18 px tall
// it stays 20.
void CanvasRenderer::text(const DrawList::Item& item) {
    const Text& label = item.text();
    if (label.text.empty() || !(label.color.a > 0)) return;
    float px = label.fontSize * std::abs(item.scale.y) * box_.scale;
    if (px < 1) return;
    // A larger text size grows a label as far as its box is tall (the page wraps it to width).
    if (textScale_ > 1)
        px = std::max(px, std::min(px * textScale_, item.size.y * box_.scale / 1.2f));
    Vector2 at = box_.ToPixels(item.centre);
    Color c = label.color;
    records_.push_back({float(kText), static_cast<float>(textId(label.text)), at.x, at.y,
                        item.size.x * box_.scale, std::min(px, 2000.0f), -item.rotation * kDegrees,
                        c.r, c.g, c.b, c.a, static_cast<float>(label.alignment)});
}

void CanvasRenderer::particles(const DrawList::Item& item) {
    const ParticleEffect& effect = item.particles();
    for (std::int32_t i = 0; i < effect.count; ++i) {
        ParticleEffect::Particle p = effect.GetParticle(i);
        if (!(p.color.a > 0)) continue;
        Vector2 at = box_.ToPixels(
            {item.centre.x + p.offset.x * item.scale.x, item.centre.y + p.offset.y * item.scale.y});
        // The absolute value keeps the square's side positive under a mirroring scale, while the
        // offset above keeps the sign: with scale -2, an offset of 10 lands 20 to the left and a
        // size of 3 gives a side of 6, before the box's scale.
        float side = p.size * std::abs(item.scale.x) * box_.scale;
        records_.push_back({float(kFill), -1, at.x, at.y, side, side, 0, p.color.r, p.color.g,
                            p.color.b, p.color.a, 0});
    }
}

void CanvasRenderer::Draw(const Scene& scene) {
    int size[2] = {0, 0};
    lanefall_canvas_size(size);
    box_ = Letterbox::Fit(size[0], size[1]);
    textScale_ = scene.TextScale();
    records_.clear();
    newTexts_.clear();
    if (box_.scale > 0) {
        list_.Build(scene);
        for (const DrawList::Item& item : list_.Items()) {
            switch (item.kind) {
                case DrawList::Kind::Image:
                    image(item, scene);
                    break;
                case DrawList::Kind::Slider:
                    slider(item);
                    break;
                case DrawList::Kind::Text:
                    text(item);
                    break;
                case DrawList::Kind::Particles:
                    particles(item);
                    break;
            }
        }
    }
    // Called even when the canvas has no room and the lists are empty, so the page still gets its
    // frame.
    lanefall_canvas_draw(
        reinterpret_cast<const float*>(records_.data()), static_cast<int>(records_.size()),
        newTexts_.data(), static_cast<int>(newTexts_.size()), box_.left, box_.top,
        Letterbox::kLayoutWidth * box_.scale, Letterbox::kLayoutHeight * box_.scale);
}

}  // namespace lanefall::platform
