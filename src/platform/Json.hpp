#pragma once

#include <nlohmann/json.hpp>

#include "platform/Math.hpp"

namespace lanefall::platform {

// Assets keep their members in authored order (component order is creation order).
using Json = nlohmann::ordered_json;

// [x, y] or [x, y, z]
void from_json(const Json& j, Vector2& v);
void from_json(const Json& j, Vector3& v);
// [r, g, b] or [r, g, b, a], each in [0, 1]
void from_json(const Json& j, Color& c);
void to_json(Json& j, const Vector2& v);
void to_json(Json& j, const Vector3& v);
void to_json(Json& j, const Color& c);

}  // namespace lanefall::platform
