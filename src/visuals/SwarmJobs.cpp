/*
 * Moves one swarm member per Execute call: ID picks its entry in the spans, which must be longer
 * than ID, and ThisTrans is eased from where it stands toward its goal.
 */
#include "visuals/SwarmJobs.hpp"

#include <algorithm>

#include "platform/scene/Transform.hpp"
#include "visuals/MathFunctions.hpp"

namespace lanefall {

namespace {
platform::Vector3 lerpClamped(platform::Vector3 a, platform::Vector3 b, float t) {
    // Holding t to 0..1 keeps a long frame from overshooting: a DeltaTime of 1.5 lands on b and
    // not beyond it.
    return platform::Vector3::LerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f));
}
}  // namespace

void J_RotateAround::Execute(std::size_t ID, platform::Transform& ThisTrans) const {
    platform::Vector3 offset = MathFunctions::CubeFollow(ValueFollow[ID], DistFollow[ID]);
    // Advanced after the offset is taken, so the new phase shows from the next call.
    if (AutoMove) ValueFollow[ID] += MoveSpeed[ID] * DeltaTime;
    ThisTrans.SetPosition(lerpClamped(ThisTrans.position(), TargetCenter + offset, DeltaTime));
}

void J_MoveTransform::Execute(std::size_t ID, platform::Transform& ThisTrans) const {
    ThisTrans.SetPosition(
        lerpClamped(ThisTrans.position(), TargetPos + GapPos[ID], MoveSpeed[ID] * DeltaTime));
}

void J_RotateTransform::Execute(std::size_t ID, platform::Transform& ThisTrans) const {
    ThisTrans.SetRotation(platform::Quaternion::Lerp(ThisTrans.rotation(), TargetRot * GapRot[ID],
                                                     RotateSpeed[ID] * DeltaTime));
}

}  // namespace lanefall
