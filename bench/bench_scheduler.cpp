// Cost of a frame with many routines waiting, and of the beat spawn timer stepping.
#include <benchmark/benchmark.h>

#include "audio/MIDIPlayer.hpp"
#include "platform/Engine.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/headless/MemorySettingsStore.hpp"

namespace {

using namespace lanefall;

struct Host : platform::Component {};

platform::Routine waitForever(platform::EndOfFrame pause) {
    // The loop has no exit, so a started routine never finishes and the number waiting stays at
    // state.range(0) however many iterations are timed.
    for (;;) co_await pause;
}

void BM_FrameWithWaitingRoutines(benchmark::State& state) {
    platform::HeadlessBackend backend;
    platform::MemorySettingsStore store;
    platform::Engine engine(backend, store, ".");
    auto& host = engine.scene().CreateObject("Host").AddComponent<Host>();
    for (int i = 0; i < state.range(0); ++i) host.StartRoutine(waitForever({}));
    for (auto _ : state) engine.RunFrame();
    // Counts one item per routine per frame, so the rate reads as cost per waiting routine: 50
    // frames with 1000 routines make 50,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithWaitingRoutines)->Arg(10)->Arg(1000);

void BM_BeatTimerFrame(benchmark::State& state) {
    platform::HeadlessBackend backend;
    platform::MemorySettingsStore store;
    platform::Engine engine(backend, store, ".");
    auto& midi = engine.scene().CreateObject("Midi").AddComponent<MIDIPlayer>();
    int calls = 0;
    // The callback only bumps a local counter, which leaves the timer's own stepping as nearly all
    // the measured work.
    midi.EnumLoadSong(
        std::vector<std::int32_t>(512, 250), [&] { ++calls; }, true);
    for (auto _ : state) engine.RunFrame();
    // Makes the counter's final value count as used, so the increments can't be optimised away.
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_BeatTimerFrame);

}  // namespace

BENCHMARK_MAIN();
