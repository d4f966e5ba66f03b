#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/Bot.hpp"
#include "app/DrivenBackend.hpp"
#include "app/GameReport.hpp"
#include "app/ImportAtStart.hpp"
#include "app/InputRecorder.hpp"
#include "app/Options.hpp"
#include "app/ReplayDriver.hpp"
#include "app/StartDriver.hpp"
#include "app/SyncLog.hpp"
#include "platform/Engine.hpp"
#include "platform/base/Log.hpp"
#include "platform/time/Calendar.hpp"

namespace lanefall {

// One run of the game on a backend the caller chose: the engine, the drivers, the recording
// and the report. Frames are run one call at a time, so a browser's frame callback can drive
// it as well as a loop.
class GameSession {
  public:
    // The run set up and its first scene loaded, or null with the exit code in `exitCode`
    // when it stops before the first frame. `attach` sees the engine before the scene loads.
    static std::unique_ptr<GameSession> Open(const Options& options, platform::Backend& device,
                                             platform::SettingsStore& settings,
                                             const std::shared_ptr<platform::LogSink>& console,
                                             platform::Log& startupLog,
                                             const std::function<void(platform::Engine&)>& attach,
                                             int& exitCode);
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Runs the next frame; false, running none, once the run is over.
    bool Frame();
    // Writes the recording and the report; the run's exit code.
    int Finish();

    // The sound card's mixed seconds and latency, for the sync log.
    void SetSoundClock(std::function<std::pair<double, double>()> clock) {
        soundClock_ = std::move(clock);
    }

    platform::Engine& engine() { return *engine_; }
    const GameReport& report() const { return report_; }

  private:
    GameSession(const Options& options, platform::Backend& device)
        : options_(options), backend_(device) {}
    // The recording, the one played back and the sync log; 0, or the exit code.
    int openFiles(const Options& options, platform::Log& startupLog);
    // The start, the bot and the replays between games the options ask for.
    void attachDrivers(const Options& options);
    // Whether the run ends before the next frame; a run that fails sets its exit code.
    bool runIsOver();
    bool recordingRanOut();
    // The freezes of --stall due before the next frame.
    void stallIfAsked();
    // The report and the sync log, after each frame.
    void observeFrame();

    Options options_;
    DrivenBackend backend_;
    InputRecorder recorder_;
    std::optional<platform::FixedCalendar> today_;  // outlives the engine that reads it
    std::optional<platform::Engine> engine_;
    GameReport report_;
    std::optional<StartDriver> start_;
    std::optional<Bot> bot_;
    std::optional<ReplayDriver> replays_;
    SyncLog syncLog_;
    std::function<std::pair<double, double>()> soundClock_;
    std::vector<std::pair<std::uint64_t, int>> stalls_;
    std::shared_ptr<const ImportOutcome> imported_;
    std::uint64_t replayEnd_ = 0;  // the recording's last frame
    bool watchGames_ = false;
    bool over_ = false;
    int code_ = 0;
};

}  // namespace lanefall
