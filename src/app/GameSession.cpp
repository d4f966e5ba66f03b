#include "app/GameSession.hpp"

#include <cstdlib>
#include <string>

#include "app/ImportAtStart.hpp"
#include "core/GameComponents.hpp"
#include "platform/Assets.hpp"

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

std::unique_ptr<GameSession> GameSession::Open(
    const Options& options, platform::Backend& device, platform::SettingsStore& settings,
    const std::shared_ptr<platform::LogSink>& console, platform::Log& startupLog,
    const std::function<void(platform::Engine&)>& attach, int& exitCode) {
    std::unique_ptr<GameSession> run(new GameSession(options, device));
    // Input from the drivers and recordings goes in where a person's does.
    DrivenBackend& backend = run->backend_;
    if (options.record) {
        std::string why;
        if (!run->recorder_.Open(*options.record, why)) {
            startupLog.Error("--record: " + why);
            exitCode = 2;
            return nullptr;
        }
        backend.Record(run->recorder_);
    }
    if (options.replay) {
        std::string why;
        std::optional<InputScript> script = InputScript::Load(*options.replay, why);
        if (!script) {
            startupLog.Error("--replay: " + why);
            exitCode = 2;
            return nullptr;
        }
        backend.Replay(std::move(*script));
    }

    std::filesystem::path assets = assetRoot(options);
    platform::Engine& engine = run->engine_.emplace(backend, settings, assets, options.seed);
    engine.log().AddSink(console);
    if (options.today) engine.SetCalendar(run->today_.emplace(*options.today));
    if (attach) attach(engine);
    RegisterGameComponents(engine.templates().Components());
    backend.Attach(engine);
    if (options.songMode) {
        if (std::string problem =
                songProblem(engine.assets(), *options.songMode, *options.songName);
            !problem.empty()) {
            engine.log().Error(problem);
            exitCode = 2;
            return nullptr;
        }
    }

    // Games are followed only for a report or to count them.
    run->watchGames_ = options.report || options.games;
    if (options.songMode) {
        StartDriver::Goal goal;
        goal.song = *options.songName;
        goal.mode = GameTypeFromName(*options.songMode).value_or(goal.mode);
        run->start_.emplace(goal);
    } else if (options.start || (options.bot && options.botStartsGame)) {
        run->start_.emplace(StartDriver::Goal{options.start.value_or(GameType::Standard), {}});
    }
    if (run->start_) backend.AddDriver(*run->start_);
    if (options.bot) {
        run->bot_.emplace(*options.bot == "sloppy" ? Bot::Style::Sloppy : Bot::Style::Perfect,
                          options.seed);
        backend.AddDriver(*run->bot_);
    }
    if (options.games) {
        run->replays_.emplace(run->report_, *options.games);
        backend.AddDriver(*run->replays_);
    }

    try {
        engine.LoadScene(engine.assets().Load("scene"), (assets / "scene.json").string());
    } catch (const std::exception& e) {
        engine.log().Error(std::string("Cannot start: ") + e.what());
        exitCode = 1;
        return nullptr;
    }
    if (options.import.size() == 2) ImportAtStart(engine, options.import[0], options.import[1]);
    return run;
}

bool GameSession::Frame() {
    platform::Engine& engine = *engine_;
    if (over_) return false;
    over_ = engine.QuitRequested() ||
            (options_.frames && engine.FrameCount() >= *options_.frames) ||
            (options_.games && report_.FinishedGames() >= *options_.games);
    if (!over_ && start_ && !start_->Failure().empty()) {
        engine.log().Error(start_->Failure());
        code_ = 1;
        over_ = true;
    }
    if (over_) return false;
    engine.RunFrame();
    if (watchGames_) report_.Observe(engine);
    return true;
}

int GameSession::Finish() {
    platform::Engine& engine = *engine_;
    report_.Finish(engine.FrameCount());
    int code = code_;
    if (options_.record && !recorder_.Finish()) {
        engine.log().Error("--record: cannot write " + options_.record->string());
        code = code != 0 ? code : 1;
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
