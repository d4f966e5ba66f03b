#pragma once

#include <cmath>

namespace lanefall::platform {

struct Vector2 {
    float x = 0, y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    friend bool operator==(const Vector3&, const Vector3&) = default;
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vector3 operator*(float s, Vector3 a) { return a * s; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }

    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    // Unclamped linear interpolation; tweens drive t with curves that may overshoot.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 One() { return {1, 1, 1}; }
};

// A rotation as a unit quaternion; a * b turns by b first, then by a.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    friend bool operator==(const Quaternion&, const Quaternion&) = default;
    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    static Quaternion Identity() { return {}; }
    static float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Turns by degrees about axis, which need not be of unit length.
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        float len = axis.Magnitude();
        if (len == 0) return Identity();
        float half = degrees * 0.0087266462599716f;  // pi / 360
        float s = std::sin(half) / len;
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    }
    // The opposite turn, for a quaternion of unit length.
    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    // Of unit length; a quaternion too short to have a direction is no turn at all.
    Quaternion Normalized() const {
        float len = std::sqrt(Dot(*this, *this));
        if (len < 1e-6f) return Identity();
        return {x / len, y / len, z / len, w / len};
    }
    // t clamped to [0, 1], the components blended the shorter way round, then normalised:
    // cheaper than a spherical blend and close enough for easing.
    static Quaternion Lerp(Quaternion a, Quaternion b, float t) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t}
            .Normalized();
    }
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    friend bool operator==(const Color&, const Color&) = default;
    static Color LerpUnclamped(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
};

}  // namespace lanefall::platform
