#include "platform/scene/TransformJobs.hpp"

#if LANEFALL_HAS_TBB
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#endif

#include "platform/scene/Transform.hpp"

namespace lanefall::platform {

namespace {
// Below this the threads cost more than they save: bench_swarm's orbit frame breaks even at
// about a thousand members on two cores and loses at 256.
constexpr std::size_t kParallelFrom = 1024;
}  // namespace

void RunTransformJob(std::span<Transform* const> transforms,
                     const std::function<void(std::size_t, Transform&)>& job) {
    // Without oneTBB (the web build) every size takes the plain loop.
    if (!LANEFALL_HAS_TBB || transforms.size() < kParallelFrom) {
        for (std::size_t i = 0; i < transforms.size(); ++i) job(i, *transforms[i]);
        return;
    }
#if LANEFALL_HAS_TBB
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, transforms.size(), 64),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              job(i, *transforms[i]);
                      });
#endif
}

}  // namespace lanefall::platform
