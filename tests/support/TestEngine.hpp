#pragma once

#include <filesystem>
#include <memory>

#include "platform/Engine.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/headless/MemorySettingsStore.hpp"

namespace lanefall::testing {

// A headless engine with an in-memory store and a captured log.
struct TestEngine {
    explicit TestEngine(std::filesystem::path assets = LANEFALL_ASSETS, std::uint64_t seed = 1)
        : engine(backend, store, std::move(assets), seed) {
        engine.log().AddSink(log);
        engine.SetCalendar(calendar);
    }

    // Runs n frames of the given length (or of the clock's current setting).
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.RunFrame();
    }
    void Frames(int n, float frameTime) {
        backend.Virtual().SetFrameTime(frameTime);
        Frames(n);
    }

    platform::HeadlessBackend backend;
    platform::MemorySettingsStore store;
    std::shared_ptr<platform::CapturingSink> log = std::make_shared<platform::CapturingSink>();
    // Tests never read the machine's date; set another day where it matters.
    platform::FixedCalendar calendar{std::chrono::year{2026} / 3 / 14};
    platform::Engine engine;
};

}  // namespace lanefall::testing
