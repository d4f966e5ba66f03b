#pragma once

#include <string_view>

#include "app/GameComponents.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::testing {

// Makes the game's components nameable and builds a scene (by default the game's first one:
// the manager host and every manager) from the engine's assets.
inline platform::GameObject& LoadGameScene(TestEngine& t, std::string_view scene = "scene") {
    RegisterGameComponents(t.engine.templates().Components());
    return t.engine.LoadScene(t.engine.assets().Load(scene), std::string(scene) + ".json");
}

}  // namespace lanefall::testing
