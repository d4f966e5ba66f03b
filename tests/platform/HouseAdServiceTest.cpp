/*
 * Drives an ad overlay frame by frame on a virtual backend and watches two things: the result each
 * showing hands to its callback, and whether presses reach a game button lying underneath. The
 * fixture attaches the service to the scene and builds that button; a separate test uses a service
 * that was never attached.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/services/HouseAdService.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

struct HouseAdTest : ::testing::Test {
    HouseAdTest() {
        service.Attach(t.engine.scene());
        service.Initialize("1234567", true);
        // A button of the game right under the overlay's middle.
        GameObject& menu = t.engine.scene().CreateObject("Menu");
        menu.AddComponent<Canvas>().sortingOrder = 5;
        menu.transform().sizeDelta = {400, 400};
        menu.AddComponent<Image>();
        menu.AddComponent<Button>().Bind([this] { ++gamePresses; });
    }
    // Callbacks write to these two, so they are declared before the engine and the service and
    // outlive both.
    std::vector<ShowResult> results;
    int gamePresses = 0;
    testing::TestEngine t;
    HouseAdService service;
};

TEST_F(HouseAdTest, TheCountdownFinishesTheShowingAndSkipCutsItShort) {
    t.backend.Virtual().SetFrameTime(1.0f / 60);
    ASSERT_TRUE(service.IsReady(std::nullopt));
    service.Show("rewardedVideo", [this](ShowResult r) { results.push_back(r); });
    EXPECT_FALSE(service.IsReady("rewardedVideo"));                // one showing at a time
    t.backend.PressPointerAt(t.engine.FrameCount() + 10, {0, 0});  // lands on the backdrop
    // At 1/60 s a frame, 299 frames fall just short of five seconds and 301 just pass it, so the
    // countdown must end in between.
    t.Frames(299);
    EXPECT_TRUE(results.empty());
    t.Frames(2);
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished}));
    EXPECT_EQ(gamePresses, 0) << "a press went through the overlay";

    service.Show("rewardedVideo", [this](ShowResult r) { results.push_back(r); });
    t.backend.PressPointerAt(t.engine.FrameCount() + 30, {360, -780});
    // Runs past a full countdown, so a late Finished after the skip would show up as a third
    // result.
    t.Frames(400);
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished, ShowResult::Skipped}));
    EXPECT_FALSE(service.Showing());

    // Gone again, the game's button takes presses.
    t.backend.PressPointerAt(t.engine.FrameCount() + 1, {0, 0});
    t.Frames(1);
    EXPECT_EQ(gamePresses, 1);
    EXPECT_TRUE(t.log->Errors().empty());
}

TEST(HouseAd, NotReadyBeforeItHasAnEngine) {
    HouseAdService service;
    service.Initialize("1234567", true);
    EXPECT_FALSE(service.IsReady(std::nullopt));
    // Starts as something other than Failed, so the check proves the callback ran before Show
    // returned.
    ShowResult got = ShowResult::Finished;
    service.Show("video", [&](ShowResult r) { got = r; });
    EXPECT_EQ(got, ShowResult::Failed);
}

}  // namespace
}  // namespace lanefall::platform
