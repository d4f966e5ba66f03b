#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/AdsManager.hpp"
#include "app/GameComponents.hpp"
#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PlayMenu.hpp"
#include "menus/OverMenu.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/AllocationCounter.hpp"
#include "support/Colours.hpp"
#include "support/JudgementRig.hpp"
#include "support/PlayMenuAccess.hpp"
#include "support/TestEngine.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

using Outcome = platform::ScriptedAdService::Outcome;

struct PlayTest : ::testing::Test {
    explicit PlayTest(bool tutorialSeen = true) {
        RegisterGameComponents(t.engine.templates().Components());
        if (tutorialSeen) t.store.SetString("tuto", "Ok");
        t.engine.LoadScene(t.engine.assets().Load("scene"), "scene.json");
        t.Frames(1, 1.0f / 60);
        play = dynamic_cast<PlayMenu*>(Manager::UI()->GetMenu(MenuType::Play));
        // Players play by hand; these games start on autoplay, which a level's end switches off.
        if (play != nullptr) PlayMenuAccess::marker(*play).autoValidate = true;
    }

    std::shared_ptr<PlayModeToken> open(GameType mode) {
        auto token = std::make_shared<PlayModeToken>();
        token->ThisMode = mode;
        Manager::UI()->DisplayMenu(MenuType::Play, token);
        return token;
    }

    // Steps frames until done() holds; false when it never did.
    bool runUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            t.engine.RunFrame();
        }
        return done();
    }

    // The lanes' slots, in the order of currentLines.
    std::vector<int> slots() const {
        std::vector<int> out;
        for (LineController* l : play->lanes().currentLines) out.push_back(l->Line);
        return out;
    }

    // Sets up a level's lanes without a game and lets the slides end.
    void placeLanes(int n) {
        PlayMenuAccess::setSpawner(*play, n);
        ASSERT_TRUE(runUntil([&] { return play->lanes().checkRdy == 0; }, 60 * 5));
        t.Frames(1);
    }

    // A playing screen on five lanes that spawns by hand.
    void standStill(int lanes) {
        play->gameObject().SetActive(true);
        play->IsActive = true;
        PlayMenuAccess::flow(*play).gameOver = true;  // keeps waitRdy from requesting songs
        placeLanes(lanes);
        PlayMenuAccess::flow(*play).gameOver = false;
        PlayMenuAccess::spawns(*play).timeDest = 2;
        PlayMenuAccess::spawns(*play).checkLastTarget = false;
    }

    testing::TestEngine t;
    PlayMenu* play = nullptr;
};

TEST_F(PlayTest, HitsScoreByDistanceAndOnlyTopPointsKeepAPerfectGame) {
    ASSERT_NE(play, nullptr);
    PlayMenuAccess::scoring(*play).checkPerfect = true;
    for (float d : {10.0f, 24.9f, 0.0f}) PlayMenuAccess::checkScore(*play, d);
    EXPECT_TRUE(play->scoring().checkPerfect);
    for (float d : {25.0f, 49.9f, 50.0f, 74.9f, 75.0f, 300.0f})
        PlayMenuAccess::checkScore(*play, d);
    EXPECT_EQ(play->scoring().listCurrScore,
              (std::vector<std::int32_t>{3, 3, 3, 2, 2, 1, 1, 0, 0}));
    EXPECT_FALSE(play->scoring().checkPerfect);
}

// A press is judged when it is made: a press on a lane scores the obstacle's distance at that
// moment, whatever the marker's slide after it takes, and the obstacle is not missed while that
// slide travels.
TEST(Judgement, APressOnTheBeatScoresThreeByAnyKeyAtAnySpeed) {
    struct Row {
        float travelTime;
        int earlyMs;
        int points;
    };
    const Row rows[] = {
        // Level 0 of Standard: 571 units a second, 20 ms is 11 units.
        {2.8f, 20, 3},
        {2.8f, 0, 3},
        {2.8f, -20, 3},
        // Its top level as authored: 889 units a second.
        {1.8f, 20, 3},
        {1.8f, 0, 3},
        {1.8f, -20, 3},
        // The top level at its shortest: 1,600 units a second, 20 ms is 32 units. The obstacle
        // crosses its 200-unit zone in 125 ms, a three-lane slide takes 167 ms.
        {testing::JudgementRig::kShortestTravel, 20, 2},
        {testing::JudgementRig::kShortestTravel, 0, 3},
        {testing::JudgementRig::kShortestTravel, -20, 2},
    };
    testing::JudgementRig rig;
    for (const Row& row : rows) {
        for (int lanes = 0; lanes <= 3; ++lanes) {
            SCOPED_TRACE(::testing::Message()
                         << "travel " << row.travelTime << " s, " << row.earlyMs << " ms early, "
                         << lanes << " lanes away");
            testing::JudgedPress press = rig.Press(row.travelTime, lanes, row.earlyMs);
            EXPECT_EQ(press.points, row.points);
            EXPECT_FALSE(press.lost);
        }
    }
}

// A press made between frames is judged at its own moment, not at the frame that reads it:
// at the top level's 1,600 units a second, a frame (16.7 ms) is 27 units, more than the 25 a
// press may miss by and still score 3. Replayed from a recording, it scores the same.
TEST(Judgement, APressBetweenFramesIsJudgedAtItsOwnTime) {
    struct Row {
        int earlyMs;
        float between;
        int points;
    };
    const Row rows[] = {
        {0, 0.004f, 3},
        {0, 0.016f, 3},
        // 20 ms early (32 units), made just before the frame that reads it.
        {20, 0.016f, 2},
        // 14 ms late, read 16 ms on: 22 units, still 3.
        {-14, 0.016f, 3},
    };
    testing::JudgementRig rig;
    for (const Row& row : rows) {
        for (int lanes : {0, 2}) {
            SCOPED_TRACE(::testing::Message()
                         << row.earlyMs << " ms early, " << row.between * 1000
                         << " ms before its frame, " << lanes << " lanes away");
            testing::JudgedPress press =
                rig.Press(testing::JudgementRig::kShortestTravel, lanes, row.earlyMs, row.between);
            EXPECT_EQ(press.points, row.points);
            EXPECT_FALSE(press.lost);
        }
    }
}

TEST_F(PlayTest, ASlideTakenElsewhereBeforeItEndsHitsNothingAndTheObstacleIsMissed) {
    ASSERT_NE(play, nullptr);
    standStill(5);
    PlayMenuAccess::marker(*play).canMove = true;
    PlayMenuAccess::marker(*play).autoValidate = false;
    PlayMenuAccess::spawns(*play).timeDest = 1;
    PlayMenuAccess::spawnObs(*play);
    const PlayMenu::infoObs obs = play->spawns().allObj.back();
    play->lanes().currentLines[3]->SpawnThisObj(*obs.ThisData, 1);
    obs.ThisObj->transform().localPosition.y =
        obs.ThisData->Destination.y + obs.ThisData->MoveSpeed * 0.5f;  // 30 frames away
    PlayMenuAccess::marker(*play).posTarget = 0;
    play->marker().Target->localPosition = play->lanes().TargetPos[0]->localPosition;
    const std::uint64_t beat = t.engine.FrameCount() + 30;
    t.backend.PressAt(beat, platform::Key::Num4);      // on the beat, three lanes away
    t.backend.PressAt(beat + 3, platform::Key::Num1);  // and back before the slide ends
    t.Frames(60);
    EXPECT_TRUE(play->flow().gameOver);
    EXPECT_TRUE(play->flow().checkGameOver);
    EXPECT_TRUE(play->flow().overTok->AllScore.empty());
    EXPECT_TRUE(t.log->Errors().empty());
}

// Each hit: its word above the targets for about half a second (one off by more than the
// Perfect zone says early or late by the side of the target it was on), the running score and
// combo, and a burst in the colour of the obstacle hit, not of the newest one.
TEST_F(PlayTest, AHitShowsItsWordScoreComboAndABurstInItsObstaclesColour) {
    ASSERT_NE(play, nullptr);
    ASSERT_NE(play->flow().hud, nullptr);
    standStill(5);
    PlayMenuAccess::marker(*play).canMove = true;
    PlayMenuAccess::marker(*play).autoValidate = false;
    struct Row {
        float before;  // how far short of its target the obstacle is (negative: past it)
        const char* word;
        int points;
    };
    const Row rows[] = {{10, "Perfect", 3},
                        {-30, "Great \u00b7 Late", 2},
                        {60, "Good \u00b7 Early", 1},
                        {-60, "Good \u00b7 Late", 1},
                        {85, "Early", 0},
                        {-85, "Late", 0}};
    int score = 0;
    int hits = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        PlayMenuAccess::spawnObs(*play);
        const PlayMenu::infoObs hit = play->spawns().allObj.back();
        play->lanes().currentLines[2]->SpawnThisObj(*hit.ThisData, 2);
        // A newer obstacle in another colour behind it.
        PlayMenuAccess::spawnObs(*play);
        const PlayMenu::infoObs newer = play->spawns().allObj.back();
        play->lanes().currentLines[0]->SpawnThisObj(*newer.ThisData, 2);
        hit.ThisObj->GetComponent<platform::Image>()->color = {0.9f, 0.2f, 0.1f, 1};
        newer.ThisObj->GetComponent<platform::Image>()->color = {0.1f, 0.3f, 0.9f, 1};
        hit.ThisObj->transform().localPosition.y = hit.ThisData->Destination.y + row.before;
        hit.ThisData->CheckDetect = true;
        PlayMenuAccess::marker(*play).posTarget = play->lanes().currentLines[2]->Line;
        play->UseButton();
        ASSERT_EQ(play->scoring().listCurrScore.back(), row.points);
        score += 25 * row.points + 25;
        ++hits;
        const PlayHud& hud = *play->flow().hud;
        EXPECT_EQ(hud.view().Judgement->text, row.word);
        EXPECT_TRUE(hud.view().Judgement->gameObject().activeSelf());
        EXPECT_EQ(hud.view().Score->text, "Score " + std::to_string(score));
        EXPECT_EQ(hud.view().Combo->text, "Combo " + std::to_string(hits));
        ASSERT_FALSE(play->flow().otherGarbagePart.empty());
        const auto* burst =
            play->flow().otherGarbagePart.back()->GetComponent<platform::ParticleEffect>();
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(burst->startColor, (platform::Color{0.9f, 0.2f, 0.1f, 1}));
        t.Frames(20);
        EXPECT_TRUE(hud.view().Judgement->gameObject().activeSelf()) << "a third of a second on";
        t.Frames(20);
        EXPECT_FALSE(hud.view().Judgement->gameObject().activeSelf()) << "gone after two thirds";
        // The newer one goes before it can be missed.
        PlayMenuAccess::clearObstacles(*play);
    }
    EXPECT_EQ(play->scoring().bestCombo, hits);
}

// In a game that plays on after a miss (practice by choice, or No fail), a missed obstacle
// breaks the combo, says "Miss" and is counted apart from the hits, scoring nothing; a press
// with nothing in reach breaks the combo too but files nothing.
TEST_F(PlayTest, AMissThatPlaysOnBreaksTheComboAndScoresNothing) {
    ASSERT_NE(play, nullptr);
    ASSERT_NE(play->flow().hud, nullptr);
    for (bool noFail : {false, true}) {
        SCOPED_TRACE(noFail ? "no fail" : "practice");
        standStill(5);
        PlayMenuAccess::marker(*play).canMove = true;
        PlayMenuAccess::marker(*play).autoValidate = false;
        PlayMenuAccess::scoring(*play).practiceGoesOn = !noFail;
        PlayMenuAccess::scoring(*play).noFail = noFail;
        PlayMenuAccess::scoring(*play).practiceMisses = 0;
        PlayMenuAccess::scoring(*play).strayPresses = 0;
        PlayMenuAccess::scoring(*play).listCurrScore.clear();
        PlayMenuAccess::scoring(*play).combo = 0;
        PlayMenuAccess::scoring(*play).runningScore = 0;
        auto spawnAt = [&](float before, bool hittable) {
            PlayMenuAccess::spawnObs(*play);
            const PlayMenu::infoObs obs = play->spawns().allObj.back();
            play->lanes().currentLines[2]->SpawnThisObj(*obs.ThisData, 2);
            obs.ThisObj->transform().localPosition.y = obs.ThisData->Destination.y + before;
            obs.ThisData->CheckDetect = hittable;
            PlayMenuAccess::marker(*play).posTarget = play->lanes().currentLines[2]->Line;
            return obs;
        };
        spawnAt(5, true);
        play->UseButton();
        ASSERT_EQ(play->scoring().combo, 1);
        // Pressed while the next is still far off: nothing filed, the combo broken.
        spawnAt(600, false);
        play->UseButton();
        EXPECT_FALSE(play->flow().gameOver);
        EXPECT_EQ(play->scoring().listCurrScore.size(), 1u);
        EXPECT_EQ(play->scoring().strayPresses, 1);
        EXPECT_EQ(play->scoring().combo, 0);
        EXPECT_EQ(play->flow().hud->view().Judgement->text, "Miss");
        EXPECT_EQ(play->flow().hud->view().Score->text, "Score 100");
        // The same obstacle, let through: a Miss, not a hit of no points.
        ObsData* missed = play->spawns().allObj.front().ThisData;
        PlayMenuAccess::scoring(*play).combo = 4;
        ASSERT_TRUE(PlayMenuAccess::forgiveMiss(*play, missed));
        EXPECT_EQ(play->scoring().practiceMisses, 1);
        EXPECT_EQ(play->scoring().listCurrScore.size(), 1u);
        EXPECT_EQ(play->scoring().combo, 0);
        EXPECT_EQ(play->flow().hud->view().Judgement->text, "Miss");
        EXPECT_TRUE(play->spawns().allObj.empty());
        EXPECT_FALSE(play->scoring().checkPerfect);
        PlayMenuAccess::clearObstacles(*play);
    }
    // A game that counts is lost on a miss, as ever.
    PlayMenuAccess::scoring(*play).practiceGoesOn = false;
    PlayMenuAccess::scoring(*play).noFail = false;
    EXPECT_FALSE(PlayMenuAccess::forgiveMiss(*play));
}

// A tap on the marker's own lane is the hit action, so touch alone can hit two beats in a
// row on one lane; a tap on another lane moves there.
TEST_F(PlayTest, ATapOnTheMarkersOwnLaneHitsAndOnAnotherMoves) {
    ASSERT_NE(play, nullptr);
    Manager::UI()->CloseMenu(MenuType::Home);  // its canvas would take the presses
    standStill(5);
    PlayMenuAccess::flow(*play).checkGameOver = false;
    play->flow().GameOverReplay->SetActive(false);
    PlayMenuAccess::marker(*play).canMove = true;
    PlayMenuAccess::marker(*play).autoValidate = false;
    const int lane = play->lanes().currentLines[2]->Line;
    PlayMenuAccess::marker(*play).posTarget = lane;
    play->marker().Target->localPosition =
        play->lanes().TargetPos[static_cast<std::size_t>(lane)]->localPosition;
    const float column = play->lanes().BckGround[static_cast<std::size_t>(lane)]->localPosition.x;
    for (int beat = 0; beat < 2; ++beat) {
        PlayMenuAccess::spawnObs(*play);
        const PlayMenu::infoObs obs = play->spawns().allObj.back();
        play->lanes().currentLines[2]->SpawnThisObj(*obs.ThisData, 2);
        obs.ThisObj->transform().localPosition.y = obs.ThisData->Destination.y;
        obs.ThisData->CheckDetect = true;
        t.backend.PressPointerAt(t.engine.FrameCount() + 1, {column, 300});
        t.Frames(1);
        ASSERT_EQ(play->scoring().listCurrScore.size(), static_cast<std::size_t>(beat + 1));
        EXPECT_EQ(play->scoring().listCurrScore.back(), 3);
        EXPECT_FALSE(play->flow().gameOver);
    }
    const int other = play->lanes().currentLines[0]->Line;
    t.backend.PressPointerAt(
        t.engine.FrameCount() + 1,
        {play->lanes().BckGround[static_cast<std::size_t>(other)]->localPosition.x, 300});
    t.Frames(20);
    EXPECT_EQ(play->marker().posTarget, other);
    EXPECT_FALSE(play->flow().gameOver);
}

// Only the slots a level's lanes take are drawn as lanes and take presses: the others are
// dimmed, their targets never grow, and a tap there does nothing. A level with more lanes
// lights its new slots again in the colour they had.
TEST_F(PlayTest, SlotsWithoutALaneAreDimmedTakeNoPressAndLightUpForMoreLanes) {
    ASSERT_NE(play, nullptr);
    Manager::UI()->CloseMenu(MenuType::Home);  // its canvas would take the presses
    auto column = [&](int slot) {
        return play->lanes()
            .BckGround[static_cast<std::size_t>(slot)]
            ->gameObject()
            .GetComponent<platform::Image>();
    };
    auto target = [&](int slot) {
        return play->lanes().TargetPos[static_cast<std::size_t>(slot)]->localScale.x;
    };
    std::vector<platform::Color> lit;
    for (int slot = 0; slot < 5; ++slot) {
        column(slot)->color = {0.1f + 0.1f * static_cast<float>(slot), 0.2f, 0.3f, 1};
        lit.push_back(column(slot)->color);
    }
    standStill(3);
    PlayMenuAccess::marker(*play).canMove = true;
    PlayMenuAccess::marker(*play).autoValidate = false;
    t.Frames(60);
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        const bool used = slot >= 1 && slot <= 3;
        EXPECT_EQ(column(slot)->raycastTarget, used);
        EXPECT_EQ(target(slot), used ? 1.0f : 0.0f);
        EXPECT_TRUE(
            UiManager::checkColor(column(slot)->color, used ? lit[static_cast<std::size_t>(slot)]
                                                            : play->lanes().ColorUnusedLine));
    }
    const int before = play->marker().posTarget;
    for (int slot : {0, 4}) {
        t.backend.PressPointerAt(
            t.engine.FrameCount() + 1,
            {play->lanes().BckGround[static_cast<std::size_t>(slot)]->localPosition.x, 300});
        t.Frames(20);
        EXPECT_EQ(play->marker().posTarget, before) << slot;
        EXPECT_FALSE(play->marker().isMoving);
        EXPECT_FALSE(play->flow().gameOver);
    }

    standStill(5);
    t.Frames(60);
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(column(slot)->raycastTarget);
        EXPECT_EQ(target(slot), 1.0f);
        EXPECT_TRUE(
            UiManager::checkColor(column(slot)->color, lit[static_cast<std::size_t>(slot)]));
    }
    t.backend.PressPointerAt(t.engine.FrameCount() + 1,
                             {play->lanes().BckGround[0]->localPosition.x, 300});
    t.Frames(20);
    EXPECT_EQ(play->marker().posTarget, 0);
}

// Opening a game on three lanes: no target grows while the screen comes in, then those of
// the three lanes do and the two slots beside them dim.
TEST_F(PlayTest, AGameGrowsTheTargetsOfItsOwnLanesAlone) {
    ASSERT_NE(play, nullptr);
    open(GameType::Standard);
    auto scales = [&] {
        std::vector<float> out;
        for (platform::Transform* target : play->lanes().TargetPos)
            out.push_back(target->localScale.x);
        return out;
    };
    ASSERT_TRUE(runUntil(
        [&] {
            EXPECT_EQ(scales(), std::vector<float>(5, 0.0f)) << "opening";
            return play->marker().canMove;
        },
        60 * 3));
    ASSERT_EQ(play->lanes().posCheck, (platform::Vector2{1, 4}));
    t.Frames(60);
    EXPECT_EQ(scales(), (std::vector<float>{0, 1, 1, 1, 0}));
    for (int slot : {0, 4}) {
        const platform::GameObject& column =
            play->lanes().BckGround[static_cast<std::size_t>(slot)]->gameObject();
        EXPECT_TRUE(UiManager::checkColor(column.GetComponent<platform::Image>()->color,
                                          play->lanes().ColorUnusedLine))
            << slot;
    }
}

// The display reads at 4.5:1 over every lane colour, and it is drawn beneath the obstacles,
// the targets and the marker, so it never hides them.
TEST_F(PlayTest, TheHudReadsOnEveryLaneColourAndLiesBeneathWhatIsPlayed) {
    ASSERT_NE(play, nullptr);
    ASSERT_NE(play->flow().hud, nullptr);
    const PlayHud& hud = *play->flow().hud;
    std::vector<platform::Color> inks{hud.view().Score->color, hud.view().Combo->color,
                                      hud.view().Title->color, hud.view().Level->color,
                                      hud.view().Banner->color};
    inks.insert(inks.end(), hud.view().JudgementColor.begin(), hud.view().JudgementColor.end());
    for (platform::Color lane : play->lanes().ColorLine)
        for (platform::Color ink : inks)
            EXPECT_GE(testing::ContrastRatio(ink, lane), 4.5f)
                << testing::Describe(ink) << " on " << testing::Describe(lane);
    const platform::Transform& root = play->transform();
    auto order = [&](const platform::Transform& node) {
        const platform::Transform* at = &node;
        while (at->parent() != &root) at = at->parent();
        return static_cast<int>(at->GetSiblingIndex());
    };
    const int hudAt = order(play->flow().hud->transform());
    EXPECT_LT(hudAt, order(*play->lanes().parentObs));
    EXPECT_LT(hudAt, order(*play->marker().Target));
    EXPECT_LT(hudAt, order(*play->lanes().TargetPos[0]));
}

// A loss shows what ended it for about 0.4 s before the continue panel: the missed obstacle
// flashing red at its target, or the marker shaking after a press with nothing to hit.
TEST_F(PlayTest, ALossShowsWhatEndedItBeforeTheContinuePanel) {
    ASSERT_NE(play, nullptr);
    for (GameEnd cause : {GameEnd::MissedBeat, GameEnd::StrayPress}) {
        const bool missed = cause == GameEnd::MissedBeat;
        SCOPED_TRACE(missed ? "missed" : "stray press");
        standStill(5);
        // The stand-in for a game ended one while the lanes came in: a fresh one.
        PlayMenuAccess::flow(*play).checkGameOver = false;
        play->flow().GameOverReplay->SetActive(false);
        PlayMenuAccess::marker(*play).canMove = true;
        PlayMenuAccess::marker(*play).autoValidate = false;
        PlayMenuAccess::flow(*play).nbrReplay = 0;
        PlayMenuAccess::pauseLoss(*play).endCause = GameEnd::Quit;
        Manager::Game()->obsMover.lastMissed = nullptr;
        PlayMenuAccess::spawnObs(*play);
        const PlayMenu::infoObs obs = play->spawns().allObj.back();
        play->lanes().currentLines[2]->SpawnThisObj(*obs.ThisData, 2);
        auto* look = obs.ThisObj->GetComponent<platform::Image>();
        const platform::Color own = look->color;
        PlayMenuAccess::marker(*play).posTarget = play->lanes().currentLines[0]->Line;
        const platform::Vector3 marker = play->marker().Target->localPosition;
        if (missed) {
            // Just inside its zone, leaving it in a few frames.
            obs.ThisObj->transform().localPosition.y =
                obs.ThisData->Destination.y - obs.ThisData->SizeTarget + 10;
            obs.ThisData->CheckDetect = true;
            ASSERT_TRUE(runUntil([&] { return play->flow().gameOver; }, 10));
        } else {
            play->UseButton();
            ASSERT_TRUE(play->flow().gameOver);
        }
        bool flashed = false, shook = false, dark = false;
        for (int frame = 0; frame < 20; ++frame) {
            t.Frames(1);
            ASSERT_FALSE(play->flow().checkGameOver) << "frame " << frame;
            EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());
            if (missed) {
                EXPECT_EQ(obs.ThisObj->transform().localPosition, obs.ThisData->Destination);
                flashed =
                    flashed || (look->enabled && look->color.r > 0.9f && look->color.g < 0.2f);
                dark = dark || !look->enabled;
            } else {
                shook = shook || std::abs(play->marker().Target->localPosition.x - marker.x) > 4;
            }
        }
        EXPECT_EQ(flashed && dark, missed);
        EXPECT_EQ(shook, !missed);
        ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 10));
        EXPECT_EQ(play->flow().overTok->End, cause);
        EXPECT_TRUE(play->flow().GameOverReplay->activeSelf());
        EXPECT_EQ(play->marker().Target->localPosition, marker);
        EXPECT_EQ(look->color, own);
        EXPECT_TRUE(look->enabled);
        t.Frames(40);
        play->stopPlay();
        t.Frames(120);
    }
}

TEST_F(PlayTest, LanesTakeTheirSlotsAndSlideBackWhenALevelHasFewer) {
    ASSERT_NE(play, nullptr);
    struct Case {
        int lanes;
        std::vector<int> slots;
        platform::Vector2 posCheck;
    };
    // Growing: each level adds lanes and re-slots the ones in use.
    for (const Case& c : {Case{3, {1, 2, 3}, {1, 4}}, Case{4, {1, 2, 3, 4}, {1, 5}},
                          Case{5, {0, 1, 2, 3, 4}, {0, 5}}}) {
        SCOPED_TRACE(c.lanes);
        placeLanes(c.lanes);
        EXPECT_EQ(slots(), c.slots);
        EXPECT_EQ(play->lanes().posCheck, c.posCheck);
        EXPECT_EQ(play->lanes().checkRdy, 0);
        for (LineController* l : play->lanes().currentLines)
            EXPECT_EQ(l->transform().localPosition,
                      play->lanes().LinePos[static_cast<std::size_t>(l->Line)]->localPosition);
    }
    std::vector<platform::Transform*> leaving{&play->lanes().currentLines[4]->transform(),
                                              &play->lanes().currentLines[3]->transform()};
    placeLanes(3);
    EXPECT_EQ(slots(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(play->lanes().posCheck, (platform::Vector2{0, 3}));  // the marker stays on lanes
    EXPECT_EQ(play->lanes().removeLine, leaving);
    for (platform::Transform* lane : leaving)
        EXPECT_EQ(lane->localPosition, play->lanes().PosLineStart->localPosition);
}

TEST_F(PlayTest, BeatsCloserThanTheLevelAllowsAreDropped) {
    ASSERT_NE(play, nullptr);
    struct Case {
        bool infini;
        int counted;
    };
    // Beats every 0.2 s against a 0.3-s limit; Infini only asks for 0.1 s.
    for (const Case& c : {Case{false, 5}, Case{true, 10}}) {
        PlayMenuAccess::spawns(*play).spawnRandom = c.infini;
        PlayMenuAccess::spawns(*play).maxFrequence = 0.3f;
        PlayMenuAccess::spawns(*play).currFrequence = 0.3f;  // as at the start of a song
        PlayMenuAccess::spawns(*play).nbrToSpawn = 0;
        for (int beat = 0; beat < 10; ++beat) {
            PlayMenuAccess::spawns(*play).currFrequence += 0.2f;
            PlayMenuAccess::newSpawn(*play);
        }
        EXPECT_EQ(play->spawns().nbrToSpawn, c.counted);
    }
}

TEST_F(PlayTest, InfiniNarrowsTheChainSpacingWhileBeatsWaitButNotBelowHalf) {
    ASSERT_NE(play, nullptr);
    standStill(3);
    PlayMenuAccess::spawns(*play).spawnRandom = true;
    PlayMenuAccess::spawns(*play).timeDest = 100;  // nothing reaches its target meanwhile
    PlayMenuAccess::spawns(*play).pourDistSameColor = 1;
    for (int frame = 0; frame < 60; ++frame) {
        PlayMenuAccess::spawns(*play).nbrToSpawn = 1;
        t.engine.RunFrame();
    }
    EXPECT_NEAR(play->spawns().pourDistSameColor, 1 - 0.012, 1e-4);
    PlayMenuAccess::spawns(*play).pourDistSameColor = 0.501f;
    for (int frame = 0; frame < 60; ++frame) {
        PlayMenuAccess::spawns(*play).nbrToSpawn = 1;
        t.engine.RunFrame();
    }
    EXPECT_FLOAT_EQ(play->spawns().pourDistSameColor, 0.5f);
}

TEST_F(PlayTest, TheTopLevelShortensTravelAndBeatIntervalSongAfterSong) {
    ASSERT_NE(play, nullptr);
    GameManger& game = *Manager::Game();
    struct Case {
        float maxFrequence;
        std::vector<float> times, intervals;
    };
    for (const Case& c : {Case{0.4f, {3.5f, 1, 1, 1}, {0.35f, 0.3f, 0.25f, 0.25f}},
                          Case{0.2f, {3.5f, 1, 1}, {0.25f, 0.25f, 0.25f}}}) {
        play->IsActive = true;
        PlayMenuAccess::flow(*play).customMusic = true;
        PlayMenuAccess::flow(*play).thisAudio.CustomPath = true;  // no song is requested
        PlayMenuAccess::flow(*play).currLvl = game.MaxLvl;
        PlayMenuAccess::flow(*play).waveLvlUp = 2;
        PlayMenuAccess::flow(*play).currWave = 2;
        PlayMenuAccess::spawns(*play).timeDest = 6;
        PlayMenuAccess::spawns(*play).maxFrequence = c.maxFrequence;
        for (std::size_t song = 0; song < c.times.size(); ++song) {
            PlayMenuAccess::nextMusic(*play);
            EXPECT_FLOAT_EQ(play->spawns().timeDest, c.times[song]);
            EXPECT_NEAR(play->spawns().maxFrequence, c.intervals[song], 1e-6);
            EXPECT_FLOAT_EQ(play->flow().thisAudio.WaitStart, c.times[song]);
        }
    }
}

TEST_F(PlayTest, ObstaclesStillRunningAtASongsEndLeaveWithoutPointsOrALoss) {
    ASSERT_NE(play, nullptr);
    standStill(3);
    for (int i = 0; i < 3; ++i) PlayMenuAccess::spawnObs(*play);
    PlayMenuAccess::flow(*play).customMusic = true;
    PlayMenuAccess::flow(*play).thisAudio.CustomPath = true;
    PlayMenuAccess::flow(*play).waveLvlUp = 5;
    PlayMenuAccess::nextMusic(*play);
    EXPECT_TRUE(play->spawns().allObj.empty());
    EXPECT_EQ(play->spawns().garbageObs.size(), 3u);
    for (const PlayMenu::infoObs& o : play->spawns().garbageObs)
        EXPECT_FALSE(o.ThisObj->activeSelf());
    EXPECT_TRUE(play->scoring().listScore.empty());
    t.Frames(60 * 3);
    EXPECT_FALSE(play->flow().gameOver);
}

TEST_F(PlayTest, ChainsHoldAtMostMaxSameColorOnOneLane) {
    ASSERT_NE(play, nullptr);
    standStill(5);
    struct Case {
        int maxSameColor;
        int longest;
    };
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.maxSameColor);
        PlayMenuAccess::spawns(*play).checkShortDist = true;
        PlayMenuAccess::spawns(*play).currNbrElem = c.maxSameColor;
        PlayMenuAccess::spawns(*play).pourDistSameColor =
            10;  // every spawn is close behind the last
        std::vector<std::pair<int, platform::Color>> runs;
        int run = 0, longest = 0;
        for (int i = 0; i < 12; ++i) {
            PlayMenuAccess::spawnObs(*play);
            const PlayMenu::infoObs& o = play->spawns().allObj.back();
            platform::Color color = o.ThisObj->GetComponent<platform::Image>()->color;
            bool same = !runs.empty() && runs.back().first == o.ThisData->Parent->Line &&
                        runs.back().second == color;
            run = same ? run + 1 : 1;
            longest = std::max(longest, run);
            runs.emplace_back(o.ThisData->Parent->Line, color);
        }
        EXPECT_EQ(longest, c.longest);
    }
}

TEST_F(PlayTest, FreshColoursComeInCyclesOverThePalette) {
    ASSERT_NE(play, nullptr);
    std::vector<platform::Color> palette{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    Manager::UI()->AllColor = palette;
    standStill(5);
    PlayMenuAccess::spawns(*play).checkShortDist = false;
    std::vector<platform::Color> seen;
    for (int i = 0; i < 13; ++i) {
        PlayMenuAccess::spawnObs(*play);
        seen.push_back(
            play->spawns().allObj.back().ThisObj->GetComponent<platform::Image>()->color);
    }
    auto asSet = [](auto first, auto last) {
        std::set<std::vector<float>> out;
        for (auto it = first; it != last; ++it) out.insert({it->r, it->g, it->b});
        return out;
    };
    EXPECT_EQ(asSet(seen.begin(), seen.begin() + 4).size(), 4u);
    for (std::size_t group = 4; group + 3 <= seen.size(); group += 3) {
        auto colours = asSet(seen.begin() + static_cast<long>(group),
                             seen.begin() + static_cast<long>(group) + 3);
        EXPECT_EQ(colours.size(), 3u);
        EXPECT_FALSE(colours.contains({seen[group - 1].r, seen[group - 1].g, seen[group - 1].b}));
    }
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
}

// The first fresh colour a play screen draws is never the palette's first, as if that had been
// the last one drawn; any of the others can be. Drawn afresh many times, so no seed hides it.
TEST_F(PlayTest, TheFirstFreshColourIsNeverThePalettesFirst) {
    ASSERT_NE(play, nullptr);
    const std::vector<platform::Color> palette{
        {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    Manager::UI()->AllColor = palette;
    standStill(5);
    PlayMenuAccess::spawns(*play).checkShortDist = false;
    const std::int32_t unplayed = play->spawns().lastIntColor;
    std::set<std::vector<float>> firsts;
    for (int game = 0; game < 40; ++game) {
        PlayMenuAccess::clearObstacles(*play);
        PlayMenuAccess::spawns(*play).saveColor.clear();
        PlayMenuAccess::spawns(*play).lastColor = nullptr;
        PlayMenuAccess::spawns(*play).lastIntColor = unplayed;
        PlayMenuAccess::spawnObs(*play);
        const platform::Color c =
            play->spawns().allObj.back().ThisObj->GetComponent<platform::Image>()->color;
        firsts.insert({c.r, c.g, c.b});
    }
    EXPECT_FALSE(firsts.contains({1, 0, 0}));
    EXPECT_EQ(firsts.size(), 3u);
}

TEST_F(PlayTest, SpawningFromThePoolAndTheFrameStepAllocateNothing) {
    ASSERT_NE(play, nullptr);
    standStill(1);  // one lane, so its holder has seen as many obstacles before
    PlayMenuAccess::spawns(*play).checkShortDist = true;
    PlayMenuAccess::spawns(*play).currNbrElem = 3;
    PlayMenuAccess::spawns(*play).pourDistSameColor = 1;
    for (int i = 0; i < 8; ++i) PlayMenuAccess::spawnObs(*play);
    PlayMenuAccess::flow(*play).gameOver = true;
    PlayMenuAccess::flow(*play).checkGameOver =
        true;  // keeps the end handling out; the spawn step still runs
    t.Frames(2);
    // Back to the pool, as at the end of a song.
    for (const PlayMenu::infoObs& o : play->spawns().allObj) {
        o.ThisObj->SetActive(false);
        o.ThisObj->transform().SetParent(play->lanes().parentObs->parent());
        PlayMenuAccess::spawns(*play).garbageObs.push_back(o);
    }
    PlayMenuAccess::spawns(*play).allObj.clear();
    testing::AllocationScope scope;
    for (int i = 0; i < 8; ++i) {
        PlayMenuAccess::spawns(*play).nbrToSpawn = 1;
        t.engine.RunFrame();
    }
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_EQ(play->spawns().allObj.size(), 8u);
}

TEST_F(PlayTest, OneLaneAndOneColourAreTakenWithoutHanging) {
    ASSERT_NE(play, nullptr);
    Manager::UI()->AllColor = {{0.5f, 0.5f, 0.5f, 1}};
    standStill(1);
    PlayMenuAccess::spawns(*play).checkShortDist = false;
    PlayMenuAccess::spawns(*play).lastLine = 4;  // left over from a level with five lanes
    for (int i = 0; i < 3; ++i) PlayMenuAccess::spawnObs(*play);
    ASSERT_EQ(play->spawns().allObj.size(), 3u);
    for (const PlayMenu::infoObs& o : play->spawns().allObj) {
        EXPECT_EQ(o.ThisData->Parent, play->lanes().currentLines[0]);
        EXPECT_EQ(o.ThisObj->GetComponent<platform::Image>()->color,
                  (platform::Color{0.5f, 0.5f, 0.5f, 1}));
    }
}

TEST_F(PlayTest, TheMarkerRefusesFallsBackQueuesAndDoublesWithShift) {
    ASSERT_NE(play, nullptr);
    standStill(3);  // slots 1 to 3
    PlayMenuAccess::marker(*play).canMove = true;
    PlayMenuAccess::marker(*play).autoValidate = false;
    auto standAt = [&](int slot) {
        PlayMenuAccess::marker(*play).posTarget = slot;
        play->marker().Target->localPosition =
            play->lanes().TargetPos[static_cast<std::size_t>(slot)]->localPosition;
        PlayMenuAccess::marker(*play).currMove = 0;
        PlayMenuAccess::marker(*play).isMoving = false;
    };
    auto settle = [&] { t.Frames(30); };

    // A step pressed while the marker slides is counted; a refusal at the edge forgets it.
    standAt(2);
    play->MoveTarget(true);
    play->MoveTarget(true);
    settle();
    ASSERT_EQ(play->marker().posTarget, 3);
    ASSERT_EQ(play->marker().currMove, 1);
    play->MoveTarget(true);
    EXPECT_EQ(play->marker().posTarget, 3);
    EXPECT_EQ(play->marker().currMove, 0);
    play->MoveTargetDouble(false);
    EXPECT_EQ(play->marker().posTarget, 1);
    settle();
    EXPECT_EQ(play->marker().Target->localPosition, play->lanes().TargetPos[1]->localPosition);

    standAt(2);
    play->MoveTargetDouble(false);  // 0 is outside: a step of one instead
    EXPECT_EQ(play->marker().posTarget, 1);
    settle();

    standAt(3);
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::LeftShift);
    t.Frames(1);
    play->MoveTargetDouble(false);  // a step of four
    EXPECT_EQ(play->marker().posTarget, 3);
    play->MoveTargetPoint(1);  // Shift does not touch direct moves
    EXPECT_EQ(play->marker().posTarget, 1);
    t.backend.ReleaseAt(t.engine.FrameCount() + 1, platform::Key::LeftShift);
    settle();

    standAt(1);
    play->MoveTarget(true);
    play->MoveTarget(true);  // dropped while the first step slides
    EXPECT_EQ(play->marker().posTarget, 2);
    play->MoveTargetPoint(1);  // queued behind the slide
    EXPECT_EQ(play->marker().getPoints, (std::vector<std::int32_t>{1}));
    settle();
    EXPECT_TRUE(play->marker().getPoints.empty());
    EXPECT_EQ(play->marker().posTarget, 1);

    standAt(2);
    play->MoveTargetPoint(5);  // clamped to the last lane
    EXPECT_EQ(play->marker().posTarget, 3);
    settle();
    play->MoveTargetPoint(3);  // its own slot: nothing
    EXPECT_FALSE(play->marker().check);
    EXPECT_EQ(play->marker().Target->localPosition, play->lanes().TargetPos[3]->localPosition);
}

// With autoplay the marker stands on the oldest obstacle's lane for more than 0.175 seconds,
// then steps aside: one slot toward the middle, and from the middle slot to slot 1.
TEST_F(PlayTest, AutoplayStepsAsideAfterAFifthOfASecondOnTheObstaclesLane) {
    ASSERT_NE(play, nullptr);
    standStill(5);
    PlayMenuAccess::marker(*play).canMove = true;
    PlayMenuAccess::marker(*play).autoValidate = true;
    const int beside[] = {1, 2, 1, 2, 3};
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(::testing::Message() << "slot " << slot);
        PlayMenuAccess::clearObstacles(*play);
        t.Frames(30);  // the last step's slide ends
        PlayMenuAccess::marker(*play).posTarget = slot;
        play->marker().Target->localPosition =
            play->lanes().TargetPos[static_cast<std::size_t>(slot)]->localPosition;
        PlayMenuAccess::marker(*play).waitTime = 0;
        PlayMenuAccess::spawnObs(*play);
        const PlayMenu::infoObs obs = play->spawns().allObj.back();
        auto lane =
            std::find_if(play->lanes().currentLines.begin(), play->lanes().currentLines.end(),
                         [slot](const LineController* l) { return l->Line == slot; });
        ASSERT_NE(lane, play->lanes().currentLines.end());
        (*lane)->SpawnThisObj(*obs.ThisData, 2);
        t.Frames(10);  // 0.167 s
        EXPECT_EQ(play->marker().posTarget, slot);
        t.Frames(1);  // 0.183 s
        EXPECT_EQ(play->marker().posTarget, beside[slot]);
    }
    EXPECT_FALSE(play->flow().gameOver);
}

// The play screen as a player meets it: opened through the menu manager with a play token.
struct GameTest : PlayTest {
    // Hits every obstacle by keys 1 to 5, as a player would: off its lane until it is hittable.
    void player() {
        if (play->spawns().allObj.empty() || !play->marker().canMove) return;
        const PlayMenu::infoObs& o = play->spawns().allObj.front();
        int lane = o.ThisData->Parent->Line;
        if (o.ThisData->CheckDetect && play->marker().posTarget != lane) {
            play->MoveTargetPoint(lane);
        } else if (!o.ThisData->CheckDetect && play->marker().posTarget == lane &&
                   !play->marker().isMoving) {
            play->MoveTargetPoint(lane == static_cast<int>(play->lanes().posCheck.x) ? lane + 1
                                                                                     : lane - 1);
        }
    }
};

TEST_F(GameTest, AutoplayClearsTheFirstLevelAndTheGameMovesUpLevelByLevel) {
    ASSERT_NE(play, nullptr);
    open(GameType::Standard);
    const int songs = Manager::Game()->GetLevel(0, GameType::Standard)->InfoLevel.WaveLvlUP;
    const PlayHud& hud = *play->flow().hud;
    // The display names the level and the song, and its bar follows the song.
    ASSERT_TRUE(runUntil([&] { return play->scoring().listCurrScore.size() >= 2; }, 60 * 60));
    EXPECT_EQ(hud.view().Level->text, "Level 1");
    EXPECT_FALSE(hud.view().Banner->gameObject().activeSelf());
    EXPECT_EQ(hud.view().Title->text, play->flow().getMusic.back());
    const float early = hud.view().Progress->value();
    t.Frames(120);
    EXPECT_GT(hud.view().Progress->value(), early);
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(hud.view().Progress->value(), 1.0f);
    ASSERT_TRUE(runUntil([&] { return t.log->Contains("lvl : 1"); }, 60 * 60 * 8));
    EXPECT_EQ(hud.view().Level->text, "Level 2");
    EXPECT_TRUE(hud.view().Banner->gameObject().activeSelf()) << "Level up";
    EXPECT_EQ(hud.view().Banner->text, "Level up");
    EXPECT_FALSE(play->flow().gameOver);
    EXPECT_FALSE(play->marker().autoValidate);  // switched off for good
    EXPECT_EQ(static_cast<int>(play->flow().getMusic.size()), songs);
    EXPECT_FALSE(play->scoring().listScore.empty());
    EXPECT_EQ(play->flow().currLvl, 1);
    EXPECT_EQ(
        static_cast<int>(play->lanes().currentLines.size()),
        std::clamp(Manager::Game()->GetLevel(1, GameType::Standard)->InfoLevel.NbrSpawner, 1, 5));
    // The player carries on into level 1 and its first song.
    ASSERT_TRUE(runUntil(
        [&] {
            player();
            return play->flow().getMusic.size() > static_cast<std::size_t>(songs) &&
                   play->scoring().listCurrScore.size() >= 3;
        },
        60 * 60 * 3));
    EXPECT_FALSE(play->flow().gameOver);
    EXPECT_TRUE(t.log->Errors().empty());
}

// Every level plays its own number of songs before the next, up to the top level: the song
// changes driven straight through Standard, counting the songs each level started.
TEST_F(GameTest, EachLevelPlaysItsOwnNumberOfSongs) {
    ASSERT_NE(play, nullptr);
    open(GameType::Standard);
    ASSERT_TRUE(runUntil([&] { return !play->flow().getMusic.empty(); }, 60 * 30));
    GameManger& game = *Manager::Game();
    ASSERT_GE(game.MaxLvl, 3);
    std::vector<int> songs(static_cast<std::size_t>(game.MaxLvl) + 1, 0);
    songs[0] = 1;
    for (int change = 0; change < 50 && play->flow().currLvl < game.MaxLvl; ++change) {
        const std::size_t before = play->flow().getMusic.size();
        PlayMenuAccess::nextMusic(*play);
        if (play->flow().getMusic.size() > before)
            ++songs[static_cast<std::size_t>(play->flow().currLvl)];
    }
    ASSERT_EQ(play->flow().currLvl, game.MaxLvl);
    for (int level = 0; level < game.MaxLvl; ++level)
        EXPECT_EQ(songs[static_cast<std::size_t>(level)],
                  game.GetLevel(level, GameType::Standard)->InfoLevel.WaveLvlUP)
            << "level " << level;
}

TEST_F(GameTest, AMissOffersOneContinueAndAFinishedAdReplaysTheSongWithoutItsPoints) {
    ASSERT_NE(play, nullptr);
    t.backend.ScriptedAds().SetOutcome(Outcome::Finish);
    auto token = open(GameType::Standard);
    // The first song is cleared by autoplay; the loss comes in the second.
    ASSERT_TRUE(runUntil(
        [&] {
            return play->flow().getMusic.size() == 2 && play->scoring().listCurrScore.size() >= 3;
        },
        60 * 60 * 4));
    const std::vector<std::int32_t> firstSong = play->scoring().listScore;
    ASSERT_FALSE(firstSong.empty());
    const std::string song = play->flow().thisAudio.ThisName;
    PlayMenuAccess::marker(*play).autoValidate = false;  // the player stops playing
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 20));
    ASSERT_NE(play->flow().GameOverReplay, nullptr);
    EXPECT_TRUE(play->flow().GameOverReplay->activeSelf());
    EXPECT_EQ(play->flow().nbrReplay, 1);
    EXPECT_TRUE(play->spawns().allObj.empty());

    t.Frames(40);  // the panel grows
    play->replayMusic();
    ASSERT_TRUE(runUntil([&] { return !play->flow().checkGameOver; }, 60 * 10));
    EXPECT_TRUE(play->scoring().listCurrScore.empty());  // the lost song's points are gone
    int firstTally = 0;
    for (std::int32_t points : firstSong) firstTally += 25 * points + 25;
    EXPECT_EQ(play->flow().hud->view().Score->text, "Score " + std::to_string(firstTally))
        << "from the display too";
    // The combo goes back to where the lost song began: it counts the hits that are kept.
    EXPECT_EQ(play->scoring().combo, static_cast<int>(firstSong.size()));
    EXPECT_EQ(play->scoring().bestCombo, static_cast<int>(firstSong.size()));
    EXPECT_EQ(play->flow().thisAudio.ThisName, song);
    EXPECT_EQ(Manager::Aud()->lastNameAud, song);
    t.Frames(30);
    EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());

    // The same song again, from its start: hits, then a second miss ends the game at once.
    ASSERT_TRUE(runUntil(
        [&] {
            player();
            return play->scoring().listCurrScore.size() >= 2;
        },
        60 * 30));
    std::vector<std::int32_t> expected = firstSong;
    expected.insert(expected.end(), play->scoring().listCurrScore.begin(),
                    play->scoring().listCurrScore.end());
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 20));
    EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());
    EXPECT_EQ(play->flow().overTok->AllScore, expected);
    EXPECT_EQ(play->flow().overTok->BestCombo, static_cast<int>(expected.size()))
        << "every hit kept was in a row, and no other";
    EXPECT_EQ(play->flow().overTok->AllError.size(), expected.size());
    EXPECT_EQ(play->flow().overTok->playToke, token);
    ASSERT_EQ(token->MusicName.size(), 2u);
    EXPECT_EQ(token->MusicName[1], song);
    EXPECT_EQ(token->CategorieName.size(), 2u);
    EXPECT_TRUE(play->flow().overTok->searchData);
    EXPECT_TRUE(play->lanes().currentLines.empty());
}

// Presses 30 ms late, hit after hit: the results show the mean as late, and their button
// moves the audio offset by it, which is the way to bring those presses onto the beat.
TEST_F(GameTest, LatePressesShowAsLateAndTheResultsApplyTheirMeanToTheOffset) {
    ASSERT_NE(play, nullptr);
    t.backend.Virtual().SetFrameTime(1.0f / 240);
    open(GameType::Standard);
    ASSERT_TRUE(runUntil([&] { return play->marker().canMove; }, 240 * 30));
    PlayMenuAccess::marker(*play).autoValidate = false;
    const auto late = [&] {
        if (play->spawns().allObj.empty() || !play->marker().canMove || play->marker().isMoving)
            return;
        const PlayMenu::infoObs& o = play->spawns().allObj.front();
        const int lane = o.ThisData->Parent->Line;
        const float past = (o.ThisData->Destination.y - o.ThisObj->transform().localPosition.y) /
                           o.ThisData->MoveSpeed;
        if (o.ThisData->CheckDetect && past >= 0.030f) {
            if (play->marker().posTarget == lane)
                play->UseButton();
            else
                play->MoveTargetPoint(lane);
        } else if (!o.ThisData->CheckDetect && play->marker().posTarget == lane) {
            play->MoveTargetPoint(lane == static_cast<int>(play->lanes().posCheck.x) ? lane + 1
                                                                                     : lane - 1);
        }
    };
    ASSERT_TRUE(runUntil(
        [&] {
            late();
            return play->scoring().listScore.size() + play->scoring().listCurrScore.size() >= 25;
        },
        240 * 120));
    for (float error : play->scoring().listCurrError) {
        EXPECT_GE(error, 29.9f);
        EXPECT_LT(error, 30 + 2 * 1000.0f / 240 + 0.1f) << "pressed within two frames";
    }
    // The player stops; the loss, then no continue.
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 240 * 20));
    t.Frames(200);
    play->stopPlay();
    auto* over = dynamic_cast<OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
    ASSERT_NE(over, nullptr);
    ASSERT_TRUE(runUntil([&] { return over->IsActive; }, 240 * 5));
    const OverMenu::ErrorStats stats = OverMenu::StatsOf(over->getErrors);
    EXPECT_GE(stats.mean, 30);
    EXPECT_LT(stats.mean, 39);
    ASSERT_NE(over->Timing, nullptr);
    EXPECT_NE(over->Timing->text.find(" ms late on average"), std::string::npos)
        << over->Timing->text;
    const std::int32_t offer = over->offsetOffer;
    EXPECT_EQ(offer, static_cast<std::int32_t>(std::lround(stats.mean)));
    ASSERT_NE(over->ApplyOffset, nullptr);
    EXPECT_EQ(over->ApplyOffset->gameObject().GetComponent<platform::Text>()->text,
              "Apply +" + std::to_string(offer) + " ms to the audio offset");
    t.Frames(240 * 2);  // the tally
    over->ApplyMeanOffset();
    EXPECT_EQ(SettingsKeys::ReadAudioOffset(t.store), offer);
    over->ApplyMeanOffset();  // once
    EXPECT_EQ(SettingsKeys::ReadAudioOffset(t.store), offer);
}

// A practice game runs game time at its speed; its end hands over at full speed, so the
// results and whatever follows them run in time.
TEST_F(GameTest, APracticeGameEndsAtFullSpeed) {
    ASSERT_NE(play, nullptr);
    auto token = std::make_shared<PlayModeToken>();
    token->ThisMode = GameType::Standard;
    token->CustomMusique = true;
    token->CategorieName = {"Piano"};
    token->MusicName = {"Daybreak"};
    token->Practice = 50;
    Manager::UI()->DisplayMenu(MenuType::Play, token);
    ASSERT_TRUE(runUntil([&] { return play->marker().canMove && !play->spawns().allObj.empty(); },
                         60 * 60));
    EXPECT_FLOAT_EQ(t.engine.TimeScale(), 0.5f);
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 30));
    ASSERT_EQ(Manager::UI()->OpenMenus().back()->ThisType(), MenuType::Over);
    ASSERT_TRUE(play->gameObject().activeSelf()) << "still open beneath the results";
    EXPECT_FLOAT_EQ(t.engine.TimeScale(), 1.0f);
}

// Each hit puts a tick on the hit-error bar where its error falls against the Good zone at the
// speed played (early left, late right, past the zone at its edge), the newest drawn fullest;
// the option hides the bar for the next game.
TEST_F(GameTest, TheHitErrorBarTicksEachHitAndTheOptionHidesIt) {
    ASSERT_NE(play, nullptr);
    PlayHud& hud = *play->flow().hud;
    ASSERT_NE(hud.view().ErrorBar, nullptr);
    hud.Reset();
    ASSERT_TRUE(hud.view().ErrorBar->activeSelf());
    const float half = hud.view().ErrorBar->transform().sizeDelta.x / 2;
    const float speed = 1000;  // units a second: the Good zone is 75 ms
    std::vector<platform::Transform*> ticks =
        hud.view().ErrorBar->transform().Find("Ticks")->children();
    struct Row {
        float ms, x;
    };
    const Row rows[] = {{0, 0}, {37.5f, half / 2}, {-75, -half}, {300, half}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        hud.ShowHitError(rows[i].ms, speed);
        EXPECT_TRUE(ticks[i]->gameObject().activeSelf());
        EXPECT_NEAR(ticks[i]->localPosition.x, rows[i].x, 0.01f) << rows[i].ms;
    }
    const auto alpha = [&](std::size_t i) {
        return ticks[i]->gameObject().GetComponent<platform::Image>()->color.a;
    };
    EXPECT_FLOAT_EQ(alpha(3), 1.0f);
    EXPECT_LT(alpha(0), alpha(2));
    EXPECT_FALSE(ticks[4]->gameObject().activeSelf());
    const float perfect = hud.view().ErrorBar->transform().Find("Perfect")->sizeDelta.x;
    EXPECT_NEAR(perfect, 2 * half / 3, 0.01f) << "25 of 75 units";

    SettingsKeys::WriteHitErrorBar(t.store, false);
    hud.Reset();
    EXPECT_FALSE(hud.view().ErrorBar->activeSelf());
    for (const platform::Transform* tick : ticks) EXPECT_FALSE(tick->gameObject().activeSelf());
}

// The quick restart key (R unless bound otherwise) restarts the song at once, in play as from
// the pause panel, and plays again from the results; the game left records nothing.
TEST_F(GameTest, QuickRestartRestartsAtOnceFromPlayAndFromTheResults) {
    ASSERT_NE(play, nullptr);
    auto token = open(GameType::Standard);
    ASSERT_TRUE(runUntil([&] { return play->scoring().listCurrScore.size() >= 3; }, 60 * 60));
    auto key = [&](platform::Key k) {
        t.backend.PressAt(t.engine.FrameCount() + 1, k);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, k);
        t.Frames(2);
    };
    key(platform::Key::R);
    EXPECT_TRUE(play->scoring().listCurrScore.empty());
    EXPECT_EQ(play->scoring().runningScore, 0);
    EXPECT_FALSE(play->marker().canMove) << "a new game, its lanes coming in";
    EXPECT_EQ(play->flow().GetLastTok, token);
    ASSERT_TRUE(runUntil([&] { return play->scoring().listCurrScore.size() >= 1; }, 60 * 60));
    EXPECT_FALSE(t.store.HasKey("Standard")) << "the game left kept no best";
    // Paused: R restarts as the panel's Restart does.
    play->PauseGame();
    ASSERT_TRUE(play->pauseLoss().paused);
    key(platform::Key::R);
    EXPECT_FALSE(play->pauseLoss().paused);
    EXPECT_TRUE(play->scoring().listCurrScore.empty());
    // From the results.
    ASSERT_TRUE(runUntil([&] { return play->marker().canMove; }, 60 * 60));
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 30));
    t.Frames(40);
    play->stopPlay();
    auto* over = dynamic_cast<OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
    ASSERT_TRUE(runUntil([&] { return over->IsActive; }, 60 * 5));
    key(platform::Key::R);
    ASSERT_FALSE(Manager::UI()->OpenMenus().empty());
    EXPECT_EQ(Manager::UI()->OpenMenus().back()->ThisType(), MenuType::Play);

    // Bound to another key in Options, the restart leaves R alone.
    platform::KeyBindings keys = t.engine.input().Bindings();
    ASSERT_EQ(keys.Bind(platform::Action::QuickRestart, platform::Key::T),
              platform::KeyBindings::Bound::Bound);
    t.engine.input().SetBindings(keys);
    PlayMenuAccess::marker(*play).autoValidate = true;
    ASSERT_TRUE(runUntil([&] { return play->scoring().listCurrScore.size() >= 2; }, 60 * 60));
    key(platform::Key::R);
    EXPECT_GE(play->scoring().listCurrScore.size(), 2u) << "R is no restart now";
    key(platform::Key::T);
    EXPECT_TRUE(play->scoring().listCurrScore.empty());
    EXPECT_FALSE(play->marker().canMove);
    // And from the results.
    ASSERT_TRUE(runUntil([&] { return play->marker().canMove; }, 60 * 60));
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 30));
    t.Frames(40);
    play->stopPlay();
    ASSERT_TRUE(runUntil([&] { return over->IsActive; }, 60 * 5));
    key(platform::Key::R);
    EXPECT_TRUE(over->IsActive);
    key(platform::Key::T);
    EXPECT_EQ(Manager::UI()->OpenMenus().back()->ThisType(), MenuType::Play);
}

// The continue panel is worked by keys as any other: the first key shows the focus, Tab and
// the arrows move it, Return presses, Esc declines.
struct ContinueKeysTest : GameTest, ::testing::WithParamInterface<bool> {};

TEST_P(ContinueKeysTest, TheContinuePanelWorksByKeys) {
    const bool byEsc = GetParam();
    ASSERT_NE(play, nullptr);
    t.backend.ScriptedAds().SetOutcome(Outcome::Finish);
    open(GameType::Standard);
    ASSERT_TRUE(runUntil([&] { return play->marker().canMove && !play->spawns().allObj.empty(); },
                         60 * 60));
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 20));
    t.Frames(40);  // the panel grows
    ASSERT_TRUE(play->flow().continueOffered);
    EXPECT_TRUE(play->TakesMenuKeys());
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Tab);
    t.Frames(2);
    const platform::Button* focused = Manager::UI()->FocusedButton();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->operation(), "replayMusic") << "the panel's first button";
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Down);
    t.Frames(2);
    ASSERT_NE(Manager::UI()->FocusedButton(), nullptr);
    EXPECT_EQ(Manager::UI()->FocusedButton()->operation(), "stopPlay");
    if (byEsc) {
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
        t.Frames(2);
        ASSERT_FALSE(Manager::UI()->OpenMenus().empty());
        EXPECT_EQ(Manager::UI()->OpenMenus().back()->ThisType(), MenuType::Over);
        EXPECT_FALSE(play->flow().continueOffered);
    } else {
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Up);
        t.backend.PressAt(t.engine.FrameCount() + 3, platform::Key::Return);
        t.Frames(4);
        ASSERT_TRUE(runUntil([&] { return !play->flow().checkGameOver; }, 60 * 10));
        EXPECT_FALSE(play->flow().gameOver) << "continued";
        EXPECT_FALSE(play->TakesMenuKeys()) << "play keeps its keys again";
    }
}

INSTANTIATE_TEST_SUITE_P(EscOrReturn, ContinueKeysTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Esc" : "Return"; });

TEST_F(GameTest, ABeatPendingAtTheLossSpawnsNothingThatCouldEndTheContinue) {
    ASSERT_NE(play, nullptr);
    t.backend.ScriptedAds().SetOutcome(Outcome::Finish);
    open(GameType::Standard);
    // The action pressed too early, in a frame whose beat has been accepted but not yet spawned.
    ASSERT_TRUE(runUntil(
        [&] {
            return play->marker().canMove && play->spawns().nbrToSpawn > 0 &&
                   !play->spawns().allObj.empty() &&
                   !play->spawns().allObj.front().ThisData->CheckDetect;
        },
        60 * 60));
    PlayMenuAccess::marker(*play).autoValidate = false;
    play->UseButton();
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 40));
    ASSERT_TRUE(play->flow().GameOverReplay->activeSelf());

    // The panel waits while the player thinks it over: nothing runs down the lanes meanwhile.
    t.Frames(60 * 8);
    EXPECT_TRUE(play->spawns().allObj.empty());
    play->replayMusic();
    ASSERT_TRUE(runUntil([&] { return !play->flow().checkGameOver; }, 60 * 10));
    t.Frames(30);
    EXPECT_FALSE(play->flow().gameOver) << "the continued game ended at once";
}

TEST_F(GameTest, ALossInThePauseAfterASongStartsNoOtherSong) {
    ASSERT_NE(play, nullptr);
    auto& songs = Manager::Aud()->AllMusics.at(AudioType::MBG).MusicRunning;
    for (bool continued : {false, true}) {
        SCOPED_TRACE(continued);
        t.backend.ScriptedAds().SetOutcome(Outcome::Finish);
        t.backend.ScriptedAds().SetVideoLength(100);
        open(GameType::Standard);
        ASSERT_TRUE(
            runUntil([&] { return play->flow().getMusic.size() == 1 && !songs.empty(); }, 60 * 60));
        const std::string first = play->flow().thisAudio.ThisName;
        ASSERT_TRUE(runUntil([&] { return songs.empty(); }, 60 * 60 * 4));
        Manager::Game()->gameOver();  // a miss before the next song is asked for
        ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 5));
        if (continued) play->replayMusic();  // quicker than the pause
        t.Frames(60 * 3);
        EXPECT_EQ(play->flow().getMusic.size(), 1u);
        EXPECT_EQ(play->flow().thisAudio.ThisName, first);
        EXPECT_EQ(songs.size(), continued ? 1u : 0u);
        if (!continued) {
            EXPECT_TRUE(play->spawns().allObj.empty());
        }
    }
}

TEST_F(GameTest, AnAdThatDoesNotRewardEndsTheGame) {
    ASSERT_NE(play, nullptr);
    for (Outcome outcome : {Outcome::Skip, Outcome::Fail, Outcome::Offline, Outcome::NotReady}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        t.backend.ScriptedAds().SetOutcome(outcome);
        open(GameType::Standard);
        ASSERT_TRUE(runUntil([&] { return play->marker().canMove; }, 60 * 2));
        PlayMenuAccess::marker(*play).autoValidate = false;
        ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 60));
        ASSERT_TRUE(play->flow().GameOverReplay->activeSelf());
        t.Frames(40);
        play->flow().overTok->AllScore = {99};  // stale: the result is written again
        play->replayMusic();
        t.Frames(60 * 5);
        EXPECT_TRUE(play->flow().checkGameOver);
        EXPECT_TRUE(play->flow().overTok->AllScore.empty());
        EXPECT_TRUE(play->lanes().currentLines.empty());
        EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());
        Manager::UI()->CloseMenu(MenuType::Over);
        Manager::UI()->CloseMenu(MenuType::Play);
    }
}

TEST_F(GameTest, InfiniOffersNoContinueAndEveryHitSounds) {
    ASSERT_NE(play, nullptr);
    open(GameType::Infini);
    AllInfo& sounds = Manager::Aud()->AllMusics.at(AudioType::Sound);
    int hits = 0, sounded = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            std::size_t before = play->scoring().listCurrScore.size();
            std::size_t playing = sounds.MusicRunning.size();
            player();
            t.engine.RunFrame();
            if (play->scoring().listCurrScore.size() > before) {
                ++hits;
                if (sounds.MusicRunning.size() > playing) ++sounded;
            }
            return hits >= 4;
        },
        60 * 60));
    EXPECT_EQ(sounded, hits);
    EXPECT_TRUE(play->spawns().spawnRandom);
    EXPECT_TRUE(play->flow().thisAudio.LoopAudio);
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 60 * 30));
    EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());
    EXPECT_EQ(play->flow().nbrReplay, 0);
    EXPECT_EQ(play->flow().overTok->AllScore.size(), static_cast<std::size_t>(hits));
}

// Hit sounds are an option: Endless only until the player chooses, then every mode or none.
// The four sounds play at one loudness.
TEST_F(GameTest, HitSoundsFollowTheOptionAndSoundAlike) {
    ASSERT_NE(play, nullptr);
    struct Row {
        std::optional<std::int32_t> stored;
        GameType mode;
        bool sounds;
    };
    const Row rows[] = {
        {std::nullopt, GameType::Standard, false},
        {std::nullopt, GameType::Infini, true},
        {SettingsKeys::HitSoundsAlways, GameType::Standard, true},
        {SettingsKeys::HitSoundsAlways, GameType::GodMode, true},
        {SettingsKeys::HitSoundsNever, GameType::Infini, false},
        {7, GameType::Infini, true},  // not a choice: the default
        {7, GameType::GodMode, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << GameTypeName(row.mode) << " " << row.stored.value_or(-9));
        if (row.stored)
            t.store.SetInt(SettingsKeys::HitSounds, *row.stored);
        else
            ASSERT_FALSE(t.store.HasKey(SettingsKeys::HitSounds)) << "unset rows come first";
        PlayMenuAccess::flow(*play).hitSounds = !row.sounds;
        open(row.mode);
        ASSERT_TRUE(runUntil([&] { return play->marker().canMove; }, 60 * 5));
        EXPECT_EQ(play->flow().hitSounds, row.sounds);
        Manager::Game()->gameOver();
        play->stopPlay();
        t.Frames(120);
    }
    ASSERT_EQ(play->flow().RandomClip.size(), 4u);
    ASSERT_EQ(play->flow().RandomClipGain.size(), 4u);
    std::vector<double> loudness;
    for (std::size_t i = 0; i < 4; ++i) {
        double sum = 0;
        for (std::int16_t v : play->flow().RandomClip[i]->samples()) sum += double(v) * v;
        loudness.push_back(play->flow().RandomClipGain[i] *
                           std::sqrt(sum / double(play->flow().RandomClip[i]->samples().size())));
        EXPECT_LE(play->flow().RandomClipGain[i], 1.0f);
    }
    const auto [low, high] = std::minmax_element(loudness.begin(), loudness.end());
    EXPECT_LT(20 * std::log10(*high / *low), 0.1) << "dB between the loudest and the quietest";
}

TEST_F(GameTest, AChosenSongGameEndsWithItsSong) {
    ASSERT_NE(play, nullptr);
    auto token = std::make_shared<PlayModeToken>();
    token->ThisMode = GameType::Standard;
    token->CustomMusique = true;
    token->Level = 0;
    token->CategorieName = {"Piano"};
    token->MusicName = {"Daybreak"};
    Manager::UI()->DisplayMenu(MenuType::Play, token);
    ASSERT_TRUE(runUntil(
        [&] {
            player();
            return play->flow().checkGameOver;
        },
        60 * 60 * 5));
    EXPECT_EQ(play->flow().nbrReplay, 0);
    EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());
    EXPECT_FALSE(play->flow().overTok->AllScore.empty());
    EXPECT_EQ(token->MusicName, (std::vector<std::string>{"Daybreak"}));
    EXPECT_EQ(play->flow().getMusic.size(), 1u);
}

// A chosen song played through, paused or not: the frames it took and the hits it gave.
struct PausedSong {
    std::uint64_t frames = 0;
    std::size_t hits = 0;
    GameEnd end = GameEnd::Quit;
};

struct PauseTest : GameTest {
    std::shared_ptr<PlayModeToken> chosen() {
        auto token = std::make_shared<PlayModeToken>();
        token->ThisMode = GameType::Standard;
        token->CustomMusique = true;
        token->Level = 0;
        token->CategorieName = {"Piano"};
        token->MusicName = {"Daybreak"};
        return token;
    }

    // Plays the chosen song to its end; pauseAt > 0: pauses by Esc after that many hits, holds
    // for a while, then resumes.
    PausedSong playThrough(std::size_t pauseAt, int holdFrames) {
        PausedSong out;
        // The catalogue never plays the same song twice in a row; this one must play each time.
        Manager::Aud()->lastNameAud.clear();
        // Again from the results, as a player would.
        auto* over = dynamic_cast<OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
        if (over != nullptr && over->IsActive)
            over->Replay();
        else
            Manager::UI()->DisplayMenu(MenuType::Play, chosen());
        const std::uint64_t start = t.engine.FrameCount();
        // The last game's end stands until the lanes are in.
        runUntil([&] { return !play->flow().checkGameOver; }, 60 * 5);
        bool pausedOnce = false;
        runUntil(
            [&] {
                if (!pausedOnce && pauseAt > 0 && play->scoring().listCurrScore.size() >= pauseAt &&
                    !play->spawns().allObj.empty()) {
                    pausedOnce = true;
                    holdAndResume(holdFrames);
                }
                player();
                return play->flow().checkGameOver;
            },
            60 * 60 * 5);
        out.frames = t.engine.FrameCount() - start;
        out.hits = play->flow().overTok->AllScore.size();
        out.end = play->flow().overTok->End;
        // The results come in.
        t.Frames(180);
        return out;
    }

    void holdAndResume(int holdFrames) {
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
        t.Frames(2);
        ASSERT_TRUE(play->pauseLoss().paused);
        ASSERT_FALSE(play->spawns().allObj.empty());
        const platform::Vector3 at =
            play->spawns().allObj.front().ThisObj->transform().localPosition;
        const std::size_t spawned = play->spawns().allObj.size();
        const float heard = play->flow().songSource->time();
        EXPECT_TRUE(play->pauseLoss().PausePanel->activeSelf());
        EXPECT_TRUE(t.backend.Audio().IsPaused());
        t.Frames(holdFrames);
        play->ResumeGame();
        for (const char* count : {"3", "2", "1"}) {
            t.Frames(30);
            EXPECT_EQ(play->pauseLoss().PauseCount->text, count);
            t.Frames(29);
            EXPECT_TRUE(play->pauseLoss().paused) << "the count runs first";
            if (*count != '1') t.Frames(1);
        }
        // Nothing moved, spawned or played meanwhile.
        EXPECT_EQ(play->spawns().allObj.front().ThisObj->transform().localPosition, at);
        EXPECT_EQ(play->spawns().allObj.size(), spawned);
        EXPECT_EQ(play->flow().songSource->time(), heard);
        t.Frames(1);
        EXPECT_FALSE(play->pauseLoss().paused);
        EXPECT_FALSE(play->pauseLoss().PausePanel->activeSelf());
        EXPECT_FALSE(t.backend.Audio().IsPaused());
    }
};

// Pausing holds the obstacles, the beats and the song together: the song ends that much
// later with every beat hit, as if the pause had not been.
TEST_F(PauseTest, APauseHoldsEverythingAndTheSongGoesOnInStep) {
    ASSERT_NE(play, nullptr);
    const PausedSong straight = playThrough(0, 0);
    ASSERT_EQ(straight.end, GameEnd::SongCleared);
    ASSERT_GT(straight.hits, 8u);
    constexpr int kHold = 100;
    const PausedSong paused = playThrough(4, kHold);
    EXPECT_EQ(paused.end, GameEnd::SongCleared);
    EXPECT_EQ(paused.hits, straight.hits);
    const auto held = static_cast<double>(1 + kHold + 3 * 60);
    EXPECT_NEAR(static_cast<double>(paused.frames), static_cast<double>(straight.frames) + held, 2);
    EXPECT_TRUE(t.log->Errors().empty());
}

// The window losing focus pauses; its coming back shows the panel and does not resume.
TEST_F(PauseTest, LosingFocusPausesAndFocusBackKeepsThePanel) {
    ASSERT_NE(play, nullptr);
    Manager::UI()->DisplayMenu(MenuType::Play, chosen());
    ASSERT_TRUE(runUntil([&] { return play->marker().canMove && !play->spawns().allObj.empty(); },
                         60 * 20));
    t.backend.SetFocus(false);
    t.Frames(1);
    EXPECT_TRUE(play->pauseLoss().paused);
    t.backend.SetFocus(true);
    t.Frames(60);
    EXPECT_TRUE(play->pauseLoss().paused);
    EXPECT_TRUE(play->pauseLoss().PausePanel->activeSelf());
    // Esc resumes, through the count.
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
    t.Frames(2);
    EXPECT_GT(play->pauseLoss().countdownFrames, 0);
    t.Frames(3 * 60);
    EXPECT_FALSE(play->pauseLoss().paused) << play->pauseLoss().countdownFrames;
}

// Restart plays the same mode and level as a new game and Quit goes home; neither records
// the game left, offers a continue or shows the results.
TEST_F(PauseTest, RestartAndQuitLeaveTheGameWithoutARecord) {
    ASSERT_NE(play, nullptr);
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "restart");
        open(GameType::Standard);
        ASSERT_TRUE(runUntil([&] { return play->scoring().listCurrScore.size() >= 3; }, 60 * 60));
        const std::int32_t level = play->flow().currLvl;
        play->PauseGame();
        ASSERT_TRUE(play->pauseLoss().paused);
        if (quit)
            play->QuitGame();
        else
            play->RestartGame();
        t.Frames(2);
        EXPECT_FALSE(play->pauseLoss().paused);
        EXPECT_FALSE(t.backend.Audio().IsPaused());
        EXPECT_EQ(play->pauseLoss().endCause, GameEnd::Quit);
        bool over = false;
        for (int i = 0; i < 60 * 20; ++i) {
            t.engine.RunFrame();
            const auto& open = Manager::UI()->OpenMenus();
            over = over || (!open.empty() && open.back()->ThisType() == MenuType::Over);
        }
        EXPECT_FALSE(over);
        EXPECT_FALSE(play->flow().GameOverReplay->activeSelf());
        EXPECT_EQ(SettingsKeys::ReadBestTotal(t.store, GameType::Standard), 0);
        const auto& open = Manager::UI()->OpenMenus();
        ASSERT_FALSE(open.empty());
        if (quit) {
            EXPECT_EQ(open.back()->ThisType(), MenuType::Home);
            EXPECT_TRUE(play->lanes().currentLines.empty());
        } else {
            EXPECT_EQ(open.back()->ThisType(), MenuType::Play);
            EXPECT_EQ(play->flow().currLvl, level);
            EXPECT_FALSE(play->flow().gameOver) << "the old song's end leaves the new game alone";
            EXPECT_FALSE(play->scoring().listCurrScore.empty()) << "the new game plays";
            play->PauseGame();
            play->QuitGame();
            t.Frames(120);
        }
    }
    EXPECT_TRUE(t.log->Errors().empty());
}

// The lanes a game leaves go back to the pool as the screen closes: games in a row reuse them,
// and none is left standing behind the home screen.
TEST_F(PauseTest, ALeftGameHandsItsLanesBackToThePool) {
    ASSERT_NE(play, nullptr);
    const GameManger& game = *Manager::Game();
    auto made = [&] {
        std::int32_t n = 0;
        for (const auto& entry : game.lineMade) n += entry.second;
        return n;
    };
    std::optional<std::int32_t> afterFirst;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        open(GameType::Standard);
        ASSERT_TRUE(runUntil([&] { return play->scoring().listCurrScore.size() >= 2; }, 60 * 60));
        const std::vector<LineController*> lanes = play->lanes().currentLines;
        ASSERT_FALSE(lanes.empty());
        play->PauseGame();
        play->QuitGame();
        ASSERT_TRUE(runUntil([&] { return !play->gameObject().activeSelf(); }, 60 * 10));
        for (const LineController* lane : lanes) EXPECT_FALSE(lane->gameObject().activeSelf());
        if (!afterFirst)
            afterFirst = made();
        else
            EXPECT_EQ(made(), *afterFirst) << "lanes made again";
    }
}

struct FirstGameTest : PlayTest {
    FirstGameTest() : PlayTest(false) {}
};

TEST_F(FirstGameTest, TheFirstStandardGamePlaysTheTutorialAndMarksItSeen) {
    ASSERT_NE(play, nullptr);
    open(GameType::Standard);
    ASSERT_TRUE(runUntil([&] { return play->flow().currLI != nullptr; }, 120));
    EXPECT_EQ(play->flow().currLvl, -1);
    EXPECT_EQ(play->flow().currLI->LvlScript, -1);
    ASSERT_TRUE(runUntil([&] { return play->flow().currLvl == 0; }, 60 * 60 * 4));
    EXPECT_EQ(t.store.GetString("tuto"), "Ok");
}

TEST_F(GameTest, KeysAndLaneColumnsMoveTheMarkerAndAnIdleActionEndsTheGame) {
    ASSERT_NE(play, nullptr);
    open(GameType::Standard);
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(
        runUntil([&] { return play->marker().canMove && play->lanes().checkRdy == 0; }, 60 * 3));
    ASSERT_EQ(play->lanes().posCheck, (platform::Vector2{1, 4}));  // level 0: three lanes
    EXPECT_EQ(play->marker().posTarget, 2);                        // where the marker is drawn
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Right);
    t.Frames(20);
    EXPECT_EQ(play->marker().posTarget, 3);
    EXPECT_EQ(play->marker().Target->localPosition, play->lanes().TargetPos[3]->localPosition);
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Num1);  // slot 0: clamped to 1
    t.Frames(20);
    EXPECT_EQ(play->marker().posTarget, 1);
    t.backend.PressPointerAt(t.engine.FrameCount() + 1, {0, 300});  // the middle column
    t.Frames(20);
    EXPECT_EQ(play->marker().posTarget, 2);

    ASSERT_TRUE(runUntil([&] { return !play->spawns().allObj.empty(); }, 60 * 10));
    // A press on an obstacle goes through it to its lane's column.
    const int lane = play->spawns().allObj.front().ThisData->Parent->Line;
    t.backend.PressAt(t.engine.FrameCount() + 1,
                      lane == 1 ? platform::Key::Num4 : platform::Key::Num2);
    t.Frames(20);
    ASSERT_NE(play->marker().posTarget, lane);
    const platform::Vector3 at = play->spawns().allObj.front().ThisObj->transform().position();
    t.backend.PressPointerAt(t.engine.FrameCount() + 1, {at.x, at.y});
    t.Frames(20);
    EXPECT_EQ(play->marker().posTarget, lane);

    ASSERT_FALSE(play->spawns().allObj.front().ThisData->CheckDetect);
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Space);
    t.Frames(2);
    EXPECT_TRUE(play->flow().gameOver);
    EXPECT_FALSE(play->scoring().checkPerfect);
    EXPECT_TRUE(runUntil([&] { return play->flow().checkGameOver; }, 40));
}

// The player's own keys play: the bound ones act, the defaults they replaced do not, the
// template's other keys still move unless bound elsewhere, and Esc pauses whatever pause is.
TEST_F(GameTest, TheBoundKeysPlayAndEscStillPauses) {
    ASSERT_NE(play, nullptr);
    using platform::Action;
    using platform::Key;
    platform::KeyBindings keys;
    keys.Bind(Action::MoveRight, Key::L);
    keys.Bind(Action::Hit, Key::J);
    keys.Bind(Action::Pause, Key::K);
    t.engine.input().SetBindings(keys);
    open(GameType::Standard);
    PlayMenuAccess::marker(*play).autoValidate = false;
    ASSERT_TRUE(
        runUntil([&] { return play->marker().canMove && play->lanes().checkRdy == 0; }, 60 * 3));
    ASSERT_EQ(play->marker().posTarget, 2);
    auto tap = [this](Key key, int frames) {
        t.backend.PressAt(t.engine.FrameCount() + 1, key);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, key);
        t.Frames(frames);
    };
    tap(Key::Right, 20);
    EXPECT_EQ(play->marker().posTarget, 2) << "Right is no longer bound";
    tap(Key::L, 20);
    EXPECT_EQ(play->marker().posTarget, 3);
    tap(Key::A, 20);
    EXPECT_EQ(play->marker().posTarget, 2) << "A still moves left";
    tap(Key::Left, 20);
    EXPECT_EQ(play->marker().posTarget, 1);

    tap(Key::P, 2);
    EXPECT_FALSE(play->pauseLoss().paused);
    tap(Key::K, 2);
    EXPECT_TRUE(play->pauseLoss().paused);
    tap(Key::K, 2);  // resumes through the count
    t.Frames(3 * 60 + 2);
    ASSERT_FALSE(play->pauseLoss().paused);
    tap(Key::Escape, 2);
    EXPECT_TRUE(play->pauseLoss().paused);
    tap(Key::Escape, 2);
    t.Frames(3 * 60 + 2);
    ASSERT_FALSE(play->pauseLoss().paused);

    if (!play->spawns().allObj.empty()) {
        ASSERT_FALSE(play->spawns().allObj.front().ThisData->CheckDetect);
    }
    tap(Key::Space, 2);
    EXPECT_FALSE(play->flow().gameOver) << "Space is no longer the action";
    tap(Key::J, 2);
    EXPECT_TRUE(play->flow().gameOver) << "the action with nothing to hit";
}

TEST_F(GameTest, ALevelNeverFoundFallsBackOnTheModesLowestLevel) {
    ASSERT_NE(play, nullptr);
    auto token = std::make_shared<PlayModeToken>();
    token->ThisMode = GameType::GodMode;
    token->CustomMusique = true;
    token->Level = 99;
    token->CategorieName = {"Piano"};
    token->MusicName = {"Daybreak"};
    Manager::UI()->DisplayMenu(MenuType::Play, token);
    ASSERT_TRUE(runUntil([&] { return play->flow().currLI != nullptr; }, 120));
    EXPECT_TRUE(t.log->Contains("No level 99"));
    EXPECT_EQ(play->flow().currLI->ThisType, GameType::GodMode);
    EXPECT_EQ(play->flow().currLI->LvlScript, 0);
    EXPECT_FALSE(play->lanes().currentLines.empty());
}

}  // namespace
}  // namespace lanefall
