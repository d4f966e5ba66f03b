#pragma once

namespace lanefall::platform {
class ComponentRegistry;
}

namespace lanefall {

// Makes every component class of the game nameable in scene and menu templates.
void RegisterGameComponents(platform::ComponentRegistry& registry);

}  // namespace lanefall
