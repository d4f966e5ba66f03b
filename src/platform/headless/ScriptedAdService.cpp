/*
 * Answers ad requests from a preset outcome and logs every placement asked for. IsReady needs
 * Initialize and an outcome that allows an ad, but Show consults neither and always takes the
 * request. The result then comes back at once or, with a scheduler attached, after the video's
 * length.
 */
#include "platform/headless/ScriptedAdService.hpp"

namespace lanefall::platform {

std::optional<ScriptedAdService::Outcome> ScriptedAdService::Parse(std::string_view word) {
    if (word == "finish") return Outcome::Finish;
    if (word == "skip") return Outcome::Skip;
    if (word == "fail") return Outcome::Fail;
    if (word == "offline") return Outcome::Offline;
    return std::nullopt;
}

void ScriptedAdService::Initialize(const std::string& gameId, bool testMode) {
    gameId_ = gameId;
    testMode_ = testMode;
    initialized_ = true;
}

bool ScriptedAdService::IsReady(std::optional<std::string_view>) const {
    return initialized_ && outcome_ != Outcome::Offline && outcome_ != Outcome::NotReady;
}

void ScriptedAdService::Show(std::string_view placement, std::function<void(ShowResult)> onResult) {
    shown_.emplace_back(placement);
    // Offline and NotReady fall through to Failed along with Fail. The result is fixed here, so
    // changing the outcome while a video plays does not alter it.
    ShowResult result = outcome_ == Outcome::Finish ? ShowResult::Finished
                        : outcome_ == Outcome::Skip ? ShowResult::Skipped
                                                    : ShowResult::Failed;
    if (scheduler_ == nullptr) {
        if (onResult) onResult(result);
        return;
    }
    play(*scheduler_, videoMs_, result, std::move(onResult));
}

Task<> ScriptedAdService::play(Scheduler& scheduler, int milliseconds, ShowResult result,
                               std::function<void(ShowResult)> onResult) {
    co_await Delay(scheduler, milliseconds);
    if (onResult) onResult(result);
}

}  // namespace lanefall::platform
