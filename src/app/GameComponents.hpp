#pragma once

namespace lanefall::platform {
class ComponentRegistry;
}

namespace lanefall {

// Makes every component class of the game nameable in scene and menu templates. It names a
// class of every layer, so it belongs to the program that puts them together, not to one.
void RegisterGameComponents(platform::ComponentRegistry& registry);

}  // namespace lanefall
