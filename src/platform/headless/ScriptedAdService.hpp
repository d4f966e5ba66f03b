#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/AdService.hpp"
#include "platform/time/Task.hpp"

namespace lanefall::platform {

// An advertising service that does what it is told: offline, not ready, or ready and then
// finished, skipped or failed after a video of a few seconds of frame time.
class ScriptedAdService final : public AdService {
  public:
    enum class Outcome { Finish, Skip, Fail, Offline, NotReady };
    // "finish", "skip", "fail", "offline" (the command line's words); nullopt for others.
    static std::optional<Outcome> Parse(std::string_view word);

    void SetOutcome(Outcome outcome) { outcome_ = outcome; }
    void SetVideoLength(int milliseconds) { videoMs_ = milliseconds; }
    // The scheduler the video's length is waited on; with none, a video ends at once.
    void Attach(Scheduler* scheduler) { scheduler_ = scheduler; }

    void Initialize(const std::string& gameId, bool testMode) override;
    bool NetworkReachable() const override { return outcome_ != Outcome::Offline; }
    bool IsReady(std::optional<std::string_view> placement) const override;
    void Show(std::string_view placement, std::function<void(ShowResult)> onResult) override;

    const std::string& GameId() const { return gameId_; }
    bool TestMode() const { return testMode_; }
    bool Initialized() const { return initialized_; }
    const std::vector<std::string>& Shown() const { return shown_; }

  private:
    static Task<> play(Scheduler& scheduler, int milliseconds, ShowResult result,
                       std::function<void(ShowResult)> onResult);

    Scheduler* scheduler_ = nullptr;

    Outcome outcome_ = Outcome::Finish;
    int videoMs_ = 3000;
    std::string gameId_;
    bool testMode_ = false;
    bool initialized_ = false;
    std::vector<std::string> shown_;
};

}  // namespace lanefall::platform
