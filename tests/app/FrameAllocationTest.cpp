#include <gtest/gtest.h>

#include <optional>

#include "support/AllocationCounter.hpp"
#include "support/CountingNew.inc"
#include "support/DrivenGame.hpp"

namespace lanefall {
namespace {

using testing::AllocationScope;
using testing::DrivenGame;

// Home idle with its swarm moving allocates nothing from frame to frame, and neither does a
// driver's look at what a press would reach (the bot looks every frame of a game).
TEST(FrameAllocationTest, HomeIdleFramesAndADriversLookDoNotAllocate) {
    DrivenGame game(std::nullopt);
    game.engine.RunFrame();
    UiParent* home = view::OpenMenu(MenuType::Home);
    ASSERT_NE(home, nullptr);
    for (int i = 0; i < 600; ++i) game.engine.RunFrame();
    // Warm the hit test's storage once, as the first press of a game does.
    const platform::Button* play = view::FindButton(home->gameObject(), "PlayButton");
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(view::PressPoint(game.engine.scene(), *play));

    AllocationScope counted;
    for (int i = 0; i < 600; ++i) game.engine.RunFrame();
    EXPECT_EQ(counted.Count(), 0u) << "home idle";
    std::size_t before = counted.Count();
    const platform::Button* again = view::FindButton(home->gameObject(), "PlayButton");
    std::optional<platform::Vector2> at = view::PressPoint(game.engine.scene(), *again);
    EXPECT_EQ(counted.Count() - before, 0u) << "a look at Home's play button";
    EXPECT_EQ(again, play);
    EXPECT_TRUE(at);
}

}  // namespace
}  // namespace lanefall
