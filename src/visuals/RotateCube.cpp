/*
 * Spawns the swarm and drives it: Configure reads and checks the authored values, OnStart makes
 * the members and draws their orbit data, and OnUpdate hands both to a J_RotateAround job while
 * Orbit is set. TransTarget, ValueFollow, DistFollow and MoveSpeed share one index per member, so
 * they must keep the same length.
 */
#include "visuals/RotateCube.hpp"

#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/TransformJobs.hpp"
#include "visuals/SwarmJobs.hpp"

namespace lanefall {

void RotateCube::Configure(const platform::ComponentConfig& config) {
    std::string path;
    if (config.Read("ParentSpawn", path)) ParentSpawn = &config.Node(path).transform();
    if (config.Read("target", path)) target = &config.Node(path).transform();
    if (config.Read("ObjSpawn", ObjSpawn)) config.engine().assets().Load(ObjSpawn);
    config.Read("NbrSpawn", NbrSpawn);
    if (NbrSpawn < 0) config.Fail("'NbrSpawn' must not be negative");
    std::int32_t rand = 0;
    if (config.Read("Rand", rand)) Rand = static_cast<RandomType>(rand);
    config.Read("MaxDist", MaxDist);
    config.Read("MinDist", MinDist);
    config.Read("MaxMoveSpeed", MaxMoveSpeed);
    config.Read("MinMoveSpeed", MinMoveSpeed);
    config.Read("Orbit", Orbit);
    if (NbrSpawn > 0 && (ObjSpawn.empty() || ParentSpawn == nullptr || target == nullptr))
        config.Fail("a swarm needs 'ObjSpawn', 'ParentSpawn' and 'target'");
}

// Returns a copy by value because JobsManager keeps a single array, which its next IniVectorArray
// call replaces. With no manager the vectors are all zero, so the members gather at the target.
std::vector<platform::Vector3> RotateCube::copyOf(platform::Vector3 min, platform::Vector3 max,
                                                  RandomType type) {
    JobsManager* jobs = Manager::Job();
    if (jobs == nullptr) return std::vector<platform::Vector3>(TransTarget.size());
    return jobs->IniVectorArray(min, max, type, static_cast<int>(TransTarget.size()));
}

// TransTarget must be filled before the draws, since copyOf takes its size as the length.
// Configure has already turned down a swarm without a template, parent or target, so the pointers
// are used unchecked here.
void RotateCube::OnStart() {
    TransTarget.clear();
    const platform::Json* member = NbrSpawn > 0 ? &engine().assets().Load(ObjSpawn) : nullptr;
    for (std::int32_t i = 0; i < NbrSpawn; ++i) {
        platform::GameObject& copy =
            engine().templates().Instantiate(*member, ParentSpawn, ObjSpawn);
        copy.SetName(std::to_string(i));
        copy.transform().SetPosition(target->position());
        copy.transform().localEulerAngles = {};
        TransTarget.push_back(&copy.transform());
    }
    MinFollow = {-5, -5, -5};
    MaxFollow = {5, 5, 5};
    ValueFollow = copyOf(MinFollow, MaxFollow, RandomType::Standard);
    DistFollow = copyOf(MinDist, MaxDist, Rand);
    MoveSpeed = copyOf(MinMoveSpeed, MaxMoveSpeed, Rand);
    if (JobsManager* jobs = Manager::Job()) jobs->DisposeVector3();
}

void RotateCube::OnUpdate() {
    if (!Orbit || TransTarget.empty()) return;
    // The job works on spans of the component's own vectors, so the phases it advances in
    // ValueFollow carry over to the next frame.
    J_RotateAround job{ValueFollow,        DistFollow,           MoveSpeed,
                       target->position(), engine().DeltaTime(), true};
    platform::RunTransformJob(
        TransTarget, [&job](std::size_t id, platform::Transform& t) { job.Execute(id, t); });
}

}  // namespace lanefall
