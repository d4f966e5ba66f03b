#pragma once

#include <cstdint>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall {

class ObsData;

// A lane: child 0 marks the start point, child 1 the target point, child 2 holds the lane's
// obstacles. The points are read once, when the lane first becomes active.
class LineController : public platform::Component {
  public:
    void OnStart() override { readPoints(); }

    // Starts an obstacle at this lane's start so that it reaches the target timeDest seconds on.
    void SpawnThisObj(ObsData& thisObj, float timeDest);

    const void* PrefabObj = nullptr;  // the template this lane was made from
    platform::Vector3 pos{};
    std::int32_t Line = 0;
    platform::Transform* ParentGarbage = nullptr;
    platform::Vector3 posTarget{};
    float dist = 0;

  private:
    void readPoints();
    bool pointsRead = false;
};

}  // namespace lanefall
