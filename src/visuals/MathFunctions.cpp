/*
 * Turns vectors between Cartesian, polar and spherical triples, and supplies the offset of the
 * swarm's box orbit. The position overloads that take an origin subtract it first or add it last,
 * and leave the rest to the one-argument form. Nothing here holds state. A triple must go back
 * through the inverse of the function that made it, ToRealPosition for ToPolarPosition and
 * ToCartesianPosition for ToSphericalPosition, because the two systems measure their angles from
 * different axes.
 */
#include "visuals/MathFunctions.hpp"

#include <cmath>

namespace lanefall {

using platform::Vector3;

namespace {
float lengthOf(Vector3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
float dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
}  // namespace

bool MathFunctions::SameVector(Vector3 a, Vector3 b) {
    Vector3 d = a - b;
    // The limit applies to the squared length, so it stands for a distance of about 0.00001: a gap
    // of 0.000005 squares to 2.5e-11 and counts as equal, one of 0.00002 squares to 4e-10 and does
    // not.
    return dot(d, d) < 9.9999994e-11f;
}

// x takes the cosine, y and z the sine, so the offset stays within plus or minus Distance on each
// axis. Value (0, 0, 0) with Distance (2, 3, 4) gives (2, 0, 0).
Vector3 MathFunctions::CubeFollow(Vector3 Value, Vector3 Distance) {
    return {Distance.x * std::cos(Value.x), Distance.y * std::sin(Value.y),
            Distance.z * std::sin(Value.z)};
}

Vector3 MathFunctions::ToPolarPosition(Vector3 p) {
    // A zero vector has no direction and would make the division by r below 0/0, so (1, 1, 1)
    // stands in for it and r becomes about 1.73.
    if (SameVector(p, Vector3{})) p = {1, 1, 1};
    float r = lengthOf(p);
    return {r, std::acos(-p.y / r), std::atan2(p.z, p.x)};
}

Vector3 MathFunctions::ToPolarPosition(Vector3 cartesianOrigin, Vector3 cartesianPosition) {
    return ToPolarPosition(cartesianPosition - cartesianOrigin);
}

Vector3 MathFunctions::ToRealPosition(Vector3 polar) {
    float r = polar.x, theta = polar.y, phi = polar.z;
    return {r * std::sin(theta) * std::cos(phi), -r * std::cos(theta),
            r * std::sin(theta) * std::sin(phi)};
}

Vector3 MathFunctions::ToRealPosition(Vector3 cartesianOrigin, Vector3 sphericalPosition) {
    return ToRealPosition(sphericalPosition) + cartesianOrigin;
}

Vector3 MathFunctions::SphereCordial(Vector3 origin, Vector3 pos, Vector3 addMove) {
    // The move is added in polar terms: about a zero origin, (1, 0, 0) is (1, pi/2, 0), and a dphi
    // of pi/2 carries it to (0, 0, 1).
    return ToRealPosition(origin, ToPolarPosition(origin, pos) + addMove);
}

Vector3 MathFunctions::ToSphericalPosition(Vector3 p) {
    float r = lengthOf(p);
    return {r, std::atan2(p.y, p.x), std::asin(p.z / r)};
}

Vector3 MathFunctions::ToSphericalPosition(Vector3 cartesianOrigin, Vector3 cartesianPosition) {
    return ToSphericalPosition(cartesianPosition - cartesianOrigin);
}

Vector3 MathFunctions::ToCartesianPosition(Vector3 s) {
    float r = s.x, a = s.y, e = s.z;
    return {r * std::cos(a) * std::cos(e), r * std::sin(a) * std::cos(e), r * std::sin(e)};
}

Vector3 MathFunctions::ToCartesianPosition(Vector3 cartesianOrigin, Vector3 sphericalPosition) {
    return ToCartesianPosition(sphericalPosition) + cartesianOrigin;
}

Vector3 MathFunctions::ToSphericalVelocity(Vector3 v, Vector3 p) {
    // q is the squared distance from the z axis and must not be zero. Both angular rates have the
    // opposite sign to the growth of the angles: at (1, 0, 0) a velocity of (0, 1, 0) gives an
    // azimuth rate of -1. ToCartesianVelocity expects that same sign, so the two must change
    // together.
    float q = p.x * p.x + p.y * p.y;
    return {dot(v, p) / lengthOf(p), (v.x * p.y - v.y * p.x) / q,
            (p.z * (v.x * p.x + v.y * p.y) - v.z * q) / ((q + p.z * p.z) * std::sqrt(q))};
}

Vector3 MathFunctions::ToSphericalVelocity(Vector3 cartesianOrigin, Vector3 cartesianVelocity,
                                           Vector3 cartesianPosition) {
    return ToSphericalVelocity(cartesianVelocity, cartesianPosition - cartesianOrigin);
}

Vector3 MathFunctions::ToCartesianVelocity(Vector3 sv, Vector3 sp) {
    float rd = sv.x, ad = sv.y, ed = sv.z;
    float r = sp.x, a = sp.y, e = sp.z;
    float ce = std::cos(e), se = std::sin(e), ca = std::cos(a), sa = std::sin(a);
    return {rd * ce * ca + ad * r * ce * sa + ed * r * se * ca,
            rd * ce * sa - ad * r * ce * ca + ed * r * se * sa, rd * se - ed * r * ce};
}

Vector3 MathFunctions::ToCartesianVelocity(Vector3, Vector3 sphericalVelocity,
                                           Vector3 sphericalPosition) {
    return ToCartesianVelocity(sphericalVelocity, sphericalPosition);
}

Vector3 MathFunctions::SphereToCartesian(Vector3 Origin, Vector3 Position, bool withVelocitie) {
    Vector3 d = Origin - Position;
    if (SameVector(d, Vector3{})) return Position;
    float r = lengthOf(d);
    float a = std::atan2(d.y, d.x);
    float e = std::asin(d.z / r);
    Vector3 c{r * std::sin(e) * std::cos(a), r * std::cos(e) * std::sin(a), r * std::cos(e)};
    if (!withVelocitie) return c;
    return VelocitieOnSphere(r, a, e, c, d);
}

Vector3 MathFunctions::VelocitieOnSphere(float dist, float teta, float getO, Vector3 cartesianPos,
                                         Vector3 velocitie) {
    Vector3 s = ToSphericalVelocity(velocitie, cartesianPos);
    float rd = s.x, ad = s.y, ed = s.z;
    return {std::cos(getO) * std::cos(rd * teta) + std::cos(ad) * dist * std::sin(ad * teta) +
                std::sin(getO) * dist * std::cos(ed * teta),
            std::cos(getO) * std::sin(rd * teta) - std::cos(ad) * dist * std::cos(ad * teta) +
                std::sin(getO) * dist * std::sin(ed * teta),
            std::sin(rd * getO) - dist * std::cos(ed * getO)};
}

}  // namespace lanefall
