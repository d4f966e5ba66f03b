/*
 * Checks how the menu manager builds its menus at start-up, keeps the list of open ones with their
 * sort orders and active flags, and rejects broken templates or values. Most tests load the
 * fixture scene and run one frame, which opens home with sort order 1, then act on the manager and
 * compare the list with the menus' own state. Table tests use a new fixture per row because an act
 * changes the whole list. The last tests check that load errors name their cause and that the
 * game's own scene loads without an error line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MenuFixture.hpp"
#include "platform/Engine.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/PlayModeToken.hpp"

namespace lanefall {
namespace {

using platform::Json;
using testing::MenuFixture;
using testing::TestMenu;

struct MenuManagerTest : ::testing::Test, MenuFixture {
    // Loading alone leaves the list empty; the frame gives the manager its first activation, which
    // opens home.
    void start() {
        load();
        t.Frames(1);
    }
};

TEST_F(MenuManagerTest, StartUpBuildsEveryMenuHiddenAndShowsHomeAtFirstActivation) {
    load();
    EXPECT_TRUE(open().empty()) << "home waits for the manager's first activation";
    const MenuType all[] = {MenuType::Home,  MenuType::Credit, MenuType::Mode,
                            MenuType::Score, MenuType::Play,   MenuType::Help};
    for (MenuType type : all) {
        TestMenu& m = menu(type);
        EXPECT_FALSE(m.shown()) << MenuTypeName(type);
        // The menu recorded this while it was being initialised, so the canvas already had its
        // plane distance then; without a canvas the value would be -1.
        EXPECT_EQ(m.planeDistanceSeenByInitializeUi, 10) << MenuTypeName(type);
        EXPECT_EQ(m.GetCanvas()->worldCamera, ui().GetCam);
        EXPECT_EQ(&m.transform().parent()->gameObject(), &ui().gameObject());
    }
    EXPECT_NE(ui().GetCam, nullptr);
    // A type for which the folder has no template gives null rather than an error.
    EXPECT_EQ(ui().GetMenu(MenuType::Bonus), nullptr);

    t.Frames(1);
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Home});
    EXPECT_TRUE(menu(MenuType::Home).shown());
    EXPECT_EQ(menu(MenuType::Home).sortOrder(), 1) << "one more than its authored 0";
    EXPECT_TRUE(menu(MenuType::Home).IsActive);
    EXPECT_TRUE(t.log->Errors().empty());
}

TEST_F(MenuManagerTest, ScreenFigures) {
    struct Case {
        // In both rows the rectangle is 1.01 times the screen (1080 * 1.01 = 1090.8) and the ratio
        // is the rectangle's width over 1920 (1090.8 / 1920 = 0.568125), the same on all three
        // axes.
        platform::Vector2 screen;
        platform::Vector2 rect;
        float ratio;
    };
    const Case cases[] = {
        {{1080, 1920}, {1090.8f, 1939.2f}, 0.568125f},
        {{720, 1280}, {727.2f, 1292.8f}, 0.37875f},
    };
    for (const Case& c : cases) {
        // The test's own fixture is never loaded here, so the global Manager leads to this one.
        MenuFixture f;
        // Has to come before load(), so that the manager starts up with this screen size.
        f.t.backend.SetScreenSize(c.screen);
        f.load();
        EXPECT_FLOAT_EQ(f.ui().RectScreenSize.x, c.rect.x);
        EXPECT_FLOAT_EQ(f.ui().RectScreenSize.y, c.rect.y);
        EXPECT_FLOAT_EQ(f.ui().RatioScreen.x, c.ratio);
        EXPECT_FLOAT_EQ(f.ui().RatioScreen.y, c.ratio);
        EXPECT_FLOAT_EQ(f.ui().RatioScreen.z, c.ratio);
    }
}

TEST_F(MenuManagerTest, OpenListSortOrdersAndActivityAcrossDisplayAndCloses) {
    using M = MenuType;
    using Types = std::vector<MenuType>;
    struct Case {
        const char* what;
        std::function<void(UiManager&)> act;  // from home alone, open with sort order 1
        Types open;
        std::vector<std::int32_t> orders;  // of the open menus, bottom first
        Types active;                      // every menu whose IsActive is set
    };
    const Case cases[] = {
        {"display over home",
         [](UiManager& ui) { ui.DisplayMenu(M::Mode); },
         {M::Home, M::Mode},
         {1, 2},
         {M::Mode}},
        {"display the top menu again",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Mode);
             // Displaying the menu that is already on top neither lists it twice nor raises its
             // sort order.
             ui.DisplayMenu(M::Mode);
         },
         {M::Home, M::Mode},
         {1, 2},
         {M::Mode}},
        {"close the bottom one by type",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Mode);
             // Mode keeps sort order 2 although it is now alone: closing does not renumber the
             // menus that stay.
             ui.CloseMenu(M::Home);
         },
         {M::Mode},
         {2},
         {M::Mode}},
        {"close one below the top by position",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Mode);
             ui.DisplayMenu(M::Play);
             // With home, Mode and Play open, position 1 is Mode. The menu below it becomes active
             // again, so home and Play are both active afterwards.
             ui.CloseMenu(1);
         },
         {M::Home, M::Play},
         {1, 3},
         {M::Home, M::Play}},
        {"close the top",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Mode);
             // Without an argument the top menu is closed, and home below it gets its active flag
             // back.
             ui.CloseMenu();
         },
         {M::Home},
         {1},
         {M::Home}},
        {"close the only menu", [](UiManager& ui) { ui.CloseMenu(); }, {}, {}, {}},
        {"positions beyond the list do nothing",
         [](UiManager& ui) {
             ui.CloseMenu(1);
             // A negative position is ignored in the same way as one past the end.
             ui.CloseMenu(-1);
         },
         {M::Home},
         {1},
         {M::Home}},
        {"types without a menu do nothing",
         [](UiManager& ui) {
             ui.DisplayMenu(M::None);
             ui.DisplayMenu(M::Transition);
             ui.DisplayMenu(M::Bonus);
             ui.CloseMenu(M::Transition);
         },
         {M::Home},
         {1},
         {M::Home}},
        {"close all from the bottom stops after the type",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Mode);
             ui.DisplayMenu(M::Play);
             // Home is at the bottom and is the type asked for, so the closing ends after one menu
             // and Mode and Play keep orders 2 and 3.
             ui.CloseAllMenu(M::Home, true);
         },
         {M::Mode, M::Play},
         {2, 3},
         {M::Play}},
        {"close all from the bottom never closes the top",
         [](UiManager& ui) {
             // Closing home empties the list, so Mode opens with order 1 and Play with 2. The type
             // asked for is then not listed: Mode is closed and the run ends at the top menu.
             ui.CloseMenu(M::Home);
             ui.DisplayMenu(M::Mode);
             ui.DisplayMenu(M::Play);
             ui.CloseAllMenu(M::Home, true);
         },
         {M::Play},
         {2},
         {M::Play}},
        {"close all from the top stops after the type",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Score);
             ui.DisplayMenu(M::Help);
             // Closes Help, then Score, and stops there. Home stays open but is not made active,
             // unlike after CloseMenu.
             ui.CloseAllMenu(M::Score, false);
         },
         {M::Home},
         {1},
         {}},
        {"close all from the top without the type closes all",
         [](UiManager& ui) {
             ui.DisplayMenu(M::Mode);
             // No open menu has this type, so nothing stops the run and home is closed as well.
             ui.CloseAllMenu(M::Bonus, false);
         },
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        MenuFixture f;
        f.load();
        // Opens home, the state from which each row's act starts.
        f.t.Frames(1);
        c.act(f.ui());
        EXPECT_EQ(f.open(), c.open) << c.what;
        std::vector<std::int32_t> orders;
        for (UiParent* m : f.ui().OpenMenus()) orders.push_back(m->GetCanvas()->sortingOrder);
        EXPECT_EQ(orders, c.orders) << c.what;
        Types active;
        // The active types are collected in the order of this list, so a row has to name them in
        // that order too. The null check is needed because GetMenu returns null for a type without
        // a menu.
        for (M type : {M::Home, M::Mode, M::Over, M::Score, M::Play, M::Credit, M::Help})
            if (UiParent* m = f.ui().GetMenu(type); m != nullptr && m->IsActive)
                active.push_back(type);
        EXPECT_EQ(active, c.active) << c.what;
        for (M type : {M::Home, M::Mode, M::Score, M::Play, M::Credit, M::Help}) {
            // Visible and listed agree here because the rows close menus through the manager; a
            // menu that closes itself would be hidden yet still listed.
            bool listed = std::find(c.open.begin(), c.open.end(), type) != c.open.end();
            EXPECT_EQ(f.menu(type).shown(), listed) << c.what << ": " << MenuTypeName(type);
            if (!listed) {
                EXPECT_EQ(f.menu(type).sortOrder(), 0) << c.what;
            }
        }
        if (c.open.empty()) {
            // With nothing open the highest order falls back to 0, so the next menu would start at
            // 1 again.
            EXPECT_EQ(f.ui().LastCanvasOrder(), 0) << c.what;
        }
    }
}

TEST_F(MenuManagerTest, AMenuOpensAboveTheHighestOpenSortOrderAndDropsToZeroOnClose) {
    start();
    ui().DisplayMenu(MenuType::Mode);
    // Set by hand to tell two rules apart: one above the highest open order gives 4, while
    // counting the open menus would give 3.
    menu(MenuType::Mode).GetCanvas()->sortingOrder = 3;
    ui().DisplayMenu(MenuType::Play);
    EXPECT_EQ(menu(MenuType::Play).sortOrder(), 4);
    // Called on the menu itself, past the manager, so the sort order and visibility change but the
    // list does not.
    menu(MenuType::Play).CloseThis();
    EXPECT_EQ(menu(MenuType::Play).sortOrder(), 0);
    EXPECT_FALSE(menu(MenuType::Play).shown());
    EXPECT_EQ(open().back(), MenuType::Play) << "a menu hidden by itself stays listed";
}

TEST_F(MenuManagerTest, SetButtonSwitchesActivityAndTheImagesPresses) {
    start();
    TestMenu& home = menu(MenuType::Home);
    ASSERT_TRUE(home.IsActive);
    // The flag belongs to the whole menu and is cleared even when there is no button to switch.
    home.setButton(false, std::vector<platform::Transform*>{});
    EXPECT_FALSE(home.IsActive);
    for (platform::Transform* b : home.AllButton)
        EXPECT_TRUE(b->gameObject().GetComponent<platform::Image>()->raycastTarget)
            << "an empty list touches no image";

    // Brings the flag and both images back on, so that the next call shows the effect of switching
    // a single button.
    home.setButton(true, home.AllButton);
    // The form for one button clears the flag of the whole menu but stops presses on that image
    // only.
    home.setButton(false, home.AllButton[1]);
    EXPECT_FALSE(home.IsActive);
    EXPECT_TRUE(home.AllButton[0]->gameObject().GetComponent<platform::Image>()->raycastTarget);
    EXPECT_FALSE(home.AllButton[1]->gameObject().GetComponent<platform::Image>()->raycastTarget);
}

TEST_F(MenuManagerTest, TokensCarryTheirKindAndAReusedTokenRunsItsStepEachTime) {
    EXPECT_EQ(MenuToken().TokenT(), TokenType::Menu);
    EXPECT_EQ(PlayModeToken().TokenT(), TokenType::PlayMode);
    EXPECT_EQ(GameOverToken().TokenT(), TokenType::GameOver);
    PlayModeToken play;
    EXPECT_EQ(play.ThisMode, GameType::Standard);
    // A new play token asks for neither custom option.
    EXPECT_FALSE(play.CustomMusique || play.CustomPath);
    EXPECT_EQ(play.Level, 0);

    start();
    int closingSteps = 0;
    auto token = std::make_shared<MenuToken>();
    token->ThisAction = [&closingSteps] { ++closingSteps; };
    // Home is already on top, so the list and its order stay as they are, but the token's step
    // runs on each call. The step is not cleared after use.
    ui().DisplayMenu(MenuType::Home, token);
    ui().DisplayMenu(MenuType::Home, token);
    EXPECT_EQ(closingSteps, 2);
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Home});
    EXPECT_EQ(menu(MenuType::Home).sortOrder(), 1);
}

TEST_F(MenuManagerTest, UpdateScaleChildScalesDirectChildrenOnly) {
    start();
    auto& objects = t.engine.scene();
    platform::GameObject& parent = objects.CreateObject("Parent");
    platform::GameObject& a = objects.CreateObject("A", &parent.transform());
    platform::GameObject& b = objects.CreateObject("B", &parent.transform());
    // A grandchild, there to show that the scaling does not go down past the first level.
    platform::GameObject& deep = objects.CreateObject("Deep", &a.transform());
    ui().UpdateScaleChild(parent.transform());
    EXPECT_EQ(a.transform().localScale, ui().RatioScreen);
    EXPECT_EQ(b.transform().localScale, ui().RatioScreen);
    EXPECT_EQ(parent.transform().localScale, platform::Vector3::One());
    EXPECT_EQ(deep.transform().localScale, platform::Vector3::One());
}

TEST_F(MenuManagerTest, AMenuSoundThatCannotLoadIsAnErrorLineAndNothingElse) {
    // Must be changed before start(), since the values are read when the scene is built.
    uiValues()["MusicOnMenu"] = Json::array({"audio/clips/missing-track"});
    start();  // the music starts while the manager initialises
    ASSERT_EQ(t.log->Errors().size(), 1u);
    EXPECT_NE(t.log->Errors()[0].find("audio/clips/missing-track"), std::string::npos);
    ui().LaunchSelectAudio();  // no button sounds authored: nothing to play
    // Still one line: the call above added none.
    EXPECT_EQ(t.log->Errors().size(), 1u);
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Home});
}

TEST(MenuTemplates, ABrokenTemplateFailsStartUpNamingTheFileAndTheName) {
    struct Case {
        const char* folder;
        // Every one of these must appear in the error text: the file at fault and, where there is
        // one, the wrong name or the clash.
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"unknown-operation", {"MenuUI/Home.json", "'PlayButon'", "'Play'"}},
        {"unknown-node", {"MenuUI/Home.json", "'Buttons/Paly'"}},
        {"unknown-component", {"MenuUI/Home.json", "'HomeMenuu'"}},
        {"no-menu", {"MenuUI/Home.json", "no menu component"}},
        {"same-type", {"MenuUI/B.json", "MenuUI/A.json", "Score"}},
    };
    for (const Case& c : cases) {
        // Only the menu templates come from the broken folder; the scene itself is still the good
        // one.
        MenuFixture f(testing::kUiFixtures / "broken" / c.folder);
        // Left in, the curve lookup could fail first and hide the template error that the row is
        // about.
        f.uiValues().erase("DefaultAnime");  // no curves in these folders
        try {
            f.load();
            // Records a failure without leaving the loop, so the other folders are still tried.
            ADD_FAILURE() << c.folder << " loaded";
        } catch (const platform::TemplateError& e) {
            for (const std::string& name : c.named)
                EXPECT_NE(std::string(e.what()).find(name), std::string::npos)
                    << c.folder << ": " << e.what();
        }
    }
}

TEST(MenuTemplates, BadManagerValuesFailTheSceneNamingTheField) {
    struct Case {
        const char* field;
        Json value;
        // Text the message must contain: the quoted field name, or for DefaultAnime the path that
        // could not be found.
        const char* named;
    };
    const Case cases[] = {
        {"MenuColour", Json::array(), "'MenuColour'"},
        {"DefaultAnime", "data/curves/Missing", "data/curves/Missing"},
        {"GetCam", "UI/TransitionCanvas", "'GetCam'"},
        {"getTrans", "UI/Camera", "'getTrans'"},
        {"AllColor", Json::array({Json::array({1, 0})}), "'AllColor'"},
    };
    for (const Case& c : cases) {
        MenuFixture f;
        // Each fixture reads the scene afresh, so exactly one value is wrong in each row.
        f.uiValues()[c.field] = c.value;
        try {
            f.load();
            ADD_FAILURE() << c.field << " accepted";
        } catch (const platform::TemplateError& e) {
            std::string what = e.what();
            // The message has to name the scene file as well as the field, so that an author knows
            // where to look.
            EXPECT_NE(what.find("scene.json"), std::string::npos) << what;
            EXPECT_NE(what.find(c.named), std::string::npos) << what;
        }
    }
}

TEST(MenuTemplates, TheGamesOwnSceneAndMenusLoadCleanly) {
    // Uses the plain engine instead of the fixture, so the assets are the game's own and TestMenu
    // is not registered.
    testing::TestEngine t;
    RegisterGameComponents(t.engine.templates().Components());
    t.engine.LoadScene(t.engine.assets().Load("scene"), "scene.json");
    t.Frames(2);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(t.log->Errors().empty()) << t.log->Errors().front();
    // Counts the .json files directly in the folder; subfolders are not searched.
    std::size_t templates = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(LANEFALL_ASSETS) / "MenuUI"))
        templates += entry.path().extension() == ".json" ? 1 : 0;
    std::size_t menus = 0;
    // A menu whose type is not in this list is not counted, so a new menu type has to be added
    // here or the totals below differ.
    for (MenuType type : {MenuType::Home, MenuType::Mode, MenuType::Over, MenuType::Score,
                          MenuType::Play, MenuType::Credit, MenuType::Help, MenuType::Bonus,
                          MenuType::Options, MenuType::Calibration})
        menus += Manager::UI()->GetMenu(type) != nullptr ? 1 : 0;
    // Equal totals show that each template led to a menu of its own type.
    EXPECT_EQ(menus, templates);
    EXPECT_NE(Manager::UI()->GetCam, nullptr);
    EXPECT_FALSE(Manager::UI()->MenuColor.empty());
}

}  // namespace
}  // namespace lanefall
