/*
 * Checks the rotation arithmetic that scene transforms rest on: composing, normalising and
 * blending quaternions, then a parent and child in a real scene. Turns about z are built in
 * degrees and compared as turns within a tolerance, so a test can state its result as a plain sum
 * of angles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Math.hpp"
#include "platform/scene/Transform.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

// The same turn: q and -q are one rotation.
void expectSameTurn(Quaternion a, Quaternion b, float eps = 1e-5f) {
    // Between unit quaternions the dot product is the cosine of half the angle between them, so
    // 1e-5 lets through about half a degree. Inputs that are not of unit length would skew it.
    EXPECT_NEAR(std::abs(Quaternion::Dot(a, b)), 1.0f, eps)
        << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") against (" << b.x << ", "
        << b.y << ", " << b.z << ", " << b.w << ")";
}

Quaternion aboutZ(float degrees) {
    return Quaternion::AngleAxis(degrees, {0, 0, 1});
}

TEST(Quaternion, TurnsComposeRightToLeftAndTheIdentityTurnsNothing) {
    expectSameTurn(aboutZ(30) * aboutZ(60), aboutZ(90));
    EXPECT_EQ(Quaternion::Identity() * aboutZ(40), aboutZ(40));
    EXPECT_EQ(aboutZ(40) * Quaternion::Identity(), aboutZ(40));
    expectSameTurn(aboutZ(40) * aboutZ(40).Conjugate(), Quaternion::Identity());
    // Order matters off one axis: 90 degrees about x then about y is not the other way round.
    const Quaternion x90 = Quaternion::AngleAxis(90, {1, 0, 0});
    const Quaternion y90 = Quaternion::AngleAxis(90, {0, 1, 0});
    // The right factor acts first. The other order gives (0.5, 0.5, -0.5, 0.5), whose dot product
    // with this one is 0.5, well under the 0.9 limit below.
    const Quaternion yThenX = x90 * y90;
    expectSameTurn(yThenX, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_LT(std::abs(Quaternion::Dot(yThenX, y90 * x90)), 0.9f);
}

TEST(Quaternion, NormalisingKeepsTheTurnAndAZeroQuaternionIsNone) {
    const Quaternion q = Quaternion{0, 0, 2, 2}.Normalized();
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-6f);
    expectSameTurn(q, aboutZ(90));
    // A zero length cannot be divided by, so the identity stands in.
    EXPECT_EQ(Quaternion({0, 0, 0, 0}).Normalized(), Quaternion::Identity());
}

TEST(Quaternion, LerpClampsItsFactorTakesTheShortWayAndStaysUnitLength) {
    const Quaternion from = aboutZ(0), to = aboutZ(90);
    struct Row {
        float t;
        float degrees;
    };
    for (Row row : {Row{-1, 0}, Row{0, 0}, Row{0.5f, 45}, Row{1, 90}, Row{3, 90}}) {
        SCOPED_TRACE(row.t);
        const Quaternion q = Quaternion::Lerp(from, to, row.t);
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-6f);
        expectSameTurn(q, aboutZ(row.degrees));
    }
    // -to is the same turn written the long way round: the blend still goes through 45.
    const Quaternion minusTo{-to.x, -to.y, -to.z, -to.w};
    // Without flipping the sign of one end, this blend would come out at -135 degrees.
    expectSameTurn(Quaternion::Lerp(from, minusTo, 0.5f), aboutZ(45));
    // From 10 to 350 degrees is 20 degrees through 0, not 340 through 180.
    expectSameTurn(Quaternion::Lerp(aboutZ(10), aboutZ(350), 0.5f), aboutZ(0));
}

TEST(Quaternion, AWorldRotationComposesTheParentsTurns) {
    testing::TestEngine t;
    Transform& parent = t.engine.scene().CreateObject("Parent").transform();
    Transform& child = t.engine.scene().CreateObject("Child").transform();
    child.SetParent(&parent);
    EXPECT_EQ(child.rotation(), Quaternion::Identity());
    parent.localRotation = aboutZ(30);
    child.localRotation = aboutZ(15);
    expectSameTurn(child.rotation(), aboutZ(45));
    // A world turn of 100 under a parent at 30 leaves 70 as the local one.
    child.SetRotation(aboutZ(100));
    expectSameTurn(child.localRotation, aboutZ(70));
    expectSameTurn(child.rotation(), aboutZ(100));
}

}  // namespace
}  // namespace lanefall::platform
