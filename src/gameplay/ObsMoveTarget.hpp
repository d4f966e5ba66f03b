#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Engine.hpp"

namespace lanefall {

class ObsData;

// Moves every active obstacle toward its target once per frame, marks it hittable inside its
// zone and ends the game when one leaves the zone unhit (not while a slide pressed to hit it is
// still on its way). Obstacles join at creation and leave when destroyed; inactive ones are
// skipped. A step allocates nothing.
class ObsMoveTarget final : public platform::System {
  public:
    void Add(ObsData& obstacle);
    void Remove(ObsData& obstacle);
    std::size_t Count() const { return members.size() - holes; }

    void Run(float deltaTime) override;
    // Whether the obstacles stand where this frame puts them yet: before the step they stand
    // where the last frame left them.
    bool SteppedThisFrame() const {
        return frames != nullptr && steppedFrame == frames->FrameCount();
    }

    // The engine whose frames are counted.
    const platform::Engine* frames = nullptr;

    // Called for a missed obstacle; the game manager ends the game.
    std::function<void(ObsData&)> onMiss;
    // The obstacle of the latest miss, for the play screen to show it.
    ObsData* lastMissed = nullptr;
    // Held where they are while the game is paused.
    bool paused = false;

  private:
    std::vector<ObsData*> members;  // null where one left during a step
    std::size_t holes = 0;
    bool running = false;
    std::uint64_t steppedFrame = 0;
};

}  // namespace lanefall
