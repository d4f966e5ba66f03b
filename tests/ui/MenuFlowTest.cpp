#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "MenuFixture.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "ui/Transition.hpp"

namespace lanefall {
namespace {

using platform::Vector2;
using platform::Vector3;
using testing::TestMenu;

// Home opens the credits, which fly their back button in and close home when it lands; the
// back button returns home behind the transition, whose covering step hides the credits.
struct MenuFlowTest : ::testing::Test, testing::MenuFixture {
    void press(Vector2 at) {
        t.backend.PressPointerAt(t.engine.FrameCount() + 1, at);
        t.Frames(1);
    }
    platform::Image& backImage() {
        return *menu(MenuType::Credit).AllButton[0]->gameObject().GetComponent<platform::Image>();
    }
    static constexpr Vector2 kCreditButton{0, 200};
    static constexpr Vector2 kBackButton{0, -700};
};

TEST_F(MenuFlowTest, OpenAnimateTransitionAndCloseDrivenByPresses) {
    load();
    t.Frames(1);
    ASSERT_EQ(open(), std::vector<MenuType>{MenuType::Home});
    TestMenu& home = menu(MenuType::Home);
    TestMenu& credit = menu(MenuType::Credit);

    press(kCreditButton);
    EXPECT_EQ(open(), (std::vector<MenuType>{MenuType::Home, MenuType::Credit}));
    EXPECT_GT(credit.sortOrder(), home.sortOrder());
    EXPECT_FALSE(home.IsActive);
    EXPECT_FALSE(credit.IsActive) << "no presses until the buttons have landed";
    EXPECT_NE(credit.AllButton[0]->localPosition, (Vector3{0, -700, 0})) << "scattered";

    Vector3 flying = credit.AllButton[0]->localPosition;
    press({flying.x, flying.y});  // its image takes no presses yet; home's background catches it
    EXPECT_EQ(credit.opened, 1);
    EXPECT_EQ(open(), (std::vector<MenuType>{MenuType::Home, MenuType::Credit}));

    t.Frames(30);  // 0.5 s
    EXPECT_EQ(credit.arrived, 1);
    EXPECT_EQ(credit.AllButton[0]->localPosition, (Vector3{0, -700, 0}));
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Credit}) << "home closed on arrival";
    EXPECT_FALSE(home.shown());
    EXPECT_TRUE(credit.IsActive);
    t.Frames(10);  // the colour fade steps every 30 ms, beside the tween
    const auto& palette = ui().MenuColor;
    EXPECT_NE(std::find(palette.begin(), palette.end(), backImage().color), palette.end());

    press(kBackButton);
    press(kBackButton);  // the first press cleared IsActive: this one does nothing
    EXPECT_EQ(open(), std::vector<MenuType>{MenuType::Credit});
    auto* transition =
        t.engine.scene().Find("Manager/UI/TransitionCanvas/Transition")->GetComponent<Transition>();
    int frames = 0;
    while (open().size() == 1 && frames++ < 60) t.Frames(1);
    EXPECT_EQ(open(), (std::vector<MenuType>{MenuType::Credit, MenuType::Home}))
        << "home on top; the credits stay listed once their token hid them";
    EXPECT_TRUE(home.shown());
    EXPECT_TRUE(home.IsActive);
    EXPECT_FALSE(credit.shown());
    EXPECT_EQ(credit.sortOrder(), 0);
    EXPECT_EQ(credit.closed, 1);

    t.Frames(60);
    EXPECT_EQ(transition->SpareTiles().size(), 144u);
    for (platform::Transform* tile : transition->transform().children())
        EXPECT_FALSE(tile->gameObject().activeSelf());

    press(kCreditButton);  // round again: the listed credits menu is reopened on top
    EXPECT_EQ(open(), (std::vector<MenuType>{MenuType::Home, MenuType::Credit}));
    EXPECT_EQ(credit.opened, 2);
    EXPECT_TRUE(t.log->Errors().empty());
}

}  // namespace
}  // namespace lanefall
