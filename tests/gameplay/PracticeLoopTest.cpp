#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/GameComponents.hpp"
#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PlayMenu.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "menus/OverMenu.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/draw/UiElements.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/PlayMenuAccess.hpp"
#include "support/TestEngine.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Vector2;

// A practice game on one song with a section looping in it, played headless.
struct LoopTest : ::testing::Test {
    LoopTest() {
        RegisterGameComponents(t.engine.templates().Components());
        t.store.SetString("tuto", "Ok");
        t.engine.LoadScene(t.engine.assets().Load("scene"), "scene.json");
        t.Frames(1, 1.0f / 60);
        play = dynamic_cast<PlayMenu*>(Manager::UI()->GetMenu(MenuType::Play));
    }

    void open(std::int32_t practice) {
        auto token = std::make_shared<PlayModeToken>();
        token->ThisMode = GameType::Standard;
        token->CustomMusique = true;
        token->CategorieName = {"Piano"};
        token->MusicName = {"Daybreak"};
        token->Practice = practice;
        Manager::UI()->DisplayMenu(MenuType::Play, token);
        PlayMenuAccess::marker(*play).autoValidate = true;
    }

    bool runUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    // One frame, noting where the playing song jumped to, and at which song time each
    // obstacle set off and each hit came.
    void frame() {
        const float before = songTime();
        const std::size_t hits =
            play->scoring().listCurrScore.size() + play->scoring().listScore.size();
        t.engine.RunFrame();
        if (play->flow().songSource != nullptr && play->flow().songSource->isPlaying() &&
            std::abs(songTime() - before) > 0.5f)
            jumps.push_back(songTime());
        if (play->scoring().listCurrScore.size() + play->scoring().listScore.size() > hits)
            hitTimes.push_back(songTime());
        std::set<const ObsData*> now;
        for (const PlayMenu::infoObs& obs : play->spawns().allObj) {
            now.insert(obs.ThisData);
            if (!inFlight.contains(obs.ThisData)) spawnTimes.push_back(songTime());
        }
        inFlight = std::move(now);
    }
    void key(Key k) {
        t.backend.PressAt(t.engine.FrameCount() + 1, k);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, k);
        frame();
        frame();
    }
    float songTime() const {
        return play->flow().songSource != nullptr ? play->flow().songSource->time() : 0.0f;
    }
    bool songAt(float seconds) {
        return play->flow().songSource != nullptr && songTime() >= seconds;
    }
    PracticeLoop& loop() const { return *play->flow().sectionLoop; }

    testing::TestEngine t;
    PlayMenu* play = nullptr;
    std::vector<float> jumps;     // song times just after each jump
    std::vector<float> hitTimes;  // song times of the hits
    std::vector<float> spawnTimes;
    std::set<const ObsData*> inFlight;
};

// [ and ] mark a section where the song is; from then on the song and its beats go back to a
// little before the start at each end of it, the same obstacles come again, only the section's
// own, and misses are counted without ending the game. Backspace lets the song play to its end,
// where the results keep no record.
TEST_F(LoopTest, KeysMarkASectionThatRepeatsWithItsOwnObstaclesUntilCleared) {
    ASSERT_NE(play, nullptr);
    ASSERT_NE(play->flow().sectionLoop, nullptr);
    open(75);
    ASSERT_TRUE(runUntil([&] { return songAt(14); }, 60 * 60));
    ASSERT_TRUE(loop().Offered());
    key(Key::LeftBracket);
    ASSERT_TRUE(runUntil([&] { return songAt(22); }, 60 * 30));
    key(Key::RightBracket);
    ASSERT_TRUE(loop().Looping());
    const double start = *loop().SectionStart(), end = *loop().SectionEnd();
    EXPECT_NEAR(start, 14, 0.1);
    EXPECT_NEAR(end, 22, 0.1);
    // Gone back at once, early enough for the first obstacle to come in from the top.
    ASSERT_EQ(jumps.size(), 1u);
    const double back = start - play->spawns().timeDest - loop().view().leadIn;
    EXPECT_NEAR(jumps[0], back, 0.05);
    EXPECT_TRUE(play->spawns().allObj.empty()) << "what was in flight went";

    // Three whole passes by autoplay: each sets off the same obstacles at the same moments of
    // the song, and hits only the section's.
    const std::size_t hitsBefore = hitTimes.size(), spawnsBefore = spawnTimes.size();
    ASSERT_TRUE(runUntil([&] { return loop().Repeats() >= 3; }, 60 * 120));
    ASSERT_EQ(jumps.size(), 4u);
    for (float at : jumps) EXPECT_NEAR(at, back, 0.05);
    for (std::size_t i = hitsBefore; i < hitTimes.size(); ++i) {
        EXPECT_GE(hitTimes[i], start - 0.3) << i;
        EXPECT_LE(hitTimes[i], end + 0.05) << i;
    }
    std::vector<std::vector<float>> passes(3);
    std::size_t pass = 0;
    float last = 0;
    for (std::size_t i = spawnsBefore; i < spawnTimes.size(); ++i) {
        if (spawnTimes[i] < last) ++pass;
        last = spawnTimes[i];
        ASSERT_LT(pass, passes.size());
        passes[pass].push_back(spawnTimes[i]);
    }
    ASSERT_GE(passes[0].size(), 4u);
    EXPECT_GE(passes[0].front(), back + loop().view().leadIn - 0.05)
        << "the lead-in has no obstacle";
    for (std::size_t p = 1; p < passes.size(); ++p) {
        ASSERT_EQ(passes[p].size(), passes[0].size()) << "pass " << p;
        for (std::size_t i = 0; i < passes[0].size(); ++i)
            EXPECT_NEAR(passes[p][i], passes[0][i], 0.02) << "pass " << p << ", obstacle " << i;
    }

    // Unplayed, a pass counts its misses and the loop goes on.
    PlayMenuAccess::marker(*play).autoValidate = false;
    const std::int32_t repeats = loop().Repeats();
    ASSERT_TRUE(runUntil([&] { return loop().Repeats() > repeats; }, 60 * 40));
    EXPECT_GE(play->scoring().practiceMisses, static_cast<std::int32_t>(passes[0].size()) - 1);
    EXPECT_FALSE(play->flow().gameOver);

    // Cleared, the song plays on to its very end (no sooner for the time played again) and
    // the results.
    key(Key::Backspace);
    EXPECT_FALSE(loop().Looping());
    const float length = play->flow().songSource->clip()->length();
    float heard = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (play->flow().songSource->isPlaying()) heard = songTime();
            return play->flow().checkGameOver;
        },
        60 * 300));
    EXPECT_GT(heard, length - 0.1f);
    EXPECT_EQ(jumps.size(), 5u) << "no jump back once cleared";
    auto* over = dynamic_cast<OverMenu*>(Manager::UI()->GetMenu(MenuType::Over));
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(play->flow().overTok->Misses, play->scoring().practiceMisses);
    EXPECT_FALSE(play->flow().overTok->searchData) << "a practice game records nothing";
    EXPECT_FALSE(t.store.HasKey("Standard"));
    EXPECT_FALSE(t.store.HasKey("StandardG"));
    EXPECT_TRUE(t.log->Errors().empty()) << t.log->Errors().front();
}

// On the song's progress bar a press dragged along it marks a section (shown as it is
// dragged), no lane under it takes the press, the pause button over the bar still pauses, and
// taps on the bar mark a new one on the pause panel, taken once the game runs again. Leaving
// from the pause panel ends the game and the loop, keeping nothing.
TEST_F(LoopTest, TheBarMarksBySwipeOrTapsInPlayAndOnThePausePanel) {
    ASSERT_NE(play, nullptr);
    open(100);
    ASSERT_TRUE(runUntil([&] { return songAt(6); }, 60 * 60));
    const platform::Transform& bar = play->flow().hud->view().Progress->gameObject().transform();
    const float length = play->flow().songSource->clip()->length();
    ASSERT_GT(length, 60);
    auto onBar = [&](double seconds) {
        return Vector2{bar.localPosition.x - bar.sizeDelta.x / 2 +
                           static_cast<float>(seconds / length) * bar.sizeDelta.x,
                       bar.localPosition.y};
    };
    const double perUnit = length / bar.sizeDelta.x;  // seconds a layout unit of the bar

    // The bar's presses are its own; a lane column lies beneath.
    EXPECT_EQ(platform::HitTest(t.engine.scene(), onBar(20)), loop().view().Zone);
    EXPECT_EQ(platform::ButtonAt(t.engine.scene(), onBar(20)), nullptr);
    const std::uint64_t f = t.engine.FrameCount();
    t.backend.PointerAt(f + 1, InputEvent::Kind::PointerDown, onBar(20));
    t.backend.PointerAt(f + 3, InputEvent::Kind::PointerMove, onBar(26));
    frame();
    frame();
    frame();
    EXPECT_TRUE(loop().view().Section->gameObject().activeSelf()) << "the drag shows its section";
    EXPECT_NEAR(loop().view().Section->sizeDelta.x, 6 / perUnit, 1.5);
    EXPECT_FALSE(loop().Looping());
    t.backend.PointerAt(t.engine.FrameCount() + 1, InputEvent::Kind::PointerUp, onBar(30));
    frame();
    ASSERT_TRUE(loop().Looping());
    EXPECT_NEAR(*loop().SectionStart(), 20, 2 * perUnit);
    EXPECT_NEAR(*loop().SectionEnd(), 30, 2 * perUnit);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_NEAR(loop().view().StartMark->localPosition.x, onBar(*loop().SectionStart()).x, 0.5f);
    EXPECT_NEAR(loop().view().EndMark->localPosition.x, onBar(*loop().SectionEnd()).x, 0.5f);

    // The pause button over the bar's edge pauses and marks nothing.
    const platform::Transform& pause = *play->flow().hud->view().PauseButton;
    const Vector2 pauseAt{pause.localPosition.x, pause.localPosition.y + pause.sizeDelta.y / 2 - 2};
    t.backend.PressPointerAt(t.engine.FrameCount() + 1, pauseAt);
    frame();
    frame();
    ASSERT_TRUE(play->pauseLoss().paused);
    EXPECT_NEAR(*loop().SectionStart(), 20, 2 * perUnit);
    EXPECT_TRUE(loop().view().PauseHint->gameObject().activeInHierarchy()) << "the panel says how";

    // Paused: two taps make a new section, which the game goes to once it runs again.
    t.backend.PressPointerAt(t.engine.FrameCount() + 1, onBar(40));
    frame();
    EXPECT_FALSE(loop().Looping()) << "a tap after a whole section starts a new one";
    t.backend.PressPointerAt(t.engine.FrameCount() + 1, onBar(50));
    frame();
    ASSERT_TRUE(loop().Looping());
    EXPECT_NEAR(*loop().SectionStart(), 40, 2 * perUnit);
    EXPECT_EQ(jumps.size(), 1u) << "nothing moves while paused";
    play->ResumeGame();
    ASSERT_TRUE(runUntil([&] { return !play->pauseLoss().paused; }, 60 * 5));
    frame();
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_NEAR(jumps[1], *loop().SectionStart() - play->spawns().timeDest - loop().view().leadIn,
                0.05);

    // Leaving from the pause panel ends it all.
    play->PauseGame();
    play->QuitGame();
    ASSERT_TRUE(runUntil(
        [&] { return Manager::UI()->OpenMenus().back()->ThisType() == MenuType::Home; }, 60 * 10));
    t.Frames(120);
    EXPECT_FALSE(play->flow().songSource != nullptr && play->flow().songSource->isPlaying());
    EXPECT_EQ(jumps.size(), 2u);
    EXPECT_FALSE(t.store.HasKey("Standard"));
    EXPECT_FALSE(t.store.HasKey("StandardG"));
}

}  // namespace
}  // namespace lanefall
