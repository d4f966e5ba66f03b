#pragma once

#include <memory>

#include "platform/base/Math.hpp"
#include "platform/input/Input.hpp"

namespace lanefall::platform {

class Button;
class GameObject;
class Image;
class Scene;
class TemplateLoader;

// Adds the node members of the UI elements to a loader:
//   "canvas": { "sortOrder", "planeDistance" }        "camera": {}
//   "image":  { "color", "sprite", "enabled", "presses", "backdrop" }
//   "text":   { "value", "size", "color", "align": "left" | "center" | "right" }
//   "slider": { "min", "max", "value" }               "button": "<operation>"
void RegisterUiNodeKeys(TemplateLoader& loader);

// The image a press at this point (reference layout: 1080 x 1920, y up, origin at the centre)
// lands on: canvases from the highest sort order down, and within one the front-most (last
// drawn) active image that takes presses and whose rectangle holds the point. Null when the
// press lands on nothing.
Image* HitTest(const Scene& scene, Vector2 point);

// The nearest active button at or above the image a press at this point lands on, or null.
Button* ButtonAt(const Scene& scene, Vector2 point);

// Hands a press to the nearest button at or above the image it lands on; returns that button
// (already pressed), or null when the press lands on nothing or on an image without a button.
Button* DispatchPress(const Scene& scene, Vector2 point);

// The pointer over the buttons, as on a desktop: a button goes down under the pointer and acts
// when the pointer is let go over it again (moving off first cancels); a button that acts on
// down acts at once. Knows which button the pointer is over and which it holds down.
class PointerButtons {
  public:
    // Takes the frame's pointer events in order.
    void Step(const Scene& scene, const Input& input);
    // The button under the pointer (while one is held, only that one), or null.
    Button* Hovered() const;
    // The button the pointer went down on and still holds, or null.
    Button* Held() const;

  private:
    struct ref {
        std::weak_ptr<GameObject> object;
        Button* button = nullptr;
        Button* get() const;
        void set(Button* b);
    };
    void down(const Scene& scene, Vector2 at);
    void up(const Scene& scene, Vector2 at);
    ref held_, hovered_;
};

}  // namespace lanefall::platform
