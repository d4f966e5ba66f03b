#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/GameComponents.hpp"
#include "core/Manager.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/scene/TransformJobs.hpp"
#include "support/TestGame.hpp"
#include "visuals/JobsManager.hpp"
#include "visuals/MathFunctions.hpp"
#include "visuals/RotateCube.hpp"
#include "visuals/SwarmJobs.hpp"

namespace lanefall {
namespace {

using platform::Vector3;
using M = MathFunctions;
constexpr float kPi = std::numbers::pi_v<float>;

void expectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathFunctions, KnownValues) {
    expectNear(M::CubeFollow({0, kPi / 2, 0}, {2, 3, 4}), {2, 3, 0});
    expectNear(M::ToPolarPosition({0, -1, 0}), {1, 0, 0});
    float r3 = std::sqrt(3.0f);
    expectNear(M::ToPolarPosition(Vector3{}), {r3, std::acos(-1 / r3), kPi / 4});
    EXPECT_TRUE(std::isnan(M::ToSphericalPosition(Vector3{}).z));  // no zero guard there
    EXPECT_EQ(M::SphereToCartesian({1, 2, 3}, {1, 2, 3}, true), (Vector3{1, 2, 3}));
    EXPECT_EQ(M::SphereToCartesian({1, 2, 3}, {1, 2, 3}, false), (Vector3{1, 2, 3}));
}

// Worked by hand from the formulas, with the origin away from zero so that which way round
// the difference is taken shows.
TEST(MathFunctions, SphereToCartesianAndTheVelocityOnTheSphere) {
    // d = origin - position = (3, 4, 0): r 5, azimuth atan2(4, 3), elevation 0.
    expectNear(M::SphereToCartesian({4, 6, 3}, {1, 2, 3}, false), {0, 4, 5});
    expectNear(M::SphereToCartesian({4, 6, 3}, {1, 2, 3}, true), {1.66520f, -2.07458f, -5});
    expectNear(M::VelocitieOnSphere(2, 0.5f, 0.3f, {1, 2, 3}, {0.5f, -1, 2}),
               {1.72898f, -1.40058f, -1.62770f});
}

TEST(MathFunctions, ConversionsRoundTrip) {
    const Vector3 points[] = {{1, 2, 3}, {-4, 0.5f, -2}, {0.1f, -3, 7}, {5, 5, -5}};
    const Vector3 origin{2, -1, 0.5f};
    for (Vector3 p : points) {
        expectNear(M::ToRealPosition(M::ToPolarPosition(p)), p);
        expectNear(M::ToCartesianPosition(M::ToSphericalPosition(p)), p);
        expectNear(M::ToRealPosition(origin, M::ToPolarPosition(origin, p)), p);
        expectNear(M::SphereCordial(origin, p, {}), p);
        Vector3 v{0.3f, -1.2f, 2};
        expectNear(M::ToCartesianVelocity(M::ToSphericalVelocity(v, p), M::ToSphericalPosition(p)),
                   v);
    }
}

struct SwarmTest : ::testing::Test {
    SwarmTest() {
        testing::LoadGameScene(t);
        jobs = Manager::Job();
    }
    testing::TestEngine t;
    JobsManager* jobs = nullptr;
};

TEST_F(SwarmTest, VectorArraysFollowTheirRandomType) {
    ASSERT_NE(jobs, nullptr);
    Vector3 lo{0, 0, 0}, hi{1, 2, 3};
    for (Vector3 v : jobs->IniVectorArray(lo, hi, RandomType::Nothing, 4)) EXPECT_EQ(v, hi);
    EXPECT_EQ(jobs->thisArray->size(), 4u);
    bool sawLo = false, sawHi = false;
    for (Vector3 v : jobs->IniVectorArray(lo, hi, RandomType::Clamp, 64)) {
        EXPECT_TRUE(v == lo || v == hi);
        sawLo |= v == lo;
        sawHi |= v == hi;
    }
    EXPECT_TRUE(sawLo && sawHi);
    for (Vector3 v : jobs->IniVectorArray({-5, -5, -5}, {5, 5, 5}, RandomType::Standard, 64)) {
        for (float c : {v.x, v.y, v.z}) {
            EXPECT_GE(c, -5);
            EXPECT_LE(c, 5);
        }
    }
    for (Vector3 v : jobs->IniVectorArray(lo, hi, static_cast<RandomType>(7), 3))
        EXPECT_EQ(v, Vector3{});
    jobs->DisposeVector3();
    EXPECT_FALSE(jobs->thisArray.has_value());
}

TEST_F(SwarmTest, TheSwarmIsMadeAtItsTargetAndOrbits) {
    auto* swarm = t.engine.scene().Find("Manager")->GetComponentInChildren<RotateCube>();
    ASSERT_NE(swarm, nullptr);
    // A target away from the members' parent, under a scaled parent: created at its world
    // position, not at the parent's nor at the local coordinates of the target.
    ASSERT_NE(swarm->target, nullptr);
    ASSERT_NE(swarm->ParentSpawn, nullptr);
    swarm->target->localPosition = {40, -30, 0};
    swarm->ParentSpawn->localPosition = {10, 10, 0};
    swarm->ParentSpawn->localScale = {2, 2, 1};
    swarm->Orbit = false;
    t.Frames(1);
    ASSERT_EQ(swarm->TransTarget.size(), static_cast<std::size_t>(swarm->NbrSpawn));
    ASSERT_GT(swarm->NbrSpawn, 0);
    for (const platform::Transform* member : swarm->TransTarget) {
        expectNear(member->position(), swarm->target->position());
        EXPECT_EQ(member->parent(), swarm->ParentSpawn);
        EXPECT_EQ(member->localEulerAngles, Vector3{});
    }
    swarm->Orbit = true;
    EXPECT_EQ(swarm->TransTarget[0]->gameObject().Name(), "0");
    EXPECT_EQ(swarm->ValueFollow.size(), swarm->TransTarget.size());
    EXPECT_EQ(swarm->DistFollow.size(), swarm->TransTarget.size());
    EXPECT_FALSE(jobs->thisArray.has_value());
    Vector3 before = swarm->TransTarget[0]->position();
    t.Frames(30);
    EXPECT_NE(swarm->TransTarget[0]->position(), before);
}

TEST(SwarmJobs, AFullStepLandsOnTheOrbitPoint) {
    testing::TestEngine t;
    auto& member = t.engine.scene().CreateObject("Member").transform();
    std::vector<Vector3> phase{{0, kPi / 2, 0}}, amplitude{{2, 3, 4}}, speed{{1, 1, 1}};
    for (bool autoMove : {false, true}) {
        phase[0] = {0, kPi / 2, 0};
        J_RotateAround job{phase, amplitude, speed, {10, 20, 30}, 1.5f, autoMove};
        job.Execute(0, member);
        expectNear(member.position(), {12, 23, 30});
        expectNear(phase[0],
                   autoMove ? Vector3{1.5f, kPi / 2 + 1.5f, 1.5f} : Vector3{0, kPi / 2, 0});
    }
}

// The two follows, run as the swarm runs its orbit: a step with speed × time of 1 or more lands
// each member exactly on the target plus its own gap, a smaller one goes that part of the way.
TEST(SwarmJobs, TheFollowsEaseEachMemberTowardTheTargetAndItsOwnGap) {
    using platform::Quaternion;
    auto aboutZ = [](float degrees) { return Quaternion::AngleAxis(degrees, {0, 0, 1}); };
    testing::TestEngine t;
    std::vector<platform::Transform*> members;
    for (const char* name : {"A", "B", "C"})
        members.push_back(&t.engine.scene().CreateObject(name).transform());
    const std::vector<Vector3> gapPos{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    // The last gap is about another axis, where the order of the turns shows.
    const Quaternion tilt = Quaternion::AngleAxis(-40, {1, 0, 0});
    const std::vector<Quaternion> gapRot{aboutZ(0), aboutZ(20), tilt};
    const std::vector<float> speed{0.5f, 2, 4};  // with DeltaTime 0.5: a quarter, all, all
    J_MoveTransform move{{10, 0, 0}, gapPos, speed, 0.5f};
    J_RotateTransform turn{aboutZ(90), gapRot, speed, 0.5f};
    auto run = [&](const auto& job) {
        platform::RunTransformJob(
            members, [&job](std::size_t id, platform::Transform& m) { job.Execute(id, m); });
    };
    run(move);
    run(turn);
    expectNear(members[0]->position(), {2.75f, 0, 0});
    expectNear(members[1]->position(), {10, 2, 0});
    expectNear(members[2]->position(), {10, 0, 3});
    auto expectTurn = [](Quaternion got, Quaternion want) {
        EXPECT_NEAR(std::abs(Quaternion::Dot(got, want)), 1.0f, 1e-5f);
    };
    expectTurn(members[0]->rotation(), Quaternion::Lerp({}, aboutZ(90), 0.25f));
    expectTurn(members[1]->rotation(), aboutZ(110));
    expectTurn(members[2]->rotation(), aboutZ(90) * tilt);  // tilted, then turned as the target
    // A member under a turned parent ends at the world rotation, not the local one.
    auto& parent = t.engine.scene().CreateObject("Parent").transform();
    parent.localRotation = aboutZ(30);
    members[1]->SetParent(&parent);
    run(turn);
    expectTurn(members[1]->rotation(), aboutZ(110));
    expectTurn(members[1]->localRotation, aboutZ(80));
    // No time, no turn.
    J_RotateTransform still{aboutZ(-90), gapRot, speed, 0};
    run(still);
    expectTurn(members[2]->rotation(), aboutZ(90) * tilt);
}

}  // namespace
}  // namespace lanefall
