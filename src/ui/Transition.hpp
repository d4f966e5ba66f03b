#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "platform/time/Routine.hpp"

namespace lanefall {

namespace platform {
class GameObject;
class Image;
}  // namespace platform

// Covers the screen with a grid of coloured tiles, batch by batch in random order, runs a
// callback once it is covered, pauses 0.2 s and clears the tiles the same way. It sits on a
// rectangle whose parent spans the area the menus are drawn in, on a canvas above every menu.
// Removed tiles are kept for the next transition.
class Transition : public platform::Component {
  public:
    // Tile templates (node objects, or refs of template assets); each has an image.
    std::vector<platform::Json> ThisObj;

    void Configure(const platform::ComponentConfig& config) override;
    void OnCreate() override;

    // Runs thisAction once, when the tiles cover the screen; it always runs, even when the
    // transition cannot show (nothing to cover, a broken tile template).
    void SpawnTransition(std::function<void()> thisAction);

    // Tile sizes from 100 to 250 that divide both sides of the covered area.
    const std::vector<std::int32_t>& AllModulo() const { return allModulo; }
    // Tiles waiting to be reused, last in first out.
    const std::vector<platform::GameObject*>& SpareTiles() const { return garbageObj; }

  private:
    void IniTrans();
    platform::GameObject& takeTile();
    platform::Routine waitBeforeDisplay(std::vector<platform::Image*> allImage,
                                        std::vector<platform::GameObject*> allObj,
                                        int removeByFrame, std::function<void()> thisAction);
    platform::Routine waitBeforeRemove(std::vector<platform::GameObject*> allObj,
                                       platform::FixedStep thisTime, int removeByFrame);

    std::vector<std::string> tileSources;  // names the template in load errors
    std::int32_t removeTotal = 10;
    platform::Vector2 currentCanvas{};
    std::vector<std::int32_t> allModulo;
    std::vector<platform::GameObject*> garbageObj;
    platform::Seconds waitSec{0.2f};
    std::int32_t stockWidth = 0;
    std::int32_t stockRight = 0;
};

}  // namespace lanefall
