/*
 * Runs the ads manager inside a loaded game scene against a scripted ad service whose outcome each
 * test chooses. The tests then step frames and compare the callbacks that fired with the videos
 * the service recorded as shown. The last test edits the scene before loading to check the game
 * identifier.
 */
#include <gtest/gtest.h>

#include <string>

#include "ads/AdsManager.hpp"
#include "app/GameComponents.hpp"
#include "core/Manager.hpp"
#include "support/TestGame.hpp"

namespace lanefall {
namespace {

using Outcome = platform::ScriptedAdService::Outcome;

// The manager is fetched only once the scene is loaded.
struct AdsTest : ::testing::Test {
    AdsTest() {
        testing::LoadGameScene(t);
        ads = Manager::ADS();
    }
    testing::TestEngine t;
    AdsManager* ads = nullptr;
};

TEST_F(AdsTest, StartUpInitialisesTheServiceWithTheAuthoredIdentity) {
    auto& service = t.backend.ScriptedAds();
    EXPECT_TRUE(service.Initialized());
    EXPECT_EQ(service.GameId().size(), 7u);
    EXPECT_TRUE(service.TestMode());
}

// Each case starts its own game: the manager registry serves one engine at a time.
TEST(Ads, TheOutcomeReachesExactlyOneCallback) {
    // The two counts are final totals of callback calls; shows is how many videos the service
    // recorded.
    struct Case {
        Outcome outcome;
        int succeeded, failed;
        bool failedInsideTheCall;
        std::size_t shows;
    };
    // Offline and NotReady show nothing and fail at once; the other three show one video and
    // answer by the end of the frames.
    const Case cases[] = {
        {Outcome::Finish, 1, 0, false, 1},  {Outcome::Skip, 0, 1, false, 1},
        {Outcome::Fail, 0, 1, false, 1},    {Outcome::Offline, 0, 1, true, 0},
        {Outcome::NotReady, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        testing::TestEngine local;
        testing::LoadGameScene(local);
        local.backend.ScriptedAds().SetOutcome(c.outcome);
        int succeeded = 0, failed = 0;
        Manager::ADS()->ShowRewardedAd([&] { ++succeeded; }, [&] { ++failed; });
        // Read before any frame runs, which separates an immediate failure from one that comes
        // with the video.
        EXPECT_EQ(failed, c.failedInsideTheCall ? 1 : 0);
        local.Frames(600);  // ten seconds: the video is over
        EXPECT_EQ(succeeded, c.succeeded) << static_cast<int>(c.outcome);
        EXPECT_EQ(failed, c.failed) << static_cast<int>(c.outcome);
        EXPECT_EQ(local.backend.ScriptedAds().Shown().size(), c.shows);
        if (c.shows > 0) {
            EXPECT_EQ(local.backend.ScriptedAds().Shown()[0], "rewardedVideo");
        }
    }
}

TEST_F(AdsTest, NothingToCallIsNotAFailureAndThePlainVideoUsesItsPlacement) {
    t.backend.ScriptedAds().SetOutcome(Outcome::Offline);
    int succeeded = 0;
    // Offline is a case that fails inside the call, so the null failure callback is met right
    // here.
    ads->ShowRewardedAd([&] { ++succeeded; }, nullptr);
    t.Frames(300);
    EXPECT_EQ(succeeded, 0);

    t.backend.ScriptedAds().SetOutcome(Outcome::Finish);
    ads->ShowAdVideo([&] { ++succeeded; }, nullptr);
    t.Frames(300);
    EXPECT_EQ(succeeded, 1);
    // A single entry also proves that the offline attempt above showed nothing.
    EXPECT_EQ(t.backend.ScriptedAds().Shown(), (std::vector<std::string>{"video"}));
    EXPECT_TRUE(t.log->Errors().empty());
}

TEST(AdsConfig, TheGameIdentifierMustBeSevenDigits) {
    // One digit short, one too many, a letter among seven characters, and empty.
    for (const char* id : {"123456", "12345678", "12a4567", ""}) {
        testing::TestEngine t;
        RegisterGameComponents(t.engine.templates().Components());
        platform::Json scene = t.engine.assets().Load("scene");
        for (auto& child : scene["children"])
            if (child["name"] == "Ads") child["components"]["AdsManager"]["gameId"] = id;
        EXPECT_THROW(t.engine.LoadScene(scene, "scene.json"), platform::TemplateError) << id;
    }
}

}  // namespace
}  // namespace lanefall
