// One frame of the whole game: Home idle with its swarm moving, a game of Standard played by
// the perfect bot through the input drivers, and Home drawn off screen by the SDL renderer.
// Each also reports the heap allocations a frame makes on the main thread (the transform job
// runner's worker threads are not counted): the C++ ones, and every malloc, calloc and realloc
// (SDL's among them) where the C library lets them be counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sdl/SdlRenderer.hpp"
#include "support/AllocationCounter.hpp"
#include "support/CountingNew.inc"
#include "support/DrivenGame.hpp"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
namespace {
thread_local std::size_t mallocs = 0;
}
extern "C" void* malloc(std::size_t size) {
    ++mallocs;
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    ++mallocs;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    ++mallocs;
    return __libc_realloc(p, size);
}
#define LANEFALL_COUNTS_MALLOC 1
#endif

namespace {

using namespace lanefall;
using testing::AllocationScope;
using testing::DrivenGame;

// Past Home's opening tweens and the first draws of every label.
constexpr int kWarmUp = 600;

void runFrames(benchmark::State& state, DrivenGame& game) {
    const auto perFrame = [&state](std::size_t count) {
        return benchmark::Counter(static_cast<double>(count) /
                                  static_cast<double>(state.iterations()));
    };
#ifdef LANEFALL_COUNTS_MALLOC
    const std::size_t mallocsBefore = mallocs;
#endif
    AllocationScope counted;
    for (auto _ : state) game.engine.RunFrame();
    state.counters["new/frame"] = perFrame(counted.Count());
#ifdef LANEFALL_COUNTS_MALLOC
    state.counters["malloc/frame"] = perFrame(mallocs - mallocsBefore);
#endif
}

void BM_HomeIdle(benchmark::State& state) {
    DrivenGame game(std::nullopt);
    for (int i = 0; i < kWarmUp; ++i) game.engine.RunFrame();
    runFrames(state, game);
}
BENCHMARK(BM_HomeIdle)->Iterations(3000);

// A song lasts a few thousand frames; these stay within the first game.
void BM_PlayPerfectBot(benchmark::State& state) {
    DrivenGame game(Bot::Style::Perfect);
    if (!game.RunUntilPlaying(5000)) {
        state.SkipWithError("no game under way");
        return;
    }
    for (int i = 0; i < kWarmUp; ++i) game.engine.RunFrame();
    runFrames(state, game);
    if (DrivenGame::Playing() == nullptr) state.SkipWithError("the game ended while measured");
}
BENCHMARK(BM_PlayPerfectBot)->Iterations(1500);

void BM_HomeOffscreenSdl(benchmark::State& state) {
    std::string why;
    std::unique_ptr<platform::SdlRenderer> renderer =
        platform::SdlRenderer::Offscreen(540, 960, platform::DefaultFontPath(), why);
    if (!renderer) {
        state.SkipWithError(why.c_str());
        return;
    }
    DrivenGame game(std::nullopt);
    game.headless.SetRenderer(renderer.get());
    for (int i = 0; i < kWarmUp; ++i) game.engine.RunFrame();
    runFrames(state, game);
}
BENCHMARK(BM_HomeOffscreenSdl)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
