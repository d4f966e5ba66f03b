/*
 * Checks the advertising settings, starts the service, and turns the end of a video into one of
 * two callbacks. Both public show calls go through show(), which parks the callbacks in the object
 * until the service reports to handleShowResult(). One pair is held at a time, so a later accepted
 * show replaces the earlier pair.
 */
#include "ads/AdsManager.hpp"

#include <algorithm>
#include <cctype>

#include "platform/Engine.hpp"

namespace lanefall {

void AdsManager::Configure(const platform::ComponentConfig& config) {
    config.Read("gameId", gameId);
    config.Read("testMode", testMode);
    // The cast matters: isdigit is undefined for a negative char. "1234567" passes, "123456" and
    // "12345a7" do not.
    bool digits = gameId.size() == 7 && std::all_of(gameId.begin(), gameId.end(), [](char c) {
                      return std::isdigit(static_cast<unsigned char>(c)) != 0;
                  });
    if (!digits) config.Fail("'gameId' must be seven decimal digits");
}

void AdsManager::InitializeManager() {
    engine().backend().KeepScreenAwake();
    engine().backend().Ads().Initialize(gameId, testMode);
}

void AdsManager::ShowRewardedAd(std::function<void()> actSucceed, std::function<void()> actFail) {
    show("rewardedVideo", true, std::move(actSucceed), std::move(actFail));
}

void AdsManager::ShowAdVideo(std::function<void()> thisAct, std::function<void()> actFail) {
    show("video", false, std::move(thisAct), std::move(actFail));
}

void AdsManager::show(const char* placement, bool askPlacement, std::function<void()> succeed,
                      std::function<void()> fail) {
    platform::AdService& service = engine().backend().Ads();
    // The rewarded video needs its own placement ready; the plain one asks without naming a
    // placement.
    bool ready = askPlacement ? service.IsReady(placement) : service.IsReady();
    if (service.NetworkReachable() && ready) {
        // Stored before Show, so that a result reported from inside that call already finds them.
        succeedAction = std::move(succeed);
        failAction = std::move(fail);
        service.Show(placement, [this](platform::ShowResult r) { handleShowResult(r); });
        return;
    }
    if (fail) fail();
}

void AdsManager::handleShowResult(platform::ShowResult result) {
    // Copies: a callback may start another show, which replaces the stored ones.
    if (result == platform::ShowResult::Finished) {
        if (auto act = succeedAction) act();
    } else if (auto act = failAction) {
        // Whatever is not Finished lands here, so a video that did not run to its end earns
        // nothing.
        act();
    }
}

}  // namespace lanefall
