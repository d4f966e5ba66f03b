#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/Math.hpp"

namespace lanefall::platform {

class Canvas;
class Component;
class GameObject;
class Image;
class ParticleEffect;
class Scene;
class Slider;
class Text;

// What a renderer draws, back to front: canvases in sort order (of equal ones, the one found
// first in the hierarchy first), within a canvas its objects in hierarchy pre-order. Inactive
// objects, switched-off elements and the subtrees of nested canvases (drawn as canvases of
// their own) are left out: the same elements presses can reach. On one object the image comes
// first, then the slider, the text and the particles.
class DrawList {
  public:
    enum class Kind : std::uint8_t { Image, Slider, Text, Particles };

    struct Item {
        Kind kind;
        const Component* element;
        const Canvas* canvas;
        Vector2 centre;  // reference layout, y up
        Vector2 size;    // the rectangle with every scale applied (never negative)
        Vector2 scale;   // the accumulated scale, for text sizes and particle spreads
        float rotation;  // degrees, counter-clockwise, the object's own and its parents'

        const Image& image() const;
        const Slider& slider() const;
        const Text& text() const;
        const ParticleEffect& particles() const;
    };

    // Rebuilds the list; its storage is kept from one frame to the next.
    void Build(const Scene& scene);
    std::span<const Item> Items() const { return items_; }

  private:
    struct CanvasEntry {
        const Canvas* canvas;
        std::size_t found;
    };
    void findCanvases(const GameObject& object);
    void collect(const GameObject& object, const GameObject& canvasObject, const Canvas& canvas,
                 float rotation);

    std::vector<CanvasEntry> canvases_;
    std::vector<Item> items_;
};

}  // namespace lanefall::platform
