#include "app/Game.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/ImportAtStart.hpp"
#include "core/GameComponents.hpp"
#include "platform/AudioDevice.hpp"
#include "platform/Engine.hpp"
#include "platform/FileSettingsStore.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/sdl/OpenALAudioDevice.hpp"
#include "platform/sdl/RealTimeClock.hpp"
#include "platform/sdl/SdlBackend.hpp"
#include "platform/sdl/SdlRenderer.hpp"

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

    if (options.font) {
        if (std::string problem = platform::FontProblem(*options.font); !problem.empty()) {
            startupLog.Error("Cannot use the font " + options.font->string() + ": " + problem);
            return 2;
        }
    }
    std::filesystem::path font;
    if (options.font)
        font = *options.font;
    else if (!options.headless || options.screenshot)
        font = platform::DefaultFontPath();

    std::filesystem::path dataDir = options.dataDir ? *options.dataDir : platform::DefaultDataDir();
    platform::FileSettingsStore settings(dataDir, startupLog);
    platform::HeadlessBackend headless;
    std::unique_ptr<platform::SdlBackend> window;
    if (!options.headless) {
        platform::WindowOptions look{options.windowWidth, options.windowHeight, options.fullscreen,
                                     font, options.screenshot.has_value()};
        std::string why;
        window = platform::SdlBackend::Open(look, why);
        if (!window) startupLog.Info("No window: " + why + "; running without one.");
    }
    // Without --headless, time is real and sound goes to the sound card when there is one.
    platform::RealTimeClock realTime;
    if (!options.headless && !window) headless.UseClock(realTime);
    std::unique_ptr<platform::AudioDevice> sound;
    if (!options.headless && !options.mute) {
        std::string why;
        sound = platform::OpenALAudioDevice::Open(why);
        if (!sound) startupLog.Error("No sound: " + why + "; playing on the null audio device.");
    }
    if (window)
        window->SetAudioDevice(std::move(sound));
    else
        headless.SetAudioDevice(std::move(sound));
    if (auto outcome = platform::ScriptedAdService::Parse(options.ads))
        headless.ScriptedAds().SetOutcome(*outcome);

    // A screenshot without a window is drawn off screen, that frame only.
    std::unique_ptr<platform::SdlRenderer> offscreen;
    platform::SdlRenderer* camera = window ? &window->Renderer() : nullptr;
    if (options.screenshot && !window) {
        std::string why;
        offscreen =
            platform::SdlRenderer::Offscreen(options.windowWidth, options.windowHeight, font, why);
        if (!offscreen) {
            startupLog.Error("No screenshot: " + why);
            return 1;
        }
        offscreen->DrawOnlyCapturedFrame(true);
        headless.SetRenderer(offscreen.get());
        camera = offscreen.get();
    }
    if (options.screenshot) camera->CaptureFrame(options.screenshotFrame, *options.screenshot);
    platform::Backend& backend = window ? static_cast<platform::Backend&>(*window) : headless;

    std::filesystem::path assets = assetRoot(options);
    std::optional<platform::FixedCalendar> today;  // outlives the engine that reads it
    platform::Engine engine(backend, settings, assets, options.seed);
    engine.log().AddSink(console);
    if (options.today) engine.SetCalendar(today.emplace(*options.today));
    if (window) window->HouseAds().Attach(engine);
    if (window) window->FileDialogs().Attach(engine);
    RegisterGameComponents(engine.templates().Components());

    try {
        engine.LoadScene(engine.assets().Load("scene"), (assets / "scene.json").string());
    } catch (const std::exception& e) {
        engine.log().Error(std::string("Cannot start: ") + e.what());
        return 1;
    }
    if (options.import.size() == 2) ImportAtStart(engine, options.import[0], options.import[1]);

    using Capture = platform::SdlRenderer::Capture;
    while (!engine.QuitRequested()) {
        if (options.frames && engine.FrameCount() >= *options.frames) break;
        engine.RunFrame();
        if (options.screenshot && camera->CaptureState() != Capture::Pending) break;
    }
    if (!options.screenshot) return 0;
    if (camera->CaptureState() == Capture::Pending)
        engine.log().Error("No screenshot: the game stopped at frame " +
                           std::to_string(engine.FrameCount()) + ", before frame " +
                           std::to_string(options.screenshotFrame));
    return camera->CaptureState() == Capture::Written ? 0 : 1;
}

}  // namespace lanefall
