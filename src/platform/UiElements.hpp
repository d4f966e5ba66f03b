#pragma once

#include "platform/Math.hpp"

namespace lanefall::platform {

class Button;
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

// Hands a press to the nearest button at or above the image it lands on; returns that button
// (already pressed), or null when the press lands on nothing or on an image without a button.
Button* DispatchPress(const Scene& scene, Vector2 point);

}  // namespace lanefall::platform
