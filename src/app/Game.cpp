#include "app/Game.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/GameComponents.hpp"
#include "platform/Engine.hpp"
#include "platform/FileSettingsStore.hpp"
#include "platform/headless/HeadlessBackend.hpp"

namespace lanefall {

namespace {

std::filesystem::path assetRoot(const Options& options) {
    if (options.assetDir) return *options.assetDir;
    if (const char* env = std::getenv("LANEFALL_ASSETS"); env != nullptr && *env != '\0')
        return env;
    return LANEFALL_SOURCE_ASSETS;
}

}  // namespace

int RunGame(const Options& options) {
    auto console = std::make_shared<platform::ConsoleSink>();
    platform::Log startupLog;
    startupLog.AddSink(console);

    if (!options.headless)
        startupLog.Info("No window backend in this build yet: running headless.");

    std::filesystem::path dataDir = options.dataDir ? *options.dataDir : platform::DefaultDataDir();
    platform::FileSettingsStore settings(dataDir, startupLog);
    platform::HeadlessBackend backend;
    if (auto outcome = platform::ScriptedAdService::Parse(options.ads))
        backend.ScriptedAds().SetOutcome(*outcome);

    std::filesystem::path assets = assetRoot(options);
    platform::Engine engine(backend, settings, assets, options.seed);
    engine.log().AddSink(console);
    RegisterGameComponents(engine.templates().Components());

    try {
        engine.LoadScene(engine.assets().Load("scene"), (assets / "scene.json").string());
    } catch (const std::exception& e) {
        engine.log().Error(std::string("Cannot start: ") + e.what());
        return 1;
    }

    while (!engine.QuitRequested()) {
        if (options.frames && engine.FrameCount() >= *options.frames) break;
        engine.RunFrame();
    }
    return 0;
}

}  // namespace lanefall
