/*
 * Checks the tile transition that covers the screen between two menus: its grid, its batches per
 * fixed step, the clearing and reuse of its tiles, and the menu launch that waits for it. Frames
 * as long as one fixed step let frame counts stand for steps. SpawnTransition shows the first
 * batch within the call, the callback comes one step after the last batch, and clearing begins 0.2
 * s later. LaunchTransition opens the requested menu when the screen is covered, or at once if the
 * transition cannot run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MenuFixture.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "ui/Transition.hpp"

namespace lanefall {
namespace {

using platform::Json;

struct TransitionRig : testing::MenuFixture {
    // Finds the component by position, as the first child of UI's second child, so it depends on
    // the order of children in the scene. Edits belong before start(), which loads the scene.
    Json& transitionValues() {
        return child("UI")["children"][1]["children"][0]["components"]["Transition"];
    }
    void start() {
        load();
        t.Frames(1, platform::Engine::kFixedDeltaTime);  // one fixed step per frame from here
        trans = t.engine.scene()
                    .Find("Manager/UI/TransitionCanvas/Transition")
                    ->GetComponent<Transition>();
        // A fatal assertion needs a function that returns void, and it leaves only start(); the
        // calling test goes on.
        ASSERT_NE(trans, nullptr);
    }
    platform::Transform& area() { return *trans->transform().parent(); }
    // Includes inactive children, so spare tiles are in the list as well.
    std::vector<platform::GameObject*> tiles() const {
        std::vector<platform::GameObject*> out;
        for (platform::Transform* c : trans->transform().children())
            out.push_back(&c->gameObject());
        return out;
    }
    // A spawn activates its tiles together and then enables their images batch by batch, so this
    // count climbs while active() already stands at its full value.
    int visible() const {
        int n = 0;
        for (platform::GameObject* tile : tiles())
            n += tile->activeSelf() && tile->GetComponent<platform::Image>()->enabled ? 1 : 0;
        return n;
    }
    // Falls batch by batch while the transition clears, because cleared tiles are deactivated.
    int active() const {
        int n = 0;
        for (platform::GameObject* tile : tiles()) n += tile->activeSelf() ? 1 : 0;
        return n;
    }
    // Frames (after the call) at whose fixed step the callback ran.
    std::vector<std::uint64_t> called;
    std::function<void()> recorder() {
        return [this] { called.push_back(t.engine.FrameCount()); };
    }
    Transition* trans = nullptr;
};

struct TransitionTest : ::testing::Test, TransitionRig {};

TEST_F(TransitionTest, GridsOfTwoAreasAndTheRecomputeAfterAResize) {
    start();
    std::uint64_t at = t.engine.FrameCount();
    trans->SpawnTransition(recorder());
    // 120 divides both sides of the 1080 x 1920 area, giving 9 x 16 = 144 square tiles. The first
    // centre lies half a tile in from the top left corner: -540 + 60 = -480 and 960 - 60 = 900.
    EXPECT_EQ(trans->AllModulo(), std::vector<std::int32_t>{120});
    ASSERT_EQ(tiles().size(), 144u);
    platform::Transform& first = tiles().front()->transform();
    EXPECT_EQ(first.localPosition, (platform::Vector3{-480, 900, 0}));
    EXPECT_EQ(first.sizeDelta, (platform::Vector2{120, 120}));
    EXPECT_EQ(tiles().back()->transform().localPosition, (platform::Vector3{480, -900, 0}));
    for (platform::GameObject* tile : tiles()) {
        const auto& palette = ui().MenuColor;
        EXPECT_NE(
            std::find(palette.begin(), palette.end(), tile->GetComponent<platform::Image>()->color),
            palette.end());
    }
    // Covering, waiting and clearing take 31 steps, so the first transition is over before the
    // area is resized.
    t.Frames(40);
    ASSERT_EQ(called, std::vector<std::uint64_t>{at + 11});

    area().sizeDelta = {1080, 2337};
    trans->SpawnTransition(recorder());
    // With a height of 2337 the list is empty and the tiles are no longer square. 11 columns of
    // 108 make 1188 and 47 rows of 49.91 about 2346, so the grid is slightly larger than the area
    // on both axes.
    EXPECT_TRUE(trans->AllModulo().empty());
    EXPECT_EQ(trans->transform().sizeDelta, (platform::Vector2{1080, 2337}));
    EXPECT_EQ(active(), 11 * 47);
    float left = 1e9f, top = -1e9f;
    for (platform::GameObject* tile : tiles()) {
        if (!tile->activeSelf()) continue;
        EXPECT_FLOAT_EQ(tile->transform().sizeDelta.x, 108);
        EXPECT_NEAR(tile->transform().sizeDelta.y, 49.91f, 0.005f);
        left = std::min(left, tile->transform().localPosition.x);
        top = std::max(top, tile->transform().localPosition.y);
    }
    EXPECT_FLOAT_EQ(left, 54 - 540);
    // 1168 is half of 2337 with the fraction dropped; the top row's centre lies half a tile below
    // that.
    EXPECT_NEAR(top, 1168 - 49.91f / 2, 0.01f);
}

TEST_F(TransitionTest, CoversInElevenBatchesCallsBackOneFixedStepLaterAndClears) {
    start();
    std::uint64_t at = t.engine.FrameCount();
    trans->SpawnTransition(recorder());
    // The first entry is the batch shown during the call itself, before any frame.
    std::vector<int> shown{visible()};
    for (int i = 0; i < 11; ++i) {
        t.Frames(1);
        shown.push_back(visible());
        // After ten frames all 144 tiles show, yet the callback is still one step away.
        if (i < 10) {
            EXPECT_TRUE(called.empty()) << "covered only after the last batch";
        }
    }
    // Ten batches of 14 make 140 and the eleventh adds the last 4. The repeated 144 belongs to the
    // step in which the callback runs.
    EXPECT_EQ(shown, (std::vector<int>{14, 28, 42, 56, 70, 84, 98, 112, 126, 140, 144, 144}));
    EXPECT_EQ(called, std::vector<std::uint64_t>{at + 11});

    // 0.2 s later the tiles clear, a batch per fixed step.
    t.Frames(9);
    // 0.2 s is ten fixed steps here: after nine all tiles still stand, and the tenth clears the
    // first 14.
    EXPECT_EQ(active(), 144);
    t.Frames(1);
    EXPECT_EQ(active(), 130);
    // The remaining 130 go in nine batches of 14 and a last one of 4.
    t.Frames(10);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(trans->SpareTiles().size(), 144u);

    std::size_t objects = t.engine.scene().ObjectCount();
    trans->SpawnTransition(recorder());
    EXPECT_EQ(t.engine.scene().ObjectCount(), objects) << "spare tiles are reused";
    EXPECT_TRUE(trans->SpareTiles().empty());
    EXPECT_EQ(active(), 144);
    t.Frames(40);
    EXPECT_EQ(called.size(), 2u);
    EXPECT_EQ(trans->SpareTiles().size(), 144u);
    EXPECT_TRUE(t.log->Errors().empty());
}

TEST_F(TransitionTest, ABatchSizeOfZeroShowsOneTileAtATimeAndStillCallsBack) {
    // 145 belongs with zero and the negative value because it exceeds the 144 tiles, which also
    // leaves no whole tile per batch.
    for (int removeTotal : {0, -3, 145}) {
        TransitionRig f;
        f.transitionValues()["removeTotal"] = removeTotal;
        f.start();
        std::uint64_t at = f.t.engine.FrameCount();
        f.trans->SpawnTransition(f.recorder());
        EXPECT_EQ(f.visible(), 1) << removeTotal;
        f.t.Frames(200);
        // One tile shows in the call and 143 follow, one per step, so the callback comes in step
        // 144.
        EXPECT_EQ(f.called, std::vector<std::uint64_t>{at + 144}) << removeTotal;
        EXPECT_EQ(f.t.log->Errors(), std::vector<std::string>{
                                         "Transition: removeTotal " + std::to_string(removeTotal) +
                                         " gives no tile per batch for 144 tiles; showing one "
                                         "tile per batch"});
    }
}

TEST_F(TransitionTest, ATransitionThatCannotShowOpensTheMenuAtOnce) {
    struct Case {
        const char* what;
        std::function<void(TransitionRig&)> before;  // after start-up
        const char* error;
    };
    const Case cases[] = {
        {"an empty area",
         [](TransitionRig& f) {
             f.area().sizeDelta = {0, 0};
         },
         "Transition: nothing to cover in an area of 0 x 0; the menu opens at once"},
        {"an inactive transition", [](TransitionRig& f) { f.area().gameObject().SetActive(false); },
         "Transition: its object is inactive; the menu opens at once"},
    };
    for (const Case& c : cases) {
        TransitionRig f;
        f.start();
        c.before(f);
        f.ui().LaunchTransition(MenuType::Mode);
        // No frame has run since the launch, so the menu must have opened inside the call.
        EXPECT_EQ(f.open(), (std::vector<MenuType>{MenuType::Home, MenuType::Mode})) << c.what;
        EXPECT_EQ(f.t.log->Errors(), std::vector<std::string>{c.error}) << c.what;
    }

    {  // one loaded manager host at a time: the registry is global
        TransitionRig broken;
        // Authored data has to be changed before start() loads it, which is why this case is not
        // in the table above.
        broken.transitionValues()["ThisObj"][0]["colour"] = Json::array({1, 1, 1});
        broken.start();
        broken.ui().LaunchTransition(MenuType::Mode);
        EXPECT_EQ(broken.open(), (std::vector<MenuType>{MenuType::Home, MenuType::Mode}));
        ASSERT_EQ(broken.t.log->Errors().size(), 1u);
        EXPECT_NE(broken.t.log->Errors()[0].find("unknown member 'colour'"), std::string::npos);
    }

    // A plain MenuFixture is enough, since start() would insist on finding a Transition that this
    // case does not use.
    testing::MenuFixture none;
    none.uiValues().erase("getTrans");
    none.load();
    none.t.Frames(1);
    none.ui().LaunchTransition(MenuType::Mode);
    EXPECT_EQ(none.open(), (std::vector<MenuType>{MenuType::Home, MenuType::Mode}));
    EXPECT_EQ(none.t.log->Errors(),
              std::vector<std::string>{"No screen transition is set: the menu opens at once"});
}

TEST_F(TransitionTest, TheMenuOpensWhenCoveredAndALaterRequestWinsForBoth) {
    start();
    int closingSteps = 0;
    auto token = std::make_shared<MenuToken>();
    token->ThisAction = [&closingSteps] { ++closingSteps; };
    ui().LaunchTransition(MenuType::Mode, token);
    t.Frames(1);
    // Replaces the requested menu and also the token, here with none, while the first transition
    // is still covering.
    ui().LaunchTransition(MenuType::Score);
    t.Frames(9);
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Home}) << "not covered yet";
    // Eleven steps after the first launch the screen counts as covered, and the later request,
    // Score, is what opens.
    t.Frames(1);
    EXPECT_EQ(open(), (std::vector<MenuType>{MenuType::Home, MenuType::Score}));
    // The second launch came one frame later, so its own callback follows now and opens Score
    // again. The list stays the same, but the opened count reaches 2.
    t.Frames(1);
    EXPECT_EQ(open(), (std::vector<MenuType>{MenuType::Home, MenuType::Score}));
    EXPECT_EQ(menu(MenuType::Score).opened, 2);
    EXPECT_EQ(menu(MenuType::Mode).opened, 0);
    EXPECT_EQ(closingSteps, 0) << "the first request's token was replaced";
}

}  // namespace
}  // namespace lanefall
