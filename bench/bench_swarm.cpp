// One frame of the background orbit over a swarm of a given size: in a plain loop, and through
// the transform job runner (which goes parallel from a member count up). The runner's threshold
// is set from these figures.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/headless/MemorySettingsStore.hpp"
#include "platform/scene/TransformJobs.hpp"
#include "visuals/SwarmJobs.hpp"

namespace {

using namespace lanefall;

struct Swarm {
    platform::HeadlessBackend backend;
    platform::MemorySettingsStore store;
    platform::Engine engine{backend, store, "."};
    std::vector<platform::Transform*> members;
    std::vector<platform::Vector3> follow, dist, speed;

    explicit Swarm(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            members.push_back(&engine.scene().CreateObject("Member").transform());
            float f = static_cast<float>(i);
            follow.push_back({f * 0.1f, f * 0.2f, 0});
            dist.push_back({300 + f, 500 + f, 0});
            speed.push_back({0.2f, 0.3f, 0});
        }
    }
    J_RotateAround Job() { return {follow, dist, speed, {0, 0, 0}, 1.0f / 60, true}; }
};

void BM_OrbitPlainLoop(benchmark::State& state) {
    Swarm swarm(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        J_RotateAround job = swarm.Job();
        for (std::size_t i = 0; i < swarm.members.size(); ++i) job.Execute(i, *swarm.members[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrbitPlainLoop)->RangeMultiplier(4)->Range(16, 16384);

void BM_OrbitJobRunner(benchmark::State& state) {
    Swarm swarm(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        J_RotateAround job = swarm.Job();
        platform::RunTransformJob(
            swarm.members, [&job](std::size_t id, platform::Transform& t) { job.Execute(id, t); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrbitJobRunner)->RangeMultiplier(4)->Range(16, 16384);

}  // namespace

BENCHMARK_MAIN();
