#pragma once

#include <vector>

#include "platform/base/Json.hpp"

namespace lanefall::platform {

// One key of a curve: the value at a time, and the slopes going in and coming out.
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

// A keyframe curve: cubic Hermite between neighbouring keys, unclamped, so a curve may
// overshoot. Before the first key it holds the first value, after the last the last value.
// Authored as { "keys": [ { "time", "value", "inTangent", "outTangent" }, ... ] }.
class AnimationCurve {
  public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // The straight line from (0, 0) to (1, 1).
    static AnimationCurve Linear();
    // Throws std::invalid_argument on a malformed curve (no keys, keys out of time order,
    // values that are not finite numbers, unknown members).
    static AnimationCurve FromJson(const Json& json);

    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace lanefall::platform
