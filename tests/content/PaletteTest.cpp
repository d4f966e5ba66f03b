#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Manager.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/GameObject.hpp"
#include "platform/Image.hpp"
#include "platform/Text.hpp"
#include "support/Colours.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "ui/UiManager.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {
namespace {

using platform::Color;
using testing::ContrastRatio;
using testing::DeltaE;
using testing::Describe;

// The web's accessibility minimums: 4.5 for text, 3 for shapes that must be seen.
constexpr float kTextContrast = 4.5f;
constexpr float kShapeContrast = 3.0f;
// Palette colours are told apart at a glance; the lane backgrounds only need to differ.
constexpr float kPaletteDistance = 20.0f;
constexpr float kBackgroundDistance = 8.0f;

bool InPalette(Color c, const std::vector<Color>& palette) {
    for (const Color& p : palette)
        if (DeltaE(c, p) < 0.5f) return true;
    return false;
}

// The palettes and every menu as the game loads them, before any of them opens.
struct PaletteTest : ::testing::Test {
    void SetUp() override {
        testing::LoadGameScene(t);
        ui = Manager::UI();
        for (platform::Transform* child : ui->transform().children())
            if (auto* menu = child->gameObject().GetComponent<UiParent>()) menus.push_back(menu);
        play = dynamic_cast<PlayMenu*>(ui->GetMenu(MenuType::Play));
        ASSERT_NE(play, nullptr);
    }

    // The full-screen image a menu draws first, if it has one.
    static const platform::Image* background(const UiParent& menu) {
        for (platform::Transform* child : menu.transform().children()) {
            auto* image = child->gameObject().GetComponent<platform::Image>();
            if (image == nullptr) continue;
            if (child->sizeDelta.x >= 1080 && child->sizeDelta.y >= 1920) return image;
            return nullptr;
        }
        return nullptr;
    }

    testing::TestEngine t;
    UiManager* ui = nullptr;
    PlayMenu* play = nullptr;
    std::vector<UiParent*> menus;
};

TEST_F(PaletteTest, EveryPaletteHoldsSixColoursEasyToTellApart) {
    struct Case {
        const char* name;
        const std::vector<Color>& palette;
        float distance;
    };
    const Case cases[] = {{"AllColor", ui->AllColor, kPaletteDistance},
                          {"MenuColor", ui->MenuColor, kPaletteDistance},
                          {"ColorLine", play->ColorLine, kBackgroundDistance}};
    for (const Case& c : cases) {
        EXPECT_GE(c.palette.size(), 6u) << c.name;
        for (std::size_t i = 0; i < c.palette.size(); ++i) {
            EXPECT_FLOAT_EQ(c.palette[i].a, 1.0f) << c.name << " " << i;
            for (std::size_t j = i + 1; j < c.palette.size(); ++j)
                EXPECT_GE(DeltaE(c.palette[i], c.palette[j]), c.distance)
                    << c.name << " colours " << i << " " << Describe(c.palette[i]) << " and " << j
                    << " " << Describe(c.palette[j]) << " look alike";
        }
    }
}

TEST_F(PaletteTest, ColoursStandOutOnTheBackgroundsTheyAreDrawnOn) {
    std::vector<Color> menuBackgrounds;
    for (const UiParent* menu : menus)
        if (const platform::Image* back = background(*menu)) menuBackgrounds.push_back(back->color);
    ASSERT_FALSE(menuBackgrounds.empty());

    const platform::Image* marker = play->Target->gameObject().GetComponent<platform::Image>();
    ASSERT_NE(marker, nullptr);
    struct Case {
        const char* what;
        std::vector<Color> drawn;
        const std::vector<Color>& on;
    };
    // Menu buttons and panels on menu backgrounds; obstacles and the marker on the lanes.
    const Case cases[] = {{"MenuColor", ui->MenuColor, menuBackgrounds},
                          {"AllColor", ui->AllColor, play->ColorLine},
                          {"the marker", {marker->color}, play->ColorLine}};
    for (const Case& c : cases)
        for (const Color& drawn : c.drawn)
            for (const Color& on : c.on) {
                Color seen = testing::Over(drawn, on);
                EXPECT_GE(ContrastRatio(seen, on), kShapeContrast)
                    << c.what << " " << Describe(drawn) << " on " << Describe(on);
            }
}

// A label is drawn on the nearest image at or above it; an image in the menu palette may take
// any colour of it as its menu animates, and a label with no image above it lies on the menu's
// background.
TEST_F(PaletteTest, EveryLabelReadsOnWhatItIsDrawnOn) {
    int checked = 0;
    for (const UiParent* menu : menus) {
        const platform::Image* back = background(*menu);
        for (const platform::Text* label :
             menu->gameObject().GetComponentsInChildren<platform::Text>(true)) {
            if (label->color.a == 0) continue;
            const platform::Image* under = nullptr;
            for (platform::Transform* at = &label->transform(); at != nullptr && under == nullptr;
                 at = at == &menu->transform() ? nullptr : at->parent()) {
                auto* image = at->gameObject().GetComponent<platform::Image>();
                if (image != nullptr && image->color.a > 0.5f) under = image;
            }
            if (under == nullptr) under = back;
            if (under == nullptr) continue;  // drawn over whatever lies below the menu
            std::vector<Color> grounds{under->color};
            if (InPalette(under->color, ui->MenuColor)) grounds = ui->MenuColor;
            for (const Color& ground : grounds) {
                Color opaque = testing::Over(ground, back != nullptr ? back->color : Color{});
                EXPECT_GE(ContrastRatio(testing::Over(label->color, opaque), opaque), kTextContrast)
                    << menu->gameObject().Name() << ": '" << label->gameObject().Name() << "' ("
                    << label->text << ") " << Describe(label->color) << " on " << Describe(ground);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace lanefall
