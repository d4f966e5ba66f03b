/*
 * Turns the command line's options into one run and steps it a frame at a time. Open prepares the
 * outputs and recordings first, then the engine, then the drivers and the scene, and hands back a
 * session only if all of that worked. Each Frame first asks whether the run is over, then stalls
 * if asked, runs the engine and lets the report and the sync log look at the result. The report
 * feeds back into control, since its count of finished games can end the run. Finish comes last:
 * it closes the outputs and settles the exit code.
 */
#include "app/GameSession.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/AssetRoot.hpp"
#include "app/GameComponents.hpp"
#include "app/ImportAtStart.hpp"
#include "platform/scene/Assets.hpp"

namespace lanefall {

namespace {

// The song of --song in its mode's list, or the reason it cannot be played.
std::string songProblem(platform::Assets& assets, const std::string& mode,
                        const std::string& name) {
    // Declared outside the try so that only the loading is guarded: an exception there means the
    // mode has no list. An empty string as the result means the song can be played, and a list
    // without an AllDetail array counts as one without the song.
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

// After a recording's last event: a game still on is lost within a minute without input, and its
// tally takes seconds; past that the games of --games will not come.
constexpr std::uint64_t kReplayGrace = 60 * 60;
constexpr std::uint64_t kReplayGiveUp = 10 * 60 * 60;

}  // namespace

// Runs before the engine exists, which is why errors go to the startup log. The first failure
// returns 2 and leaves the remaining files unopened.
int GameSession::openFiles(const Options& options, platform::Log& startupLog) {
    // Input from the drivers and recordings goes in where a person's does.
    if (options.record) {
        std::string why;
        if (!recorder_.Open(*options.record, why)) {
            startupLog.Error("--record: " + why);
            return 2;
        }
        backend_.Record(recorder_);
    }
    if (options.replay) {
        std::string why;
        std::optional<InputScript> script = InputScript::Load(*options.replay, why);
        if (!script) {
            startupLog.Error("--replay: " + why);
            return 2;
        }
        // Read before the script is moved into the backend on the next line; recordingRanOut
        // measures from this frame.
        replayEnd_ = script->LastFrame();
        backend_.Replay(std::move(*script));
    }
    if (options.syncLog) {
        std::string why;
        if (!syncLog_.Open(*options.syncLog, why)) {
            startupLog.Error("--sync-log: " + why);
            return 2;
        }
    }
    // A text that stallAt gives no stall for is skipped without an error.
    for (const std::string& text : options.stall)
        if (auto stall = stallAt(text)) stalls_.push_back(*stall);
    return 0;
}

// Expects songName to be set whenever songMode is, as Open does too. The drivers are added in a
// fixed order: start, bot, replays.
void GameSession::attachDrivers(const Options& options) {
    // Games are followed only for a report or to count them.
    watchGames_ = options.report || options.games;
    if (options.songMode) {
        StartDriver::Goal goal;
        goal.song = *options.songName;
        // A mode name that GameTypeFromName doesn't know leaves the goal's default mode in place.
        goal.mode = GameTypeFromName(*options.songMode).value_or(goal.mode);
        goal.practice = options.practice;
        goal.playOn = options.playOn;
        goal.noFail = options.noFail;
        start_.emplace(goal);
    } else if (options.start || (options.bot && options.botStartsGame && options.import.empty())) {
        // Without a song, an explicit start wins and a bot that starts games falls back to
        // Standard. An import keeps the bot from asking for a start of its own, but not an
        // explicit start.
        start_.emplace(StartDriver::Goal{options.start.value_or(GameType::Standard), {}});
    }
    if (start_) backend_.AddDriver(*start_);
    if (options.bot) {
        bot_.emplace(*options.bot == "sloppy" ? Bot::Style::Sloppy : Bot::Style::Perfect,
                     options.seed, options.taps ? Bot::Hands::Taps : Bot::Hands::Keys);
        backend_.AddDriver(*bot_);
    }
    if (options.games) {
        // The driver works from report_, which is kept up to date because options.games also turns
        // watchGames_ on.
        replays_.emplace(report_, *options.games);
        backend_.AddDriver(*replays_);
    }
}

// On failure exitCode is 2 for an option that can't be met and 1 for a scene that won't load; on
// success it is left untouched.
std::unique_ptr<GameSession> GameSession::Open(const Options& options, platform::Backend& device,
                                               platform::SettingsStore& settings,
                                               const std::shared_ptr<platform::LogSink>& console,
                                               platform::Log& startupLog,
                                               const std::function<void(platform::Engine&)>& attach,
                                               int& exitCode) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<GameSession> run(new GameSession(options, device));
    DrivenBackend& backend = run->backend_;
    if (int code = run->openFiles(options, startupLog); code != 0) {
        exitCode = code;
        return nullptr;
    }

    std::filesystem::path assets =
        FindAssetRoot(options.assetDir, ExecutablePath(), std::getenv("LANEFALL_ASSETS"));
    platform::Engine& engine = run->engine_.emplace(backend, settings, assets, options.seed);
    engine.log().AddSink(console);
    // The calendar is stored in the session, not in a local, because the engine goes on reading it
    // after Open returns.
    if (options.today) engine.SetCalendar(run->today_.emplace(*options.today));
    if (attach) attach(engine);
    RegisterGameComponents(engine.templates().Components());
    backend.Attach(engine);
    if (options.songMode) {
        // Checked here and not in openFiles because the song lists are read through the engine's
        // assets.
        if (std::string problem =
                songProblem(engine.assets(), *options.songMode, *options.songName);
            !problem.empty()) {
            engine.log().Error(problem);
            exitCode = 2;
            return nullptr;
        }
    }

    run->attachDrivers(options);

    try {
        engine.LoadScene(engine.assets().Load("scene"), (assets / "scene.json").string());
    } catch (const std::exception& e) {
        engine.log().Error(std::string("Cannot start: ") + e.what());
        exitCode = 1;
        return nullptr;
    }
    // Must follow LoadScene, since the import adds its own object to the scene. The second file is
    // optional and passed as an empty string when absent.
    if (!options.import.empty())
        run->imported_ = ImportAtStart(
            engine, options.import[0],
            options.import.size() > 1 ? options.import[1] : std::string(), options.headless);
    return run;
}

// over_ latches: after the first false, runIsOver is not asked again, so its error is logged once
// and the exit code stays put.
bool GameSession::Frame() {
    if (over_) return false;
    over_ = runIsOver();
    if (over_) return false;
    stallIfAsked();
    engine_->RunFrame();
    observeFrame();
    return true;
}

bool GameSession::runIsOver() {
    platform::Engine& engine = *engine_;
    // These endings come first and leave the exit code at 0, even if the start has failed by the
    // same frame. With a limit of 10 frames, the run ends at the check where FrameCount reads 10.
    if (engine.QuitRequested() || (options_.frames && engine.FrameCount() >= *options_.frames) ||
        (options_.games && report_.FinishedGames() >= *options_.games))
        return true;
    if (start_ && !start_->Failure().empty()) {
        engine.log().Error(start_->Failure());
        code_ = 1;
        return true;
    }
    // The refusal is on screen and in the log; a run started to import has nothing left.
    if (imported_ && imported_->refused) {
        code_ = 1;
        return true;
    }
    return recordingRanOut();
}

bool GameSession::recordingRanOut() {
    // A recording that runs out before its games are played would leave the run waiting for
    // input that never comes: it stops a while after its last event, once no game is on.
    platform::Engine& engine = *engine_;
    // Also guards the unsigned subtraction below, which would wrap to a huge number while the
    // recording is still playing.
    if (!options_.replay || !options_.games || engine.FrameCount() <= replayEnd_) return false;
    const std::uint64_t after = engine.FrameCount() - replayEnd_;
    // With a last event at frame 1000 and no game on, the run stops when FrameCount reaches 4601;
    // a game or tally still going extends that to 37001 at most.
    if ((after <= kReplayGrace || report_.Busy()) && after <= kReplayGiveUp) return false;
    engine.log().Error("--replay: the recording ended at frame " + std::to_string(replayEnd_) +
                       " after " + std::to_string(report_.FinishedGames()) + " of the " +
                       std::to_string(*options_.games) + " games of --games");
    code_ = 1;
    return true;
}

void GameSession::stallIfAsked() {
    // Stalls count frames from 1: FrameCount is still 0 before the first frame, so an entry for
    // frame 1 matches then and one for frame 0 never does. Entries for the same frame each sleep
    // in turn.
    for (const auto& [frame, ms] : stalls_)
        if (engine_->FrameCount() + 1 == frame) {
            // The times are measured around the sleep because it may last longer than asked.
            const double from = SyncLog::Wall();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            syncLog_.Stalled(from, SyncLog::Wall());
        }
}

void GameSession::observeFrame() {
    if (watchGames_) report_.Observe(*engine_);
    if (options_.syncLog) {
        // Without a sound clock, both values are logged as -1.
        auto [clock, latency] = soundClock_ ? soundClock_() : std::pair{-1.0, -1.0};
        syncLog_.Observe(*engine_, clock, latency);
    }
}

int GameSession::Finish() {
    platform::Engine& engine = *engine_;
    // Has to precede the Write below, so that a game still being played is in the report as ended
    // by "quit".
    report_.Finish(engine.FrameCount());
    int code = code_;
    if (std::string why = syncLog_.Finish(); !why.empty()) {
        engine.log().Error("--sync-log: " + why);
        // A failed output turns 0 into 1 but never replaces a code the run already had, and the
        // outputs after it are still attempted.
        code = code != 0 ? code : 1;
    }
    if (options_.record) {
        if (std::string why = recorder_.Finish(); !why.empty()) {
            engine.log().Error("--record: " + why);
            code = code != 0 ? code : 1;
        }
    }
    if (options_.report) {
        std::string why;
        if (!report_.Write(*options_.report, why)) {
            engine.log().Error("--report: " + why);
            code = code != 0 ? code : 1;
        }
    }
    return code;
}

}  // namespace lanefall
