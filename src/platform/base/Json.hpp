#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/base/Math.hpp"

namespace lanefall::platform {

// Assets keep their members in authored order (component order is creation order).
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects in JSON text, counted without parsing it, so a
// reader can refuse a hostile file before building (and later recursing through) its values.
std::size_t JsonNestingDepth(std::string_view text);

// [x, y] or [x, y, z]
void from_json(const Json& j, Vector2& v);
void from_json(const Json& j, Vector3& v);
// [r, g, b] or [r, g, b, a], each in [0, 1]
void from_json(const Json& j, Color& c);
void to_json(Json& j, const Vector2& v);
void to_json(Json& j, const Vector3& v);
void to_json(Json& j, const Color& c);

}  // namespace lanefall::platform
