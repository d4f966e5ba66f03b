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

// A game in play allocates nothing once warm (its first song change done), through hits, song
// changes and a level change with more lanes. Song decoding is the clip loader's and is kept
// out: the clips are held, so the songs come from its cache.
TEST(FrameAllocationTest, AGameInPlayAllocatesNothingOnceWarmSongAndLevelChangesIncluded) {
    DrivenGame game(Bot::Style::Perfect);
    ASSERT_TRUE(game.RunUntilPlaying(5000));
    std::vector<platform::ClipRef> held = game.HoldSongClips();
    ASSERT_FALSE(held.empty());
    while (DrivenGame::SongsAsked() < 2) {
        ASSERT_NE(DrivenGame::Playing(), nullptr);
        ASSERT_LT(game.engine.FrameCount(), 20000u);
        game.engine.RunFrame();
    }
    for (int i = 0; i < 600; ++i) game.engine.RunFrame();

    PlayMenu* play = DrivenGame::Playing();
    ASSERT_NE(play, nullptr);
    const std::size_t songs = DrivenGame::SongsAsked();
    const std::int32_t level = play->flow().currLvl;
    const std::size_t lanes = play->lanes().currentLines.size();
    const std::size_t hits =
        play->scoring().listCurrScore.size() + play->scoring().listScore.size();
    AllocationScope counted;
    std::uint64_t frames = 0;
    while (DrivenGame::SongsAsked() < songs + 2 || play->lanes().currentLines.size() <= lanes) {
        ASSERT_EQ(DrivenGame::Playing(), play) << "the game ended after " << frames << " frames";
        ASSERT_LT(frames, 40000u) << "no song and lane change within the limit";
        game.engine.RunFrame();
        ++frames;
    }
    for (int i = 0; i < 600; ++i) game.engine.RunFrame();
    EXPECT_EQ(counted.Count(), 0u) << "over " << frames + 600 << " frames";
    EXPECT_GT(play->flow().currLvl, level);
    EXPECT_GT(play->scoring().listCurrScore.size() + play->scoring().listScore.size(), hits + 50)
        << "hits scored";
}

}  // namespace
}  // namespace lanefall
