#pragma once

#include "platform/base/Math.hpp"

namespace lanefall {

// Vector formulas of the background: the box orbit, and polar and spherical conversions.
// Polar triples are (r, angle from -y, angle in the x-z plane from +x toward +z); spherical
// triples are (r, azimuth in the x-y plane, elevation toward +z). Angles in radians.
class MathFunctions {
  public:
    using Vector3 = platform::Vector3;

    static Vector3 CubeFollow(Vector3 Value, Vector3 Distance);

    static Vector3 ToPolarPosition(Vector3 cartesianPosition);
    static Vector3 ToPolarPosition(Vector3 cartesianOrigin, Vector3 cartesianPosition);
    // The argument holds a polar triple, whatever its name says.
    static Vector3 ToRealPosition(Vector3 cartesianPosition);
    static Vector3 ToRealPosition(Vector3 cartesianOrigin, Vector3 sphericalPosition);
    // pos moved about origin by (dr, dtheta, dphi).
    static Vector3 SphereCordial(Vector3 origin, Vector3 pos, Vector3 addMove);

    static Vector3 ToSphericalPosition(Vector3 cartesianPosition);
    static Vector3 ToSphericalPosition(Vector3 cartesianOrigin, Vector3 cartesianPosition);
    static Vector3 ToCartesianPosition(Vector3 sphericalPosition);
    static Vector3 ToCartesianPosition(Vector3 cartesianOrigin, Vector3 sphericalPosition);

    static Vector3 ToSphericalVelocity(Vector3 cartesianVelocity, Vector3 cartesianPosition);
    static Vector3 ToSphericalVelocity(Vector3 cartesianOrigin, Vector3 cartesianVelocity,
                                       Vector3 cartesianPosition);
    static Vector3 ToCartesianVelocity(Vector3 sphericalVelocity, Vector3 sphericalPosition);
    // The origin does not enter: a velocity is the same from anywhere.
    static Vector3 ToCartesianVelocity(Vector3 cartesianOrigin, Vector3 sphericalVelocity,
                                       Vector3 sphericalPosition);

    static Vector3 SphereToCartesian(Vector3 Origin, Vector3 Position, bool withVelocitie);
    static Vector3 VelocitieOnSphere(float dist, float teta, float getO, Vector3 cartesianPos,
                                     Vector3 velocitie);

    // Vector equality as the engine has it: the squared length of the difference is tiny.
    static bool SameVector(Vector3 a, Vector3 b);
};

}  // namespace lanefall
