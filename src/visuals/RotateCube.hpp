#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"
#include "visuals/JobsManager.hpp"

namespace lanefall {

namespace platform {
class Transform;
}

// The background swarm: made when it first becomes active, each member with a random phase,
// amplitude and phase speed of a box orbit around the target; the orbit runs every frame.
class RotateCube : public platform::Component {
  public:
    void Configure(const platform::ComponentConfig& config) override;
    void OnStart() override;
    void OnUpdate() override;

    platform::Transform* ParentSpawn = nullptr;
    std::string ObjSpawn;  // the member template
    std::int32_t NbrSpawn = 0;
    RandomType Rand = RandomType::Standard;
    std::vector<platform::Transform*> TransTarget;
    platform::Vector3 MaxFollow{}, MinFollow{};
    platform::Vector3 MaxDist{}, MinDist{};
    platform::Vector3 MaxMoveSpeed{}, MinMoveSpeed{};
    std::vector<platform::Vector3> ValueFollow, DistFollow, MoveSpeed;
    platform::Transform* target = nullptr;
    bool Orbit = true;  // whether the members move at all

  private:
    std::vector<platform::Vector3> copyOf(platform::Vector3 min, platform::Vector3 max,
                                          RandomType type);
};

}  // namespace lanefall
