#pragma once

#include <cstdint>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall {

class LineController;
class ObsMoveTarget;

// An obstacle running down a lane toward its target point.
class ObsData : public platform::Component {
  public:
    void Configure(const platform::ComponentConfig& config) override;
    void OnCreate() override;
    void OnDestroy() override;

    void CalculMoveSpeed(float timeDest, float totalTravel, platform::Vector3 target);

    LineController* Parent = nullptr;
    platform::Vector3 Destination{};
    platform::Vector3 Direction{0, -1, 0};
    float MoveSpeed = 0;
    float SizeTarget = 100;  // radius of the target zone
    bool CheckDetect = false;
    bool IsActive = false;
    // The marker slide pressed to hit this obstacle, while it travels (0: none). The press
    // judged the hit already, so the obstacle is not missed for leaving its zone meanwhile.
    std::uint32_t AimedBy = 0;

  private:
    ObsMoveTarget* mover = nullptr;
};

}  // namespace lanefall
