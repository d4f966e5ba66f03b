/*
 * Converts vectors and colours to and from JSON number arrays, and measures the nesting of raw
 * JSON text. The readers call expectNumbers first, so an array of the wrong shape throws before
 * the target is changed.
 */
#include "platform/base/Json.hpp"

#include <stdexcept>

namespace lanefall::platform {

namespace {
void expectNumbers(const Json& j, std::size_t min, std::size_t max, const char* what) {
    if (!j.is_array() || j.size() < min || j.size() > max)
        throw std::invalid_argument(std::string("expected ") + what);
    for (const auto& e : j)
        if (!e.is_number()) throw std::invalid_argument(std::string("expected ") + what);
}
}  // namespace

std::size_t JsonNestingDepth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        // Brackets inside a string do not nest, so ["[["] has depth 1. An escaped quote does not
        // end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket with no opener is ignored, which keeps the unsigned depth from
            // wrapping below zero.
            --depth;
        }
    }
    return deepest;
}

void from_json(const Json& j, Vector2& v) {
    expectNumbers(j, 2, 2, "[x, y]");
    v = {j[0].get<float>(), j[1].get<float>()};
}

void from_json(const Json& j, Vector3& v) {
    expectNumbers(j, 2, 3, "[x, y] or [x, y, z]");
    // A missing z reads as 0, so [1, 2] becomes (1, 2, 0).
    v = {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : 0.0f};
}

void from_json(const Json& j, Color& c) {
    expectNumbers(j, 3, 4, "[r, g, b] or [r, g, b, a]");
    // Without a fourth number the colour is opaque.
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
         j.size() > 3 ? j[3].get<float>() : 1.0f};
}

void to_json(Json& j, const Vector2& v) {
    j = Json::array({v.x, v.y});
}
void to_json(Json& j, const Vector3& v) {
    j = Json::array({v.x, v.y, v.z});
}
void to_json(Json& j, const Color& c) {
    j = Json::array({c.r, c.g, c.b, c.a});
}

}  // namespace lanefall::platform
