#include "app/Game.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/Bot.hpp"
#include "app/DrivenBackend.hpp"
#include "app/GameReport.hpp"
#include "app/ImportAtStart.hpp"
#include "app/ReplayDriver.hpp"
#include "app/StartDriver.hpp"
#include "core/GameComponents.hpp"
#include "platform/Assets.hpp"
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

// The song of --song in its mode's list, or the reason it cannot be played.
std::string songProblem(platform::Assets& assets, const std::string& mode,
                        const std::string& name) {
    const platform::Json* list = nullptr;
    try {
        list = &assets.Load("data/songlists/" + mode);
    } catch (const std::exception&) {
        return "--song: no mode '" + mode + "' with a song list";
    }
    if (list->contains("AllDetail") && (*list)["AllDetail"].is_array())
        for (const platform::Json& song : (*list)["AllDetail"])
            if (song.value("AudioName", "") == name) return {};
    return "--song: no song '" + name + "' in the song list of " + mode;
}

}  // namespace

int RunGame(const Options& options) {
    // A report on standard output stays plain JSON: the log goes to standard error then.
    auto console =
        std::make_shared<platform::ConsoleSink>(options.report && *options.report == "-");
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
        auto openal = platform::OpenALAudioDevice::Open(why);
        if (openal)
            startupLog.Info("Sound: " + openal->Describe());
        else
            startupLog.Error("No sound: " + why + "; playing on the null audio device.");
        sound = std::move(openal);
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
    platform::Backend& device = window ? static_cast<platform::Backend&>(*window) : headless;
    // Input from the drivers and recordings goes in where a person's does.
    DrivenBackend backend(device);
    InputRecorder recorder;
    if (options.record) {
        std::string why;
        if (!recorder.Open(*options.record, why)) {
            startupLog.Error("--record: " + why);
            return 2;
        }
        backend.Record(recorder);
    }
    if (options.replay) {
        std::string why;
        std::optional<InputScript> script = InputScript::Load(*options.replay, why);
        if (!script) {
            startupLog.Error("--replay: " + why);
            return 2;
        }
        backend.Replay(std::move(*script));
    }

    std::filesystem::path assets = assetRoot(options);
    std::optional<platform::FixedCalendar> today;  // outlives the engine that reads it
    platform::Engine engine(backend, settings, assets, options.seed);
    engine.SetDataFolder(dataDir);
    engine.log().AddSink(console);
    if (options.today) engine.SetCalendar(today.emplace(*options.today));
    if (window) window->HouseAds().Attach(engine);
    if (window) window->FileDialogs().Attach(engine);
    RegisterGameComponents(engine.templates().Components());
    backend.Attach(engine);
    if (options.songMode) {
        if (std::string problem =
                songProblem(engine.assets(), *options.songMode, *options.songName);
            !problem.empty()) {
            engine.log().Error(problem);
            return 2;
        }
    }

    GameReport report;
    // Games are followed only for a report or to count them.
    const bool watchGames = options.report || options.games;
    std::optional<StartDriver> start;
    if (options.songMode) {
        StartDriver::Goal goal;
        goal.song = *options.songName;
        goal.mode = GameTypeFromName(*options.songMode).value_or(goal.mode);
        start.emplace(goal);
    } else if (options.start || options.bot) {
        start.emplace(StartDriver::Goal{options.start.value_or(GameType::Standard), {}});
    }
    if (start) backend.AddDriver(*start);
    std::optional<Bot> bot;
    if (options.bot) {
        bot.emplace(*options.bot == "sloppy" ? Bot::Style::Sloppy : Bot::Style::Perfect,
                    options.seed);
        backend.AddDriver(*bot);
    }
    std::optional<ReplayDriver> replays;
    if (options.games) {
        replays.emplace(report, *options.games);
        backend.AddDriver(*replays);
    }

    try {
        engine.LoadScene(engine.assets().Load("scene"), (assets / "scene.json").string());
    } catch (const std::exception& e) {
        engine.log().Error(std::string("Cannot start: ") + e.what());
        return 1;
    }
    if (!options.import.empty())
        ImportAtStart(engine, options.import[0],
                      options.import.size() > 1 ? options.import[1] : std::string(),
                      options.headless);

    using Capture = platform::SdlRenderer::Capture;
    int code = 0;
    while (!engine.QuitRequested()) {
        if (options.frames && engine.FrameCount() >= *options.frames) break;
        if (options.games && report.FinishedGames() >= *options.games) break;
        if (start && !start->Failure().empty()) {
            engine.log().Error(start->Failure());
            code = 1;
            break;
        }
        engine.RunFrame();
        if (watchGames) report.Observe(engine);
        if (options.screenshot && camera->CaptureState() != Capture::Pending) break;
    }
    report.Finish(engine.FrameCount());
    if (options.record && !recorder.Finish()) {
        engine.log().Error("--record: cannot write " + options.record->string());
        code = code != 0 ? code : 1;
    }
    if (options.report) {
        std::string why;
        if (!report.Write(*options.report, why)) {
            engine.log().Error("--report: " + why);
            code = code != 0 ? code : 1;
        }
    }
    if (!options.screenshot) return code;
    if (camera->CaptureState() == Capture::Pending)
        engine.log().Error("No screenshot: the game stopped at frame " +
                           std::to_string(engine.FrameCount()) + ", before frame " +
                           std::to_string(options.screenshotFrame));
    if (code != 0) return code;
    return camera->CaptureState() == Capture::Written ? 0 : 1;
}

}  // namespace lanefall
