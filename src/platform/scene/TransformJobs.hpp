#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace lanefall::platform {

class Transform;

// Runs job(index, transform) once for every transform, in parallel where there are enough of
// them. A job may write only its own transform and read only its own per-member data; parents
// are read, never written.
void RunTransformJob(std::span<Transform* const> transforms,
                     const std::function<void(std::size_t, Transform&)>& job);

}  // namespace lanefall::platform
