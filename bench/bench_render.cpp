// Software-rendered frames of the full 1080 x 1920 layout, the size of a phone's screen: SDL's
// software renderer draws each screen as the game leaves it, the game's own frame untimed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/sdl/SdlRenderer.hpp"
#include "support/DrivenGame.hpp"

namespace {

using namespace lanefall;
using testing::DrivenGame;

constexpr int kWarmUp = 600;

void drawFrames(benchmark::State& state, DrivenGame& game) {
    std::string why;
    std::unique_ptr<platform::SdlRenderer> renderer =
        platform::SdlRenderer::Offscreen(1080, 1920, platform::DefaultFontPath(), why);
    if (!renderer) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        game.engine.RunFrame();
        state.ResumeTiming();
        renderer->Draw(game.engine.scene());
    }
}

void BM_RenderHome(benchmark::State& state) {
    DrivenGame game(std::nullopt);
    for (int i = 0; i < kWarmUp; ++i) game.engine.RunFrame();
    drawFrames(state, game);
}
BENCHMARK(BM_RenderHome)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_RenderPlay(benchmark::State& state) {
    DrivenGame game(Bot::Style::Perfect);
    if (!game.RunUntilPlaying(5000)) {
        state.SkipWithError("no game under way");
        return;
    }
    for (int i = 0; i < kWarmUp; ++i) game.engine.RunFrame();
    drawFrames(state, game);
    if (DrivenGame::Playing() == nullptr) state.SkipWithError("the game ended while measured");
}
BENCHMARK(BM_RenderPlay)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
