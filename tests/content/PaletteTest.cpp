#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Manager.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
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
                          {"ColorLine", play->lanes().ColorLine, kBackgroundDistance}};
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

    const platform::Image* marker =
        play->marker().Target->gameObject().GetComponent<platform::Image>();
    ASSERT_NE(marker, nullptr);
    struct Case {
        const char* what;
        std::vector<Color> drawn;
        const std::vector<Color>& on;
    };
    // Menu buttons and panels on menu backgrounds; obstacles and the marker on the lanes.
    const Case cases[] = {{"MenuColor", ui->MenuColor, menuBackgrounds},
                          {"AllColor", ui->AllColor, play->lanes().ColorLine},
                          {"the marker", {marker->color}, play->lanes().ColorLine}};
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

// Every colour of the palettes drawn on every panel and button of every menu: what the game
// then draws keeps the element against what lies under it, the buttons on it and every label
// legible (a pink panel once hid its own pink button).
TEST_F(PaletteTest, EveryPaletteColourDrawnOnAnyPanelOrButtonStaysLegible) {
    auto covering = [](const platform::Image* i) { return i != nullptr && i->color.a > 0.5f; };
    // The labels and covering images right on an element, as it draws them.
    struct On {
        std::vector<platform::Text*> labels;
        std::vector<platform::Image*> images;
    };
    std::function<void(platform::Transform&, On&)> collect = [&](platform::Transform& at, On& on) {
        if (auto* text = at.gameObject().GetComponent<platform::Text>()) on.labels.push_back(text);
        for (platform::Transform* child : at.children()) {
            auto* image = child->gameObject().GetComponent<platform::Image>();
            if (covering(image))
                on.images.push_back(image);
            else
                collect(*child, on);
        }
    };
    std::vector<Color> palette = ui->MenuColor;
    palette.insert(palette.end(), ui->AllColor.begin(), ui->AllColor.end());
    int checked = 0;
    for (const UiParent* menu : menus) {
        const platform::Image* back = background(*menu);
        for (platform::Image* image :
             menu->gameObject().GetComponentsInChildren<platform::Image>(true)) {
            if (image == back || !covering(image)) continue;
            On on;
            collect(image->transform(), on);
            const bool button = image->gameObject().GetComponent<platform::Button>() != nullptr;
            if (!button && on.images.empty()) continue;
            std::optional<Color> ground;
            for (platform::Transform* at = image->transform().parent(); at && !ground;
                 at = at->parent())
                if (auto* under = at->gameObject().GetComponent<platform::Image>(); covering(under))
                    ground = under->color;
            // Every colour of what the draw may change, to put back after each colour.
            std::vector<std::pair<Color*, Color>> saved;
            for (auto* x : menu->gameObject().GetComponentsInChildren<platform::Image>(true))
                saved.push_back({&x->color, x->color});
            for (auto* x : menu->gameObject().GetComponentsInChildren<platform::Text>(true))
                saved.push_back({&x->color, x->color});
            const std::string name = menu->gameObject().Name() + "/" + image->gameObject().Name();
            for (const Color& drawn : palette) {
                image->color = ui->KeepLegible(*image, drawn);
                const Color c = image->color;
                if (ground) {
                    EXPECT_GE(ContrastRatio(testing::Over(c, *ground), *ground), kShapeContrast)
                        << name << " drawn " << Describe(drawn) << " on " << Describe(*ground);
                }
                for (const platform::Text* label : on.labels)
                    EXPECT_GE(ContrastRatio(testing::Over(label->color, c), c), kTextContrast)
                        << name << " drawn " << Describe(drawn) << ": '" << label->text << "'";
                for (const platform::Image* inner : on.images) {
                    if (inner->gameObject().GetComponent<platform::Button>() == nullptr) continue;
                    EXPECT_GE(ContrastRatio(inner->color, c), kShapeContrast)
                        << name << " drawn " << Describe(drawn) << ": its button '"
                        << inner->gameObject().Name() << "' " << Describe(inner->color);
                    On innerOn;
                    collect(inner->transform(), innerOn);
                    for (const platform::Text* label : innerOn.labels)
                        EXPECT_GE(
                            ContrastRatio(testing::Over(label->color, inner->color), inner->color),
                            kTextContrast)
                            << name << " drawn " << Describe(drawn) << ": '" << label->text
                            << "' on its button";
                }
                ++checked;
                for (auto& [where, was] : saved) *where = was;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace lanefall
