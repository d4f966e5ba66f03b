/*
 * Checks how the heads-up display of a practice game is laid out and drawn. The fixture opens the
 * play menu, lets it run for three seconds and then writes long texts into the labels. One test
 * measures those texts with the game's font and compares their boxes, in layout units, at several
 * window shapes and text sizes. The other feeds two hits to the error bar, draws the scene off
 * screen and samples the pixels.
 */
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Manager.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PlayMenu.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Letterbox.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/sdl/SdlRenderer.hpp"
#include "support/PlayMenuAccess.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::Letterbox;
using platform::Vector2;

// Edges in layout units, with y growing upwards.
struct Box {
    std::string name;
    float left, right, bottom, top;
};

// Boxes that only touch do not overlap: a right edge at 10 beside a left edge at 10 passes.
bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// The heads-up display of a practice game in play, its labels at their longest.
struct HudLook : ::testing::Test {
    void SetUp() override {
        testing::LoadGameScene(t);
        t.Frames(1);
        auto token = std::make_shared<PlayModeToken>();
        token->Practice = 50;
        token->PracticeGoesOn = true;
        Manager::UI()->DisplayMenu(MenuType::Play, token);
        t.Frames(180, 1.0f / 60);
        play = dynamic_cast<PlayMenu*>(Manager::UI()->GetMenu(MenuType::Play));
        ASSERT_NE(play, nullptr);
        hud = play->flow().hud;
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(hud->view().Mode, nullptr);
        ASSERT_NE(hud->view().ErrorBar, nullptr);
        ASSERT_NE(hud->view().PauseButton, nullptr);
        PlayMenuAccess::marker(*play).autoValidate = false;
        // Written straight into the labels after the game has run, so the layout test has to call
        // Layout itself before measuring.
        hud->view().Title->text = "Windowsill";
        hud->view().Level->text = "Tutorial";
        hud->view().Mode->text = "Practice 50 % \u00b7 12 misses";
        hud->view().Mode->gameObject().SetActive(true);
        hud->view().Score->text = "Score 99999";
        hud->view().Combo->text = "Combo 9999";
        hud->view().Judgement->text = "Great \u00b7 Early";
        hud->view().Judgement->gameObject().SetActive(true);
        loop = play->flow().sectionLoop;
        ASSERT_NE(loop, nullptr);
        ASSERT_NE(loop->view().Hint, nullptr);
        ASSERT_TRUE(loop->view().Hint->gameObject().activeInHierarchy());
        loop->view().Hint->text = "Looping 10:00\u201310:59 \u00b7 Backspace clears";
        ASSERT_EQ(TTF_Init(), 0);
        // The size given here does not matter, since drawn sets its own for the label it measures.
        font = TTF_OpenFont(platform::DefaultFontPath().c_str(), 100);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        // Also runs when an assertion in SetUp has failed, so the font may be null; it has to be
        // closed before TTF_Quit.
        if (font != nullptr) TTF_CloseFont(font);
        TTF_Quit();
    }

    // A label as the renderer draws it: its text's own extent at its pixel size, placed by its
    // alignment in its rectangle, in layout units.
    Box drawn(const platform::Text& label, const Letterbox& box) {
        const int px = std::max(1, static_cast<int>(std::lround(label.fontSize * box.scale)));
        TTF_SetFontSize(font, px);
        int w = 0, h = 0;
        TTF_SizeUTF8(font, label.text.c_str(), &w, &h);
        const float width = static_cast<float>(w) / box.scale;
        const float height = static_cast<float>(h) / box.scale;
        const platform::Transform& at = label.gameObject().transform();
        const Vector2 c{at.position().x, at.position().y};
        const float half = at.sizeDelta.x / 2;
        // With the centre at 0, a rectangle 400 wide and a text 100 wide, the text starts at -200
        // when aligned left, at 100 when aligned right and at -50 otherwise.
        const float left = label.alignment == platform::TextAlignment::Left    ? c.x - half
                           : label.alignment == platform::TextAlignment::Right ? c.x + half - width
                                                                               : c.x - width / 2;
        // Wider than its rectangle, the line would wrap onto another.
        EXPECT_LE(width, at.sizeDelta.x + 1)
            << label.gameObject().Name() << " '" << label.text << "' wraps at " << px << " px";
        return {label.gameObject().Name(), left, left + width, c.y - height / 2, c.y + height / 2};
    }
    static Box rect(const platform::Transform& t, const std::string& name) {
        const Vector2 c{t.position().x, t.position().y};
        return {name, c.x - t.sizeDelta.x / 2, c.x + t.sizeDelta.x / 2, c.y - t.sizeDelta.y / 2,
                c.y + t.sizeDelta.y / 2};
    }

    testing::TestEngine t;
    // Borrowed from the scene that t holds; only the font is the fixture's to free.
    PlayMenu* play = nullptr;
    PlayHud* hud = nullptr;
    PracticeLoop* loop = nullptr;
    TTF_Font* font = nullptr;
};

// Nothing of the display overlaps anything else of it, nor the targets, at any window shape
// and at each text size: the rows are laid out from the sizes of their texts.
TEST_F(HudLook, NothingOverlapsAtAnyShapeOrTextSize) {
    std::vector<platform::Text*> labels{hud->view().Title, hud->view().Level, hud->view().Mode,
                                        hud->view().Score, hud->view().Combo, hud->view().Judgement,
                                        loop->view().Hint};
    // Kept because the loop overwrites the sizes: scaling the current ones would make 1.25 and
    // then 1.5 multiply to 1.875.
    std::vector<float> authored;
    for (platform::Text* label : labels) authored.push_back(label->fontSize);
    for (float size : {1.0f, 1.25f, 1.5f}) {
        for (std::size_t i = 0; i < labels.size(); ++i) labels[i]->fontSize = authored[i] * size;
        hud->Layout();
        t.Frames(1);  // the loop's hint follows the line it hangs from
        for (auto [w, h] :
             {std::pair{540, 960}, {1080, 1920}, {960, 540}, {1920, 1080}, {400, 1000}}) {
            SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << size * 100 << " %");
            const Letterbox box = Letterbox::Fit(w, h);
            std::vector<Box> boxes;
            for (platform::Text* label : labels) boxes.push_back(drawn(*label, box));
            boxes.push_back(rect(*hud->view().PauseButton, "PauseButton"));
            boxes.push_back(rect(hud->view().ErrorBar->transform(), "ErrorBar"));
            boxes.push_back(rect(hud->view().Progress->gameObject().transform(), "Progress"));
            for (const platform::Transform* target : play->lanes().TargetPos) {
                Box b = rect(*target, "Target");
                // The target's own rectangle gives its sides, while its height and row come from
                // the display's view.
                b.bottom = hud->view().targetRow - hud->view().targetHeight / 2;
                b.top = hud->view().targetRow + hud->view().targetHeight / 2;
                boxes.push_back(b);
            }
            // Takes each pair once and leaves out pairs of two targets; only the display's parts
            // are checked against them.
            for (std::size_t a = 0; a < boxes.size(); ++a)
                for (std::size_t b = a + 1; b < boxes.size(); ++b)
                    if (boxes[a].name != "Target" || boxes[b].name != "Target") {
                        EXPECT_FALSE(Overlap(boxes[a], boxes[b]))
                            << boxes[a].name << " and " << boxes[b].name;
                    }
            // The layout reaches from -540 to 540 across and from -960 to 960 upwards; half a unit
            // more is tolerated.
            for (const Box& b : boxes) {
                EXPECT_GE(b.left, -540.5f) << b.name;
                EXPECT_LE(b.right, 540.5f) << b.name;
                EXPECT_GE(b.bottom, -960.5f) << b.name;
                EXPECT_LE(b.top, 960.5f) << b.name;
            }
        }
    }
}

// The hit-error bar as drawn: under the targets, its Perfect zone in the middle, a tick for
// each hit (late ones right of the centre, early ones left), the older ones fainter.
TEST_F(HudLook, TheHitErrorBarShowsInPlay) {
    const float speed = 571;  // units a second, Standard's level 0
    // Turns a distance into the time it takes at this speed: 57.1 units at 571 a second last 100
    // ms.
    const float goodMs = PlayHud::kGoodDistance / speed * 1000;
    // The late hit goes in first and so is the older, fainter tick, which the brightness checks
    // rely on.
    hud->ShowHitError(goodMs / 2, speed);   // late, half the bar's half
    hud->ShowHitError(-goodMs / 2, speed);  // early
    t.Frames(1);
    std::string why;
    auto renderer = platform::SdlRenderer::Offscreen(540, 960, platform::DefaultFontPath(), why);
    ASSERT_NE(renderer, nullptr) << why;
    renderer->Draw(t.engine.scene());
    const auto pixels = renderer->ReadPixels();
    const Letterbox box = Letterbox::Fit(540, 960);
    const platform::Transform& bar = hud->view().ErrorBar->transform();
    const float y = bar.position().y;
    const float half = bar.sizeDelta.x / 2;
    // Reads one pixel at the bar's middle height; x counts from the centre of the layout, where
    // the bar is taken to be centred.
    auto at = [&](float x) {
        const Vector2 p = box.ToPixels({x, y});
        return pixels.At(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    auto brightness = [](platform::Color c) { return c.r + c.g + c.b; };
    // The ticks are white on a tinted bar.
    const platform::Color late = at(half / 2), early = at(-half / 2);
    // 0.55 lies just beside the late tick at 0.5, and 0.2 lies between the centre and that tick,
    // so both read the bar itself.
    const platform::Color zoneGreat = at(half * 0.55f), zonePerfect = at(half * 0.2f);
    // Three channels add up to 3 for white, so 2.7 asks for a nearly white tick; the older late
    // one need only beat the bar beside it by 0.3.
    EXPECT_GT(brightness(late), brightness(zoneGreat) + 0.3f) << "the late tick";
    EXPECT_GT(brightness(early), 2.7f) << "the early tick";
    EXPECT_GT(brightness(early), brightness(late)) << "the newer tick is the brighter";
    EXPECT_NE(zonePerfect.r, zoneGreat.r);
    // Above the score row and below the targets.
    EXPECT_LT(y + bar.sizeDelta.y / 2, hud->view().targetRow - hud->view().targetHeight / 2);
    EXPECT_GT(y - bar.sizeDelta.y / 2,
              hud->view().Score->gameObject().transform().position().y +
                  hud->view().Score->gameObject().transform().sizeDelta.y / 2);
}

}  // namespace
}  // namespace lanefall
