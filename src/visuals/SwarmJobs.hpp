#pragma once

#include <cstddef>
#include <span>

#include "platform/base/Math.hpp"

namespace lanefall {

namespace platform {
class Transform;
}

// The box orbit: each member eases toward its point on an orbit around TargetCenter, each axis
// swinging at its own speed and amplitude.
struct J_RotateAround {
    std::span<platform::Vector3> ValueFollow;
    std::span<const platform::Vector3> DistFollow;
    std::span<const platform::Vector3> MoveSpeed;
    platform::Vector3 TargetCenter{};
    float DeltaTime = 0;
    bool AutoMove = false;

    void Execute(std::size_t ID, platform::Transform& ThisTrans) const;
};

// Follows a target point, each member keeping its own gap.
struct J_MoveTransform {
    platform::Vector3 TargetPos{};
    std::span<const platform::Vector3> GapPos;
    std::span<const float> MoveSpeed;
    float DeltaTime = 0;

    void Execute(std::size_t ID, platform::Transform& ThisTrans) const;
};

// Follows a target rotation, each member keeping its own turn from it.
struct J_RotateTransform {
    platform::Quaternion TargetRot{};
    std::span<const platform::Quaternion> GapRot;
    std::span<const float> RotateSpeed;
    float DeltaTime = 0;

    void Execute(std::size_t ID, platform::Transform& ThisTrans) const;
};

}  // namespace lanefall
