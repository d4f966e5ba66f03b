#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lanefall::platform {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

// The advertising service: initialise, ask whether a placement is ready, show it and hear how
// it ended. Results arrive later, on the main thread.
class AdService {
  public:
    virtual ~AdService() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool NetworkReachable() const = 0;
    // No placement: whether the service's default placement is ready.
    virtual bool IsReady(std::optional<std::string_view> placement = std::nullopt) const = 0;
    virtual void Show(std::string_view placement, std::function<void(ShowResult)> onResult) = 0;
};

}  // namespace lanefall::platform
