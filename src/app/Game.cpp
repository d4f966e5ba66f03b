#include "app/Game.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/Analyse.hpp"
#include "app/AssetRoot.hpp"
#include "app/GameSession.hpp"
#include "app/OutputFiles.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "platform/sdl/OpenALAudioDevice.hpp"
#include "platform/sdl/RealTimeClock.hpp"
#include "platform/sdl/SdlBackend.hpp"
#include "platform/sdl/SdlRenderer.hpp"
#include "platform/store/FileIo.hpp"
#include "platform/store/FileSettingsStore.hpp"

namespace lanefall {

namespace {

// The signal that asked a run without a window to stop; 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
}

// Without a window nothing turns these into a quit: the run ends after the frame it is in,
// writing its report and recording as at any other end.
void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// Everything the run plays on: the window or the headless backend, the sound card, and the
// renderer a screenshot is taken from. Made in place: the headless backend may keep the
// real-time clock, and the renderer it draws with.
struct Devices {
    platform::HeadlessBackend headless;
    std::unique_ptr<platform::SdlBackend> window;
    platform::RealTimeClock realTime;
    const platform::OpenALAudioDevice* openal = nullptr;
    std::unique_ptr<platform::SdlRenderer> offscreen;
    platform::SdlRenderer* camera = nullptr;  // where a screenshot is taken

    platform::Backend& backend() {
        return window ? static_cast<platform::Backend&>(*window) : headless;
    }
};

// Opens the window (unless headless), the sound card (unless muted) and what a screenshot is
// taken from. 0, or the exit code when the run cannot go on.
int openDevices(const Options& options, const std::filesystem::path& font, platform::Log& log,
                Devices& out) {
    if (!options.headless && !options.realtime) {
        platform::WindowOptions look{options.windowWidth,
                                     options.windowHeight,
                                     options.fullscreen,
                                     font,
                                     options.screenshot.has_value(),
                                     FindWindowIcon(ExecutablePath())};
        std::string why;
        out.window = platform::SdlBackend::Open(look, why);
        if (!out.window) log.Info("No window: " + why + "; running without one.");
    }
    // Without --headless, time is real and sound goes to the sound card when there is one.
    if (!options.headless && !out.window) out.headless.UseClock(out.realTime);
    std::unique_ptr<platform::AudioDevice> sound;
    if (!options.headless && !options.mute) {
        std::string why;
        auto device = platform::OpenALAudioDevice::Open(why);
        out.openal = device.get();
        if (device)
            log.Info("Sound: " + device->Describe());
        else
            log.Error("No sound: " + why + "; playing on the null audio device.");
        sound = std::move(device);
    }
    if (out.window)
        out.window->SetAudioDevice(std::move(sound));
    else
        out.headless.SetAudioDevice(std::move(sound));
    if (auto outcome = platform::ScriptedAdService::Parse(options.ads))
        out.headless.ScriptedAds().SetOutcome(*outcome);

    // A screenshot without a window is drawn off screen, that frame only.
    out.camera = out.window ? &out.window->Renderer() : nullptr;
    if (options.screenshot && !out.window) {
        std::string why;
        platform::WindowSize size{options.windowWidth, options.windowHeight};
        if (size.width <= 0 || size.height <= 0) size = platform::DefaultWindowSize(0, 0);
        out.offscreen = platform::SdlRenderer::Offscreen(size.width, size.height, font, why);
        if (!out.offscreen) {
            log.Error("No screenshot: " + why);
            return 1;
        }
        out.offscreen->DrawOnlyCapturedFrame(true);
        out.headless.SetRenderer(out.offscreen.get());
        out.camera = out.offscreen.get();
    }
    if (options.screenshot) {
        // A link stays a link and the picture goes where it points; whatever else is there and
        // is not a file (a folder, a device) is never replaced.
        const std::filesystem::path target = platform::ResolveWriteTarget(*options.screenshot);
        if (std::string problem = platform::ReplaceProblem(target); !problem.empty()) {
            log.Error("--screenshot: " + target.string() + " " + problem + "; not replacing it");
            return 2;
        }
        out.camera->CaptureFrame(options.screenshotFrame, target);
    }
    return 0;
}

// The session on the devices: the engine with the window's own services, the drivers and
// records the options ask for, and the sound card's clock. Null with the exit code in `code`.
std::unique_ptr<GameSession> openSession(const Options& options, Devices& devices,
                                         platform::SettingsStore& settings,
                                         const std::shared_ptr<platform::LogSink>& console,
                                         platform::Log& startupLog,
                                         const std::filesystem::path& dataDir, bool heldElsewhere,
                                         int& code) {
    platform::SdlBackend* window = devices.window.get();
    auto attach = [window, &dataDir, heldElsewhere](platform::Engine& engine) {
        engine.SetDataFolder(dataDir, heldElsewhere);
        if (window) window->HouseAds().Attach(engine.scene());
        if (window) window->FileDialogs().Attach(engine);
    };
    std::unique_ptr<GameSession> run =
        GameSession::Open(options, devices.backend(), settings, console, startupLog, attach, code);
    if (run && devices.openal != nullptr)
        run->SetSoundClock([openal = devices.openal] {
            return std::pair{openal->ClockSeconds(), openal->Latency()};
        });
    return run;
}

// Runs frames until the run is over, or its screenshot is written; the exit code.
int runFrames(const Options& options, GameSession& run, const Devices& devices) {
    using Capture = platform::SdlRenderer::Capture;
    const platform::SdlRenderer* camera = devices.camera;
    while (stopSignal == 0 && run.Frame())
        if (options.screenshot && camera->CaptureState() != Capture::Pending) break;
    platform::Engine& engine = run.engine();
    if (stopSignal != 0)
        engine.log().Info(std::string("Stopping on ") + signalName(stopSignal) + " at frame " +
                          std::to_string(engine.FrameCount()));
    const int code = run.Finish();
    if (!options.screenshot) return code;
    if (camera->CaptureState() == Capture::Pending)
        engine.log().Error("No screenshot: the game stopped at frame " +
                           std::to_string(engine.FrameCount()) + ", before frame " +
                           std::to_string(options.screenshotFrame));
    if (code != 0) return code;
    return camera->CaptureState() == Capture::Written ? 0 : 1;
}

}  // namespace

int RunGame(const Options& options) {
    // A report on standard output stays plain JSON: the log goes to standard error then.
    auto console = std::make_shared<platform::ConsoleSink>(options.report && *options.report == "-",
                                                           options.verbose);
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
    if (std::string problem =
            OutputProblem(CommandLineOutputs(options), CommandLineInputs(options), dataDir);
        !problem.empty()) {
        startupLog.Error(problem);
        return 2;
    }
    // Listening alone: no window, no sound, no records, no lock on the data folder.
    if (options.analyse)
        return AnalyseSong(*options.analyse, options.report, options.assetDir, startupLog);
    platform::FileSettingsStore settings(dataDir, startupLog, {},
                                         platform::FileSettingsStore::Locking::Folder);
    if (settings.FolderInUse()) {
        // Headless runs are scripts: one that cannot keep its results stops. A player's window
        // goes on, its records in memory, and the Home menu says why.
        if (options.headless) {
            startupLog.Error("Another game is running on the data folder " + dataDir.string() +
                             "; stopping");
            return 1;
        }
        startupLog.Error("Progress cannot be saved: " + settings.SaveProblem() +
                         "; the game keeps it in memory this run");
    }

    Devices devices;
    if (int code = openDevices(options, font, startupLog, devices); code != 0) return code;
    if (!devices.window) stopOnSignals();
    int code = 0;
    std::unique_ptr<GameSession> run = openSession(options, devices, settings, console, startupLog,
                                                   dataDir, settings.FolderInUse(), code);
    if (!run) return code;
    return runFrames(options, *run, devices);
}

}  // namespace lanefall
