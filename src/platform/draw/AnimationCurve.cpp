/*
 * Loads keyframes from JSON and evaluates the curve through them by cubic Hermite interpolation.
 * FromJson accepts only finite numbers and strictly rising times, and Evaluate relies on that
 * order for its search and its division by the time between keys. The constructor takes keys as
 * given, so code that builds a curve directly must keep the same order.
 */
#include "platform/draw/AnimationCurve.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace lanefall::platform {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}

AnimationCurve AnimationCurve::Linear() {
    // With all tangents at 1 the cubic reduces to a straight line: time 0.25 gives 0.25.
    return AnimationCurve({{0, 0, 1, 1}, {1, 1, 1, 1}});
}

namespace {
float finiteNumber(const Json& key, const char* member, std::size_t index) {
    auto it = key.find(member);
    if (it == key.end())
        return 0;  // tangents default to flat; time and value are checked by the caller
    if (!it->is_number())
        throw std::invalid_argument("key " + std::to_string(index) + ": '" + member +
                                    "' is not a number");
    auto v = it->get<float>();
    // A JSON number may be too large for a float, such as 1e300, so the check follows the
    // conversion.
    if (!std::isfinite(v))
        throw std::invalid_argument("key " + std::to_string(index) + ": '" + member +
                                    "' is not finite");
    return v;
}
}  // namespace

AnimationCurve AnimationCurve::FromJson(const Json& json) {
    if (!json.is_object()) throw std::invalid_argument("a curve is an object with 'keys'");
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "keys") throw std::invalid_argument("unknown member '" + it.key() + "'");
    auto keysIt = json.find("keys");
    if (keysIt == json.end() || !keysIt->is_array() || keysIt->empty())
        throw std::invalid_argument("a curve needs a non-empty 'keys' array");
    std::vector<Keyframe> keys;
    keys.reserve(keysIt->size());
    for (std::size_t i = 0; i < keysIt->size(); ++i) {
        const Json& k = (*keysIt)[i];
        if (!k.is_object())
            throw std::invalid_argument("key " + std::to_string(i) + " is not an object");
        // Unknown members are refused so that a misspelt tangent is reported instead of silently
        // reading as flat.
        for (auto m = k.begin(); m != k.end(); ++m)
            if (m.key() != "time" && m.key() != "value" && m.key() != "inTangent" &&
                m.key() != "outTangent")
                throw std::invalid_argument("key " + std::to_string(i) + ": unknown member '" +
                                            m.key() + "'");
        // Checked before finiteNumber, which would take a missing time or value as 0.
        if (!k.contains("time") || !k.contains("value"))
            throw std::invalid_argument("key " + std::to_string(i) + " needs 'time' and 'value'");
        Keyframe f{finiteNumber(k, "time", i), finiteNumber(k, "value", i),
                   finiteNumber(k, "inTangent", i), finiteNumber(k, "outTangent", i)};
        // Equal times are refused too: they would leave no time between two keys to divide by.
        if (!keys.empty() && !(f.time > keys.back().time))
            throw std::invalid_argument("key " + std::to_string(i) +
                                        ": times must increase from key to key");
        keys.push_back(f);
    }
    return AnimationCurve(std::move(keys));
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    // Written as a negation so that a NaN time also yields the first value.
    if (!(time > keys_.front().time)) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // Past the two checks above there are at least two keys and the last is later than time, so
    // the search stops in range. A time exactly on a key makes that key the left end, with t at 0.
    std::size_t i = 1;
    while (keys_[i].time <= time) ++i;
    const Keyframe& a = keys_[i - 1];
    const Keyframe& b = keys_[i];
    float dt = b.time - a.time;
    float t = (time - a.time) / dt;
    float t2 = t * t;
    float t3 = t2 * t;
    float h00 = 2 * t3 - 3 * t2 + 1;
    float h10 = t3 - 2 * t2 + t;
    float h01 = -2 * t3 + 3 * t2;
    float h11 = t3 - t2;
    // Tangents are slopes per unit of time, while the weights work on t from 0 to 1, so dt scales
    // them. Halfway along, the four weights are 0.5, 0.125, 0.5 and -0.125.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace lanefall::platform
