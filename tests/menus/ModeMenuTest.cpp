/*
 * Plays the game's menus through scripted presses, keys, adverts, dates and stored settings, then
 * checks which menus are open, what the store holds and what is drawn or heard. A scene test
 * begins with a freshly loaded scene, and game time passes only when the test runs frames, so a
 * check made straight after a call sees that call's immediate effect. The base fixture loads and
 * steps the game; the song panel fixture builds on it by swapping in short lists and reading the
 * rows back as text. Parameterised tests take a start state and the expected result from their
 * case structs. The preview window, busiest stretch and star rating are tested as plain functions,
 * with no scene loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioManager.hpp"
#include "core/DetailScriptable.hpp"
#include "core/GameType.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "menus/ContainerDetail.hpp"
#include "menus/ModeMenu.hpp"
#include "menus/OverMenu.hpp"
#include "menus/SongFacts.hpp"
#include "menus/SongPreview.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/audio/NullAudioDevice.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/DrawList.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Transform.hpp"
#include "support/CaseName.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::Vector2;
using Outcome = platform::ScriptedAdService::Outcome;
using Open = std::vector<MenuType>;
using std::chrono::year;
using Day = std::chrono::year_month_day;

// The buttons of the real templates, in the reference layout.
constexpr Vector2 kHomePlay{0, 220}, kHelpClose{0, -540};
// Fixed points in the reference layout, with y growing upwards, so a button moved in the templates
// must be moved here too or the presses land beside it.
constexpr Vector2 kStandard{0, 420}, kGod{0, 180}, kBlackWhite{0, -60}, kSongs{0, -700},
    kBack{0, -850};
constexpr Vector2 kGiveUp{0, -180}, kOverReplay{0, -500}, kOverHome{0, -660};
// The song panels sit at these heights when shown; their rows and arrows relative to that.
constexpr float kPanelY[] = {545, 215, -115, -445};
// Row 0 lies 55 above the panel's centre and each further row 86 lower. Row 2 of panel 1 is
// therefore at y = 215 + 55 - 172 = 98.
Vector2 rowAt(int panel, int row) {
    return {-100, kPanelY[panel] + 55 - 86.0f * static_cast<float>(row)};
}
// The arrows share x = 420, the next arrow 115 below the panel's centre and the previous one 75
// above it. For panel 0 that gives y = 430 and y = 620.
Vector2 nextAt(int panel) {
    return {420, kPanelY[panel] - 115};
}
Vector2 previousAt(int panel) {
    return {420, kPanelY[panel] + 75};
}

// The real scene, rebuilt as a new run of the game on the same store when asked.
struct ModeMenuTest : ::testing::Test {
    // Loading happens here and not in a constructor, so that the virtual beforeLoad() reaches the
    // override of a derived fixture.
    void SetUp() override { start(); }

    // Without arguments this is a fresh install on the test engine's own date. A test may call it
    // again after SetUp, which throws away the first scene and its store.
    void start(std::optional<Day> today = std::nullopt,
               const platform::MemorySettingsStore* keep = nullptr) {
        std::optional<platform::MemorySettingsStore> saved;
        // Copied before the reset below, because the pointer may lead into the store of the engine
        // about to be destroyed.
        if (keep != nullptr) saved = *keep;
        // Destroys the old engine before the new one is built. Assigning over the pointer alone
        // would build the second while the first still lived.
        t.reset();
        t = std::make_unique<testing::TestEngine>();
        // The store, the date and beforeLoad() all have to be in place before the scene loads, so
        // that whatever reads them at start-up finds them. One frame then runs before the test
        // takes over.
        if (saved) t->store = *saved;
        if (today) t->calendar.Set(*today);
        beforeLoad();
        testing::LoadGameScene(*t);
        t->Frames(1);
    }
    // A new run of the game that keeps what the last one stored.
    void restart(Day today) {
        // The store goes down with the old engine, so the new run is handed a copy. References a
        // test holds into the old scene dangle after this call and must be fetched again.
        platform::MemorySettingsStore saved = t->store;
        start(today, &saved);
    }
    // Hook for derived fixtures to write to the store after the engine exists but before the scene
    // is loaded.
    virtual void beforeLoad() {}

    UiManager& ui() { return *Manager::UI(); }
    // Looks the menu up afresh on each call, so it stays right after a restart. A missing menu
    // throws, which gtest reports as a failure of that test, where a null reference could bring
    // down the whole run.
    ModeMenu& mode() {
        auto* m = dynamic_cast<ModeMenu*>(ui().GetMenu(MenuType::Mode));
        if (m == nullptr) throw std::runtime_error("mode menu missing");
        return *m;
    }
    PlayMenu& play() {
        auto* m = dynamic_cast<PlayMenu*>(ui().GetMenu(MenuType::Play));
        if (m == nullptr) throw std::runtime_error("play menu missing");
        return *m;
    }
    // Uses at(), so a wrong panel number throws instead of reading past the list.
    ContainerDetail& panel(int i) { return *mode().AllContainer.at(static_cast<std::size_t>(i)); }
    // Keeps the order of the manager's list. The tests read back() as the menu in front and
    // compare the whole list when a menu beneath must have closed.
    Open open() {
        Open types;
        for (UiParent* m : ui().OpenMenus()) types.push_back(m->ThisType());
        return types;
    }
    // Schedules the press for the coming frame and runs that frame, so the menu has already
    // answered when this returns. Animations and waits the press began have had just that one
    // frame.
    void press(Vector2 at) {
        t->backend.PressPointerAt(t->engine.FrameCount() + 1, at);
        t->Frames(1);
    }
    // Checks before each frame and once more after the last, so a condition already true costs no
    // frame and one met on the final frame still counts. At 60 frames a second, a limit of 120 is
    // two seconds.
    bool runUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            t->Frames(1);
        }
        return done();
    }
    // Opens the menu over home, as the play button does, and waits for its fly-in.
    void openMode() {
        ui().DisplayMenu(MenuType::Mode);
        // A failed ASSERT leaves only this helper, and the calling test carries on. The same holds
        // for the other helpers and lambdas here that assert.
        ASSERT_TRUE(runUntil([&] { return mode().IsActive; }, 120));
    }
    int key(int lock, const char* suffix) {
        // A key never stored reads as 0, which is no valid year, month or day. Tests that must
        // prove nothing was written use HasKey instead.
        return t->store.GetInt(SettingsKeys::UnlockKey(lock, suffix), 0);
    }
    // Errors other than those of colour fades ended by a toggle.
    std::vector<std::string> otherErrors() {
        // Toggling a menu halfway through a colour fade cancels the fade and logs these two
        // messages. They are matched by their whole text, so an error that merely contains one of
        // them is still returned.
        std::vector<std::string> other;
        for (const std::string& e : t->log->Errors())
            if (e != "A task was canceled." && e != "Catch Colors") other.push_back(e);
        return other;
    }

    // Plays as a person would, one key at a time: off the oldest obstacle's lane until it can
    // be hit, then onto it.
    void player() {
        static constexpr platform::Key kLane[] = {platform::Key::Num1, platform::Key::Num2,
                                                  platform::Key::Num3, platform::Key::Num4,
                                                  platform::Key::Num5};
        PlayMenu& p = play();
        // Waits while there is nothing to dodge, while the marker cannot move or is still moving,
        // and while the last scheduled key has yet to land. Without the last check a second key
        // could be queued before the first had moved the marker.
        if (p.spawns().allObj.empty() || !p.marker().canMove || p.marker().isMoving ||
            keyPending_ > t->engine.FrameCount())
            return;
        const ObsData& o = *p.spawns().allObj.front().ThisData;
        const int lane = o.Parent->Line;
        // Stays -1 when the marker is already where it should be, and then no key is pressed.
        int to = -1;
        if (o.CheckDetect && p.marker().posTarget != lane) to = lane;
        // Steps aside to the lane on the left, or to the right when the obstacle is in the lowest
        // lane, posCheck.x. If that is 1, an obstacle in lane 1 sends the marker to 2, and one in
        // lane 3 also sends it to 2.
        if (!o.CheckDetect && p.marker().posTarget == lane)
            to = lane == static_cast<int>(p.lanes().posCheck.x) ? lane + 1 : lane - 1;
        if (to < 0) return;
        keyPending_ = t->engine.FrameCount() + 1;
        // Lanes count from 0 and keys from 1, so lane 2 is pressed with Num3.
        t->backend.PressAt(keyPending_, kLane[to]);
    }

    std::unique_ptr<testing::TestEngine> t;
    // The frame on which player()'s latest key press lands. Until the engine reaches it, player()
    // presses nothing more.
    std::uint64_t keyPending_ = 0;
};

// One lock, the button beneath it, the day the advert is watched, the day that must then be stored
// and the mode the button launches once open. The stored day is the next calendar day, so the
// cases cross a month end, a year end and the end of February in a common year: 28 February 2026
// gives 1 March.
struct UnlockCase {
    int lock;
    Vector2 button;
    Day today, stored;
    GameType launches;
    friend void PrintTo(const UnlockCase& c, std::ostream* os) {
        *os << "lock " << c.lock << " on " << static_cast<int>(c.today.year()) << "-"
            << static_cast<unsigned>(c.today.month()) << "-"
            << static_cast<unsigned>(c.today.day());
    }
};

struct ModeUnlockTest : ModeMenuTest, ::testing::WithParamInterface<UnlockCase> {};

TEST_P(ModeUnlockTest, AnAdvertLiftsTheLockUntilTheDayItStored) {
    const UnlockCase& c = GetParam();
    // Replaces the scene SetUp loaded with one on the case's date. No store is passed on, so both
    // locks start closed.
    start(c.today);
    openMode();
    platform::GameObject& lock = *mode().LockMode[static_cast<std::size_t>(c.lock)];
    ASSERT_TRUE(lock.activeSelf());

    press(c.button);
    EXPECT_EQ(t->backend.ScriptedAds().Shown(), std::vector<std::string>{"rewardedVideo"});
    EXPECT_EQ(open(), Open{MenuType::Mode}) << "an unlock does not launch";
    // The menu takes no input while the advert runs. Only after the lock has gone is it given
    // back, a few frames later.
    EXPECT_FALSE(mode().IsActive);
    ASSERT_TRUE(runUntil([&] { return !lock.activeSelf(); }, 60 * 5));
    // The date is stored as three separate numbers. Chrono's month and day convert to unsigned
    // only, hence the double cast.
    const int stored[] = {static_cast<int>(c.stored.year()),
                          static_cast<int>(static_cast<unsigned>(c.stored.month())),
                          static_cast<int>(static_cast<unsigned>(c.stored.day()))};
    EXPECT_EQ(key(c.lock, "YEAR"), stored[0]);
    EXPECT_EQ(key(c.lock, "MONTH"), stored[1]);
    EXPECT_EQ(key(c.lock, "DAY"), stored[2]);
    // The locks are numbered 0 and 1, so 1 - lock is the other one, which one advert must leave
    // untouched in the store and on screen.
    EXPECT_FALSE(t->store.HasKey(SettingsKeys::UnlockKey(1 - c.lock, "YEAR")));
    EXPECT_EQ(t->store.GetInt("AdCount", 0), 10);
    EXPECT_TRUE(mode().LockMode[static_cast<std::size_t>(1 - c.lock)]->activeSelf());

    // Input comes back 50 ms later: three frames of 1/60 s.
    EXPECT_FALSE(mode().IsActive);
    // The two checks stand one frame either side of the expected third: after two frames, about 33
    // ms, input is still off, and after four, about 67 ms, it is on.
    t->Frames(2);
    EXPECT_FALSE(mode().IsActive);
    t->Frames(2);
    EXPECT_TRUE(mode().IsActive);

    // Closed and opened again in the same run: still unlocked.
    ui().CloseMenu(MenuType::Mode);
    openMode();
    EXPECT_FALSE(lock.activeSelf());
    press(c.button);
    EXPECT_EQ(open().back(), MenuType::Play);
    EXPECT_EQ(mode().setToken->ThisMode, c.launches);
    // Still the one advert from before: the second press launched the mode without showing
    // another.
    EXPECT_EQ(t->backend.ScriptedAds().Shown().size(), 1u);

    // A new run the same day keeps it open; on the stored day it is locked again.
    restart(c.today);
    // The lock is looked up again, since the reference taken at the top belonged to the scene that
    // restart() destroyed.
    openMode();
    EXPECT_FALSE(mode().LockMode[static_cast<std::size_t>(c.lock)]->activeSelf());
    // The stored day is the first locked day, not the last open one. With 15 March stored, the
    // lock is lifted on the 14th and back on the 15th.
    restart(c.stored);
    openMode();
    EXPECT_TRUE(mode().LockMode[static_cast<std::size_t>(c.lock)]->activeSelf());
    EXPECT_TRUE(t->log->Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeUnlockTest,
                         ::testing::Values(UnlockCase{0, kGod, year{2026} / 3 / 14,
                                                      year{2026} / 3 / 15, GameType::GodMode},
                                           UnlockCase{1, kBlackWhite, year{2026} / 12 / 31,
                                                      year{2027} / 1 / 1, GameType::Infini},
                                           UnlockCase{0, kGod, year{2026} / 2 / 28,
                                                      year{2026} / 3 / 1, GameType::GodMode}),
                         testing::NamedAsPrinted());

TEST_F(ModeMenuTest, AnAdvertNotWatchedKeepsTheLockAndGivesInputBack) {
    openMode();
    // All four outcomes run in one scene, so each round also proves that the one before gave input
    // back: a menu left inactive would ignore the next press. The list of shown adverts grows over
    // the whole loop, and only Skip and Fail add to it.
    for (Outcome outcome : {Outcome::Skip, Outcome::Fail, Outcome::Offline, Outcome::NotReady}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        t->backend.ScriptedAds().SetOutcome(outcome);
        press(kGod);
        ASSERT_TRUE(runUntil([&] { return mode().IsActive; }, 60 * 5));
        EXPECT_TRUE(mode().LockMode[0]->activeSelf());
        EXPECT_EQ(open(), Open{MenuType::Mode});
    }
    EXPECT_EQ(t->backend.ScriptedAds().Shown().size(), 2u) << "offline and not ready show none";
    // HasKey tells a key that was never written from one written as 0, which reading the number
    // could not.
    EXPECT_FALSE(t->store.HasKey("0YEAR"));
    EXPECT_FALSE(t->store.HasKey("AdCount"));
}

TEST_F(ModeMenuTest, AnAdvertEndingAfterTheMenuReopenedLeavesInputToTheFlyIn) {
    openMode();
    // Makes the video long enough to be still running when the menu is closed and opened again
    // below. Its end then falls within the second fly-in.
    t->backend.ScriptedAds().SetVideoLength(100);
    press(kGod);
    ui().CloseMenu(MenuType::Mode);
    ui().DisplayMenu(MenuType::Mode);
    ASSERT_TRUE(runUntil([&] { return !mode().LockMode[0]->activeSelf(); }, 60));
    // No date is set here, so the engine's own calendar applies, whose next day is a 15th.
    EXPECT_EQ(key(0, "DAY"), 15) << "the video was watched: the unlock stands";
    // Input handed back after an advert takes three frames, so five would show it if the advert's
    // end still switched this menu on. The press that follows must be ignored for the same reason,
    // even though the lock is gone.
    t->Frames(5);
    EXPECT_FALSE(mode().IsActive) << "still flying in";
    press(kGod);
    EXPECT_EQ(open().back(), MenuType::Mode);
    EXPECT_TRUE(runUntil([&] { return mode().IsActive; }, 60));
}

struct LaunchCase {
    Vector2 button;
    GameType mode;
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << GameTypeName(c.mode); }
};

struct ModeLaunchTest : ModeMenuTest, ::testing::WithParamInterface<LaunchCase> {
    // Both locks lifted until tomorrow by an earlier run.
    void beforeLoad() override {
        // Writes 15 March 2026 for both locks, the day after the test engine's own date. The keys
        // must be there before loading, and the test checks that both locks are hidden as soon as
        // the menu is displayed.
        for (int lock : {0, 1}) {
            t->store.SetInt(SettingsKeys::UnlockKey(lock, "YEAR"), 2026);
            t->store.SetInt(SettingsKeys::UnlockKey(lock, "MONTH"), 3);
            t->store.SetInt(SettingsKeys::UnlockKey(lock, "DAY"), 15);
        }
    }
};

TEST_P(ModeLaunchTest, AModeButtonActsOnlyOnceTheFlyInHasEnded) {
    ui().DisplayMenu(MenuType::Mode);
    EXPECT_FALSE(mode().LockMode[0]->activeSelf());
    EXPECT_FALSE(mode().LockMode[1]->activeSelf());
    press(GetParam().button);
    // Called directly as well, since a press could miss merely because the button is still moving.
    // This shows that the mode methods themselves do nothing until the menu is active.
    mode().Standard();
    mode().GodMode();
    mode().WhiteBlack();
    t->Frames(5);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Mode}));
    ASSERT_TRUE(runUntil([&] { return mode().IsActive; }, 120));
    EXPECT_EQ(open(), Open{MenuType::Mode}) << "home closes when the buttons arrive";

    press(GetParam().button);
    // The second press comes one frame after the first and must not launch again: the list below
    // holds a single Play entry.
    press(GetParam().button);
    EXPECT_EQ(open(), (Open{MenuType::Mode, MenuType::Play}));
    EXPECT_EQ(mode().setToken->ThisMode, GetParam().mode);
    EXPECT_FALSE(mode().setToken->CustomMusique);
    EXPECT_FALSE(mode().IsActive);
    EXPECT_TRUE(t->backend.ScriptedAds().Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ModeLaunchTest,
                         ::testing::Values(LaunchCase{kStandard, GameType::Standard},
                                           LaunchCase{kGod, GameType::GodMode},
                                           LaunchCase{kBlackWhite, GameType::Infini}),
                         testing::NamedAsPrinted());

TEST_F(ModeMenuTest, BackGoesHomeAndTheNextVisitFliesInAfresh) {
    // Marks the help slides as seen, so that home's play button leads straight to the mode menu.
    // On a fresh store it opens the help first.
    t->store.SetInt("OKTuto", 1);
    openMode();
    // Brings the song panels out before leaving, so that closing has something to put away.
    press(kSongs);
    press(kBack);
    ASSERT_TRUE(runUntil([&] { return open().back() == MenuType::Home; }, 120));
    // Closed once home covers it (home's background lets the swarm show through), its song
    // panels put away by its own closing step, not merely hidden.
    EXPECT_EQ(open(), Open{MenuType::Home});
    EXPECT_FALSE(mode().gameObject().activeSelf());
    EXPECT_FALSE(mode().checkContainer);
    EXPECT_EQ(mode().ContainerImg->sprite, mode().ValideImg);
    t->Frames(60);
    press(kHomePlay);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Mode}));
    EXPECT_FALSE(mode().IsActive);
    EXPECT_TRUE(runUntil([&] { return mode().IsActive; }, 120));
}

// Home opening over a menu still flying in leaves that menu to its own animation: the fly-in's
// end closes home and the menu is there to take presses, not a blank screen.
TEST_F(ModeMenuTest, HomeOverAMenuFlyingInLeavesItToItsAnimation) {
    t->store.SetInt("OKTuto", 1);
    ui().DisplayMenu(MenuType::Mode);
    // Far enough into the fly-in to have begun, and well short of its end, as the next line makes
    // sure.
    t->Frames(3);
    ASSERT_FALSE(mode().IsActive);
    ui().DisplayMenu(MenuType::Home);
    // Checked before any frame runs: displaying home must not switch off the menu that is still
    // animating, or its fly-in could not finish and close home.
    EXPECT_TRUE(mode().gameObject().activeInHierarchy());
    ASSERT_TRUE(runUntil([&] { return open() == Open{MenuType::Mode}; }, 120));
    EXPECT_TRUE(mode().gameObject().activeInHierarchy());
    EXPECT_TRUE(mode().IsActive);
    press(kStandard);
    EXPECT_EQ(open(), (Open{MenuType::Mode, MenuType::Play}));
}

// While the play screen's columns fly in over the mode menu, which still shows beneath, none
// of the play field is drawn: no lanes (a second game finds the last one's in place), no
// marker, no heads-up display, no grown targets.
TEST_F(ModeMenuTest, PlayFieldWaitsUntilTheColumnsCoverTheModeMenu) {
    t->store.SetInt("OKTuto", 1);
    platform::DrawList drawn;
    // Names what the play screen would draw at this moment, leaving out its columns. Items of
    // other canvases and those without area are skipped, since a target scaled to nothing is in
    // the list but not visible.
    auto fieldShown = [&] {
        drawn.Build(t->engine.scene());
        std::vector<std::string> shown;
        for (const platform::DrawList::Item& item : drawn.Items()) {
            if (item.canvas != play().GetCanvas() || item.size.x * item.size.y <= 0) continue;
            const std::string& name = item.element->gameObject().Name();
            // rfind with position 0 can match only at the start of the name, so this tests for the
            // prefix "Col".
            if (name.rfind("Col", 0) != 0) shown.push_back(name);
        }
        return shown;
    };
    // The second round is the one that finds lanes left from an earlier game, so the test has to
    // come back home and play again in the same scene.
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE("game " + std::to_string(game + 1));
        openMode();
        press(kStandard);
        ASSERT_EQ(open().back(), MenuType::Play);
        int frames = 0;
        // The mode menu leaves the list once the columns cover it, which ends the loop. The frame
        // limit stops a hang if it never does, and the assertion after the loop then fails.
        while (open() != Open{MenuType::Play} && frames < 120) {
            EXPECT_EQ(fieldShown(), std::vector<std::string>{}) << "frame " << frames;
            t->Frames(1);
            ++frames;
        }
        ASSERT_EQ(open(), Open{MenuType::Play});
        ASSERT_TRUE(runUntil([&] { return !play().lanes().currentLines.empty(); }, 120));
        t->Frames(30);
        const std::vector<std::string> field = fieldShown();
        EXPECT_NE(std::find(field.begin(), field.end(), "Marker"), field.end());
        EXPECT_NE(std::find(field.begin(), field.end(), "Lane"), field.end());
        EXPECT_NE(std::find(field.begin(), field.end(), "Pos2"), field.end());
        // The arrows are the marker's in play; the pause panel's buttons take them.
        t->backend.PressAt(t->engine.FrameCount() + 1, platform::Key::Down);
        t->backend.ReleaseAt(t->engine.FrameCount() + 2, platform::Key::Down);
        t->Frames(2);
        EXPECT_EQ(ui().FocusedButton(), nullptr);
        // Home again through the pause panel, lanes left in place for the next game.
        play().PauseGame();
        ASSERT_TRUE(play().pauseLoss().paused);
        // The pause panel is the counterpart of the check above: in play the Down key gives no
        // button the focus, while here one Tab moves it to the resume button.
        t->backend.PressAt(t->engine.FrameCount() + 1, platform::Key::Tab);
        t->backend.ReleaseAt(t->engine.FrameCount() + 2, platform::Key::Tab);
        t->Frames(1);
        ASSERT_NE(ui().FocusedButton(), nullptr);
        EXPECT_EQ(ui().FocusedButton()->operation(), "ResumeGame");
        play().QuitGame();
        ASSERT_TRUE(runUntil([&] { return open() == Open{MenuType::Home}; }, 120));
        t->Frames(30);
    }
}

// The song panels, each filled with a small list of its own for the case at hand.
struct PanelTest : ModeMenuTest {
    // The parameters are ordered by how often the cases set them, not as the record stores them.
    // song("Lantern", true, 120, false, "Piano", 2) fills category "Piano", name "Lantern", level
    // 2, score 120, perfect false, unlocked true.
    static AllDetail song(std::string name, bool unlock = true, std::int32_t score = 0,
                          bool perfect = false, std::string category = "Piano",
                          std::int32_t lvl = 0) {
        return {std::move(category), std::move(name), lvl, score, perfect, unlock};
    }
    static std::vector<AllDetail> songs(int n) {
        std::vector<AllDetail> list;
        for (int i = 0; i < n; ++i) list.push_back(song("S" + std::to_string(i)));
        return list;
    }
    // Gives panel i this list as authored and sets it up again, as at start-up.
    void fill(int i, std::vector<AllDetail> list) {
        panel(i).DetailList.AllDetail = std::move(list);
        // Setting up also lays any record in the store over the list, so a test that wants one
        // stored has to write it before calling fill().
        panel(i).InitContainer();
    }
    // The song button is a toggle, so call this only while the panels are hidden or on their way
    // out. It waits for panel 0 alone to arrive.
    void showPanels() {
        press(kSongs);
        ASSERT_TRUE(runUntil([&] { return atRest(panel(0), panel(0).NewPos); }, 120));
    }
    // Compares with a tolerance, as a slide may end a rounding error away from its target.
    static bool atRest(const ContainerDetail& p, platform::Vector3 at) {
        return platform::Vector3::Distance(p.transform().localPosition, at) < 0.01f;
    }
    // Each row as the player sees it: name, score, marker sprite (or "-"), lock.
    std::vector<std::string> rows(int i) {
        std::vector<std::string> out;
        for (const ContainerDetail::infoButton& r : panel(i).buttonsInfo)
            out.push_back(r.NameMusic->text + "|" + r.Score->text + "|" +
                          (r.PerfectImg->enabled ? r.PerfectImg->sprite : "-") + "|" +
                          (r.LockObj->activeSelf() ? "locked" : "open"));
        return out;
    }
    std::vector<std::string> names(int i) {
        std::vector<std::string> out;
        for (const ContainerDetail::infoButton& r : panel(i).buttonsInfo)
            out.push_back(r.NameMusic->text);
        return out;
    }
};

// A list length, a string of arrow presses and the names expected on the three rows. The shown
// list holds one entry more than there are presses, since it begins with the untouched panel.
struct ScrollCase {
    int songs;
    const char* presses;                          // N: next, P: previous
    std::vector<std::vector<std::string>> shown;  // before the first press and after each
    friend void PrintTo(const ScrollCase& c, std::ostream* os) {
        *os << c.songs << " songs, " << c.presses;
    }
};

struct PanelScrollTest : PanelTest, ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PanelScrollTest, ArrowsScrollWithinTheList) {
    const ScrollCase& c = GetParam();
    openMode();
    fill(0, songs(c.songs));
    // Three rows are visible, so the furthest the list can scroll is its length less three: 2 for
    // five songs, 0 for three and -1 for two.
    EXPECT_EQ(panel(0).thisSlider->maxValue(), static_cast<float>(c.songs - 3));
    showPanels();
    std::vector<std::vector<std::string>> seen{names(0)};
    for (const char* p = c.presses; *p != '\0'; ++p) {
        press(*p == 'N' ? nextAt(0) : previousAt(0));
        seen.push_back(names(0));
        // The slider follows the index but must not read below 0, which matters for lists shorter
        // than the three rows.
        EXPECT_EQ(panel(0).thisSlider->value(), std::max(0.0f, static_cast<float>(panel(0).index)));
    }
    EXPECT_EQ(seen, c.shown);
}

// Two songs leave the third row blank, three fit exactly, and neither can scroll. With five, the
// presses P N N N P P P move the first visible song through 0, 1, 2, 2, 1, 0, 0, so the first P,
// the third N and the last P hit an end and change nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, PanelScrollTest,
    ::testing::Values(ScrollCase{2, "NP", {{"S0", "S1", ""}, {"S0", "S1", ""}, {"S0", "S1", ""}}},
                      ScrollCase{
                          3, "NP", {{"S0", "S1", "S2"}, {"S0", "S1", "S2"}, {"S0", "S1", "S2"}}},
                      ScrollCase{5,
                                 "PNNNPPP",
                                 {{"S0", "S1", "S2"},
                                  {"S0", "S1", "S2"},
                                  {"S1", "S2", "S3"},
                                  {"S2", "S3", "S4"},
                                  {"S2", "S3", "S4"},
                                  {"S1", "S2", "S3"},
                                  {"S0", "S1", "S2"},
                                  {"S0", "S1", "S2"}}}),
    testing::NamedAsPrinted());

TEST_F(PanelTest, RowsShowEachSongsRecordAndOnlyUnlockedSongsLaunch) {
    openMode();
    // The GodMode panel: it launches its own mode.
    fill(1, {song("Daybreak", true, 300, true), song("Lantern", true, 120, false, "Piano", 2),
             song("Raindrops", false), song("Neon", true, 0, false, "SynthPop", 1)});
    showPanels();
    EXPECT_EQ(rows(1), (std::vector<std::string>{"Daybreak|300|marker-perfect|open",
                                                 "Lantern|120|marker-plain|open",
                                                 "Raindrops|0|marker-plain|locked"}));
    press(rowAt(1, 2));  // locked
    EXPECT_EQ(open(), Open{MenuType::Mode});

    // Scrolls by one, which brings the fourth song into row 2, the very spot where the locked song
    // was just pressed in vain.
    press(nextAt(1));
    EXPECT_EQ(rows(1)[2], "Neon|0|marker-plain|open");
    press(rowAt(1, 2));
    EXPECT_EQ(open(), (Open{MenuType::Mode, MenuType::Play}));
    const PlayModeToken& token = *panel(1).setToken;
    EXPECT_EQ(token.ThisMode, GameType::GodMode);
    EXPECT_TRUE(token.CustomMusique);
    EXPECT_EQ(token.MusicName, std::vector<std::string>{"Neon"});
    EXPECT_EQ(token.CategorieName, std::vector<std::string>{"SynthPop"});
    EXPECT_EQ(token.Level, 1);
    // The index counts songs in the list, not rows: row 2 with the list scrolled by one is song 3.
    EXPECT_EQ(panel(1).DetailList.CurrIndex, 3);
    EXPECT_NE(&token, mode().setToken.get()) << "the panel has a token of its own";
}

TEST_F(PanelTest, RowsTellEachSongsLengthTempoAndDifficultyUnderTheListsTitle) {
    openMode();
    ASSERT_NE(mode().Title, nullptr);
    // Kept so that the last check can show the title coming back when the lists are put away.
    const std::string modesTitle = mode().Title->text;
    // A song the catalogue does not know says nothing rather than something wrong.
    fill(0,
         {song("Daybreak"), song("Hyperlane", true, 0, false, "DrumAndBass", 5), song("Unheard")});
    showPanels();
    EXPECT_EQ(mode().Title->text, "Songs");
    std::vector<std::string> details;
    for (const ContainerDetail::infoButton& r : panel(0).buttonsInfo) {
        ASSERT_NE(r.Details, nullptr);
        details.push_back(r.Details->text);
    }
    // The lengths are the MIDI files'; Hyperlane's 2.2 obstacles a second at the fastest
    // level's 1.8 s of travel weigh four stars.
    EXPECT_EQ(details,
              (std::vector<std::string>{"1:48 · 80 BPM · ★☆☆☆☆", "1:58 · 175 BPM · ★★★★☆", ""}));
    press(kSongs);
    EXPECT_EQ(mode().Title->text, modesTitle);
}

TEST_F(PanelTest, APointedRowPreviewsItsSongWhileTheMenuMusicDucks) {
    openMode();
    fill(0, {song("Daybreak"), song("Lantern"), song("Raindrops", false)});
    showPanels();
    SongPreview& preview = *mode().Preview();
    // The list has to be checked for being empty before its first entry is taken as the menu
    // music.
    const auto& menuMusic = Manager::Aud()->AllMusics[AudioType::Menu].MusicRunning;
    ASSERT_FALSE(menuMusic.empty()) << "the menu music plays";
    const platform::AudioSource& music = *menuMusic.front().ThisAudio;
    // Read before any preview plays, as the volume to which the music must return.
    const float full = music.volume();
    auto point = [&](Vector2 at) {
        t->backend.PointerAt(t->engine.FrameCount() + 1, platform::InputEvent::Kind::PointerMove,
                             at);
        t->Frames(1);
    };

    point(rowAt(0, 0));
    // Pointing runs a frame itself, so the row has been pointed at for 21 frames here and 29 at
    // the next check. The wait before a preview starts therefore lies between about 0.35 and 0.48
    // seconds.
    t->Frames(20);  // a third of a second: only passing over
    EXPECT_FALSE(preview.Playing());
    t->Frames(8);
    ASSERT_TRUE(preview.Playing());
    ASSERT_NE(preview.Source().clip(), nullptr);
    EXPECT_EQ(preview.Source().clip()->name(), "Daybreak preview");
    EXPECT_NEAR(preview.Source().clip()->length(), SongPreview::kPreviewSeconds, 0.01);
    EXPECT_NEAR(music.volume(), full * SongPreview::kDuck, 1e-4);

    // Onto the next row: the first preview closes at once, the next waits its moment.
    point(rowAt(0, 1));
    EXPECT_FALSE(preview.Playing());
    // The clip itself is let go, not just paused, and the menu music is back at full volume within
    // the same frame.
    EXPECT_EQ(preview.Source().clip(), nullptr);
    EXPECT_NEAR(music.volume(), full, 1e-4);
    t->Frames(30);
    ASSERT_TRUE(preview.Playing());
    EXPECT_EQ(preview.Source().clip()->name(), "Lantern preview");

    // A locked row plays nothing, and neither does a row while the lists slide away.
    point(rowAt(0, 2));
    t->Frames(30);
    EXPECT_FALSE(preview.Playing());
    EXPECT_NEAR(music.volume(), full, 1e-4);
    point(rowAt(0, 0));
    press(kSongs);
    // Longer than the wait before a preview, so one still counting down when the lists were sent
    // away would have started by now.
    t->Frames(30);
    EXPECT_FALSE(preview.Playing());
    EXPECT_EQ(preview.Source().clip(), nullptr);
}

// A stream that can only be read in order, as some decoders are.
struct InOrderReader final : platform::PcmReader {
    // Keeps a reference and copies nothing, so the samples must outlive each reader. The test's
    // ramp is static for that reason.
    explicit InOrderReader(const std::vector<std::int16_t>& s) : samples(s) {}
    // One sample counts as one frame, so this serves mono only. A request past the end returns
    // what is left, then 0, and since the position never passes the size the subtraction cannot
    // wrap.
    std::size_t Read(std::int16_t* out, std::size_t frames) override {
        const std::size_t n = std::min(frames, samples.size() - at);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, out);
        at += n;
        return n;
    }
    bool Rewind() override {
        at = 0;
        return true;
    }
    const std::vector<std::int16_t>& samples;
    std::size_t at = 0;
};

struct WindowCase {
    const char* song;
    bool seeks;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.song; }
};

struct SongPreviewWindow : ::testing::TestWithParam<WindowCase> {};

TEST_P(SongPreviewWindow, ReadsItsStretchOfTheSongFadedInAndOut) {
    // Ten seconds at 1000 frames a second, each sample its own frame number.
    static const std::vector<std::int16_t> ramp = [] {
        std::vector<std::int16_t> r(10000);
        // The largest value is 9999, which fits 16 bits, so any sample read back tells which frame
        // of the song it came from.
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::int16_t>(i);
        return r;
    }();
    // The same ramp in two forms: held in memory as decoded samples, or opened through a factory
    // whose reader can only go forward or start over. The window must sound the same from both.
    platform::ClipRef song =
        GetParam().seeks ? std::make_shared<const platform::AudioClip>("Ramp", 1, 1000, ramp)
                         : std::make_shared<const platform::AudioClip>("Ramp", 1, 1000, 10000, [] {
                               return std::make_unique<InOrderReader>(ramp);
                           });
    // Three seconds from second 2, so the window's frame n is the song's frame 2000 + n and its
    // length is 3000 frames.
    platform::ClipRef window = SongPreview::Window(song, 2.0, 3.0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->streamed());
    EXPECT_EQ(window->frames(), 3000);
    for (int pass = 0; pass < 2; ++pass) {  // and again after a rewind
        // The second pass opens another reader on the same window after the first was read to its
        // end and rewound, so no position may be left behind in the window itself.
        std::unique_ptr<platform::PcmReader> reader = window->OpenReader();
        std::vector<std::int16_t> out(5000);
        // Asks for more than the window holds, and the read must stop at 3000 although the song
        // goes on.
        ASSERT_EQ(reader->Read(out.data(), 5000), 3000u);
        EXPECT_EQ(out[0], 0);
        // Frame 150 is song frame 2150 and comes out at half, 1075. Frame 2600 is song frame 4600
        // and comes out at 2300. The tolerance of 2 allows for rounding.
        EXPECT_NEAR(out[150], 2150 * 0.5, 2);   // halfway through the fade in
        EXPECT_EQ(out[1500], 3500);             // the window's middle, untouched
        EXPECT_NEAR(out[2600], 4600 * 0.5, 2);  // halfway through the fade out
        EXPECT_EQ(reader->Read(out.data(), 10), 0u);
        ASSERT_TRUE(reader->Rewind());
        ASSERT_EQ(reader->Read(out.data(), 1), 1u);
        EXPECT_EQ(out[0], 0);
    }
    // Near its end a song's window stops where the song does.
    EXPECT_EQ(SongPreview::Window(song, 9.0, 3.0)->frames(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Readers, SongPreviewWindow,
                         ::testing::Values(WindowCase{"decoded", true},
                                           WindowCase{"read in order", false}),
                         [](const ::testing::TestParamInfo<WindowCase>& c) {
                             // Names written for gtest may hold only letters, digits and
                             // underscores, so the printed "read in order" with its spaces cannot
                             // serve.
                             return std::string(c.param.seeks ? "Seeks" : "ReadsItsWay");
                         });

TEST(SongPreviewBusiest, StartsWhereTheBeatsComeThickest) {
    struct Case {
        std::vector<std::int32_t> delays;
        double seconds, start;
    };
    // Each delay is the time in milliseconds since the beat before. Five of 2000 reach 10 s and
    // forty of 250 add another 10. A 12 second window from 8 s takes in the beats at 8 and 10 s
    // and all forty quick ones. In a song of 19 s it can start no later than 19 - 12 = 7.
    std::vector<std::int32_t> sparseThenDense(5, 2000);
    sparseThenDense.insert(sparseThenDense.end(), 40, 250);
    const Case cases[] = {
        // Beats at 2, 4 ... 10 s, then every quarter second to 20 s.
        {sparseThenDense, 40, 8.0},
        // The busiest stretch runs to the end: the window still fits in the song.
        {sparseThenDense, 19, 7.0},
        {{}, 30, 0.0},
        {{1000, 1000}, 5, 0.0},  // a song shorter than the window starts at its start
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SongPreview::BusiestStart(c.delays, c.seconds, 12), c.start, 1e-9)
            << c.delays.size() << " beats in " << c.seconds << " s";
}

TEST(DifficultyStars, RiseWithObstaclesPerSecondAndTheLevelsSpeed) {
    struct Case {
        float perSecond, travel;
        std::int32_t stars;
    };
    // A shorter travel means a faster level: 1.3 obstacles a second rate two stars at 2.6 s of
    // travel and three at 1.6 s. Five is the ceiling, which even 9 a second does not pass, and a
    // zero in either value gives no stars at all.
    const Case cases[] = {{0.72f, 2.8f, 1}, {1.3f, 2.6f, 2}, {1.3f, 1.6f, 3}, {2.2f, 1.8f, 4},
                          {2.4f, 1.5f, 5},  {9.0f, 1.0f, 5}, {0.0f, 2.0f, 0}, {1.0f, 0.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DifficultyStars(c.perSecond, c.travel), c.stars)
            << c.perSecond << " a second, " << c.travel << " s of travel";
}

TEST_F(PanelTest, AShortListLeavesItsLastRowBlankAndDead) {
    openMode();
    fill(0, {song("Daybreak", false), song("Lantern")});
    showPanels();
    EXPECT_EQ(rows(0), (std::vector<std::string>{"Daybreak|0|marker-plain|locked",
                                                 "Lantern|0|marker-plain|open", "||-|open"}));
    // The blank row shows no lock, so it is not a lock that stops this press: there is no song
    // behind the row. The second press hits a row whose song is locked, and neither may open the
    // play screen.
    press(rowAt(0, 2));
    press(rowAt(0, 0));
    EXPECT_EQ(open(), Open{MenuType::Mode});
}

// What the store holds before set-up, the list as authored, the list that must result and whether
// the stored text is reported as an error. No value for the stored text means that the key is
// absent.
struct MergeCase {
    const char* what;
    std::optional<std::string> stored;
    std::vector<AllDetail> authored, expected;
    bool reportsKey;
    friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }
};

struct PanelMergeTest : PanelTest, ::testing::WithParamInterface<MergeCase> {};

TEST_P(PanelMergeTest, StoredRecordsAreLaidOverTheAuthoredList) {
    const MergeCase& c = GetParam();
    // This is the key panel 0 reads its record from. It has to be written before fill(), which
    // sets the panel up again.
    if (c.stored) t->store.SetString("StandardG", *c.stored);
    fill(0, c.authored);
    EXPECT_EQ(panel(0).DetailList.AllDetail, c.expected);
    // Counts the whole log, so loading and opening the scene must not have logged an error either.
    EXPECT_EQ(t->log->Errors().size(), c.reportsKey ? 1u : 0u);
    EXPECT_EQ(t->log->Contains("\"StandardG\""), c.reportsKey);
}

const AllDetail kA = PanelTest::song("A"), kB = PanelTest::song("B");
// Differs from the authored song in everything but its name, so a match shows that entries are
// found by name and replaced whole, not field by field.
const AllDetail kBStored = PanelTest::song("B", false, 50, true, "Rock", 4);
const AllDetail kAOther = PanelTest::song("A", true, 0, false, "SynthPop");
const AllDetail kAStored = PanelTest::song("A", true, 99);

std::string record(const std::vector<AllDetail>& songs) {
    DetailScriptable d;
    d.AllDetail = songs;
    // Lies outside the two-song lists of the cases. They compare only the songs, so neither this
    // index nor the mode below is expected in the result.
    d.CurrIndex = 7;
    d.ThisType = GameType::Infini;
    return DetailToText(d);
}

// The authored list decides which songs exist and in what order: the stored "Ghost" vanishes
// although it comes first. With "A" authored twice, only the first entry takes the stored 99
// points. Broken text leaves the list as authored and logs one error, while "nope" counts as
// nothing stored and logs none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelMergeTest,
    ::testing::Values(MergeCase{"nothing stored", std::nullopt, {kA, kB}, {kA, kB}, false},
                      MergeCase{"the store's default", "nope", {kA, kB}, {kA, kB}, false},
                      MergeCase{"whole entries replaced, unknown songs dropped",
                                record({PanelTest::song("Ghost", true, 999), kBStored}),
                                {kA, kB},
                                {kA, kBStored},
                                false},
                      MergeCase{"a name authored twice takes the record once",
                                record({kAStored}),
                                {kA, kAOther},
                                {kAStored, kAOther},
                                false},
                      MergeCase{"unreadable text", "{\"AllDetail\": [", {kA, kB}, {kA, kB}, true}),
    testing::NamedAsPrinted());

TEST_F(PanelTest, ShowAndHideRaces) {
    openMode();
    const auto allPanels = [&](const std::function<bool(ContainerDetail&)>& f) {
        for (ContainerDetail* p : mode().AllContainer)
            if (!f(*p)) return false;
        return true;
    };

    // Hidden before the show has ended: slides back from where it is and ends hidden.
    press(kSongs);
    EXPECT_EQ(mode().ContainerImg->sprite, mode().BackImg);
    t->Frames(10);
    // The panels wait to the right of their shown place, so x falls as they come in. The two
    // assertions make sure the slide is truly under way, at least one unit from either end, before
    // it is turned round.
    const float midway = panel(0).transform().localPosition.x;
    ASSERT_GT(midway, panel(0).NewPos.x + 1);
    ASSERT_LT(midway, panel(0).StartPos.x - 1);
    press(kSongs);
    EXPECT_EQ(mode().ContainerImg->sprite, mode().ValideImg);
    // One frame into the way back: the panel may have moved only towards its start, without first
    // finishing the show or jumping straight off screen.
    const float after = panel(0).transform().localPosition.x;
    EXPECT_GE(after, midway);
    EXPECT_LT(after, panel(0).StartPos.x);
    ASSERT_TRUE(runUntil(
        [&] { return allPanels([](ContainerDetail& p) { return !p.gameObject().activeSelf(); }); },
        120));
    EXPECT_TRUE(allPanels([](ContainerDetail& p) { return atRest(p, p.StartPos); }));

    // Shown again before the hide has ended: stays shown.
    showPanels();
    press(kSongs);
    t->Frames(10);
    press(kSongs);
    // A full second, long enough for the abandoned hide to have run out. If its end still took
    // effect, the panels would be switched off or back at their start by now.
    t->Frames(60);
    EXPECT_TRUE(allPanels(
        [](ContainerDetail& p) { return p.gameObject().activeSelf() && atRest(p, p.NewPos); }));

    // Closing the menu with the panels out puts them off screen at once.
    ui().CloseMenu(MenuType::Mode);
    // No frame has run since the menu closed, so the panels must have been moved by the closing
    // itself and not by a slide.
    EXPECT_TRUE(allPanels([](ContainerDetail& p) { return atRest(p, p.StartPos); }));
    EXPECT_FALSE(mode().checkContainer);
    EXPECT_EQ(mode().ContainerImg->sprite, mode().ValideImg);
    EXPECT_TRUE(otherErrors().empty());
}

// Practice slows the song with its pitch kept: where the sound cannot (the web page), its
// speed button stays hidden with the song lists; No fail needs no slower song and shows.
TEST_F(PanelTest, PracticeIsOfferedOnlyWhereTheSoundCanSlow) {
    // Passes each call on to a silent device and answers for itself only its name and whether it
    // can slow the song.
    struct Plain final : platform::AudioDevice {
        bool stretches = true;
        std::string Name() const override { return "plain"; }
        std::unique_ptr<platform::AudioVoice> CreateVoice() override { return inner.CreateVoice(); }
        void Update(float dt) override { inner.Update(dt); }
        void Pause() override { inner.Pause(); }
        void Resume() override { inner.Resume(); }
        bool IsPaused() const override { return inner.IsPaused(); }
        bool StretchesTempo() const override { return stretches; }
        platform::NullAudioDevice inner;
    };
    ASSERT_NE(mode().PracticeStrip, nullptr);
    for (bool stretches : {true, false}) {
        SCOPED_TRACE(stretches);
        auto device = std::make_unique<Plain>();
        // Set while the test still owns the device, as the backend takes it over on the next line.
        device->stretches = stretches;
        // The device changes after the scene has loaded, so whether to offer the speed button has
        // to be settled when the menu or its lists open, not once at start-up.
        t->backend.SetAudioDevice(std::move(device));
        openMode();
        showPanels();
        EXPECT_TRUE(mode().PracticeStrip->activeSelf());
        ASSERT_NE(mode().PracticeSpeed, nullptr);
        EXPECT_EQ(mode().PracticeSpeed->activeInHierarchy(), stretches);
        ASSERT_NE(mode().NoFailButton, nullptr);
        EXPECT_TRUE(mode().NoFailButton->activeInHierarchy());
        // Closing puts the panels away, so that in the next round the song button shows them again
        // and does not hide them.
        ui().CloseMenu(MenuType::Mode);
    }
}

// From a fresh install: the help slides first, then a Standard game at the tutorial level
// lost twice, its records, and home.
TEST_F(ModeMenuTest, AFirstGameFromHomeToHome) {
    // The store is fresh, so the play button opens the help first and marks it as seen at once,
    // before the slides are closed.
    press(kHomePlay);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Help}));
    EXPECT_EQ(t->store.GetInt("OKTuto", 0), 1);
    t->Frames(40);
    press(kHelpClose);  // and on to the mode choice
    ASSERT_TRUE(runUntil([&] { return open() == Open{MenuType::Home, MenuType::Mode}; }, 120));
    ASSERT_TRUE(runUntil([&] { return mode().IsActive; }, 120));
    press(kStandard);
    ASSERT_EQ(open().back(), MenuType::Play);
    ASSERT_TRUE(runUntil([&] { return open() == Open{MenuType::Play}; }, 60 * 5))
        << "the game starts and closes the mode menu";
    EXPECT_EQ(play().flow().currLvl, -1);

    // The player takes an obstacle with the lane keys, then presses the action with nothing in
    // reach (or misses one first).
    t->backend.ScriptedAds().SetOutcome(Outcome::Offline);
    // Plays until something has been scored and the next obstacle is still out of reach, then
    // presses the action into thin air to lose. The wait covers up to 3600 frames, a minute of
    // play.
    const auto lose = [&] {
        ASSERT_TRUE(runUntil(
            [&] {
                // The condition also plays: it is asked once before each frame, so the player
                // reacts to what the last frame left.
                player();
                return play().flow().checkGameOver ||
                       (!play().scoring().listCurrScore.empty() &&
                        !play().spawns().allObj.empty() &&
                        !play().spawns().allObj.front().ThisData->CheckDetect);
            },
            60 * 60));
        if (!play().flow().checkGameOver)
            t->backend.PressAt(t->engine.FrameCount() + 1, platform::Key::Space);
        // What ended it shows first, then the continue offer grows in.
        ASSERT_TRUE(runUntil([&] { return play().flow().checkGameOver; }, 40));
        t->Frames(60);
        press(kGiveUp);
        ASSERT_TRUE(runUntil([&] { return open().back() == MenuType::Over; }, 60 * 5));
    };
    lose();
    // Taken once and used again after the replay, which keeps the same scene and menu. A restart
    // would make it dangle.
    auto& over = *dynamic_cast<OverMenu*>(ui().GetMenu(MenuType::Over));
    const std::vector<std::int32_t> hits = play().flow().overTok->AllScore;
    ASSERT_FALSE(hits.empty());
    std::int32_t total = 0;
    // Each entry k is worth 25 * k + 25 points, so entries of 0, 1 and 2 give 25 + 50 + 75 = 150.
    for (std::int32_t k : hits) total += 25 * k + 25;
    ASSERT_TRUE(runUntil([&] { return over.TotalScore->text == std::to_string(total); }, 60 * 3));
    t->Frames(2);
    // The store began empty, so this first total must also be the best one.
    EXPECT_EQ(SettingsKeys::ReadBestTotal(t->store, GameType::Standard), total);
    const std::vector<std::string> played = play().flow().overTok->playToke->MusicName;
    ASSERT_EQ(played.size(), 1u);
    auto stored = DetailFromText(t->store.GetString("StandardG", "nope"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->AllDetail, panel(0).DetailList.AllDetail) << "the panel shows the record";
    bool unlocked = false;
    // The comparison binds tighter than the assignment, so the flag turns true when any entry has
    // the played name and is unlocked, and stays true from then on.
    for (const AllDetail& d : stored->AllDetail) unlocked |= d.AudioName == played[0] && d.UnLock;
    EXPECT_TRUE(unlocked) << played[0];

    press(kOverReplay);
    // Replay must leave the play screen alone in the list, the game-over menu gone from it, before
    // the second game is lost.
    ASSERT_TRUE(runUntil([&] { return open() == Open{MenuType::Play}; }, 60 * 5));
    lose();
    ASSERT_TRUE(runUntil([&] { return over.IsActive; }, 120));
    press(kOverHome);
    // The game-over menu hides itself through the token home runs, and stays listed below.
    ASSERT_TRUE(runUntil([&] { return open().back() == MenuType::Home; }, 60 * 5));
    EXPECT_EQ(open(), (Open{MenuType::Over, MenuType::Home}));
    EXPECT_FALSE(over.gameObject().activeSelf());
    EXPECT_TRUE(otherErrors().empty());
}

}  // namespace
}  // namespace lanefall
