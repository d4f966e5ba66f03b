#pragma once

#include <functional>
#include <string>

#include "core/ManagerParent.hpp"
#include "platform/services/AdService.hpp"

namespace lanefall {

// The game's one contact with the advertising service: rewarded videos pay for unlocking a
// mode and for continuing a lost game.
class AdsManager : public ManagerParent {
  public:
    void Configure(const platform::ComponentConfig& config) override;

    // Shows the rewarded video; actFail runs at once when none can be shown.
    void ShowRewardedAd(std::function<void()> actSucceed, std::function<void()> actFail);
    // The same for the plain video (nothing in the game shows one).
    void ShowAdVideo(std::function<void()> thisAct, std::function<void()> actFail);

    std::function<void()> succeedAction;
    std::function<void()> failAction;

    // Authored: the service's game identifier (seven decimal digits) and its test mode.
    std::string gameId;
    bool testMode = true;

  protected:
    void InitializeManager() override;

  private:
    void show(const char* placement, bool askPlacement, std::function<void()> succeed,
              std::function<void()> fail);
    void handleShowResult(platform::ShowResult result);
};

}  // namespace lanefall
