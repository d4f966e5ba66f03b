/*
 * Opens the menus built from the JSON templates one at a time, draws them off screen and checks
 * what the pixels show. The templates found on disk become the test parameters, and SetUp finds
 * the matching menu, opens it, lets it settle, draws it and builds a draw list from the same
 * scene. The first two tests go through that list and read the pixels of an item that no later
 * image or slider covers. The last draws the scene again at larger text sizes and compares the
 * text boxes with those at 100 %.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Manager.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/base/Json.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/DrawList.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Letterbox.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/sdl/SdlRenderer.hpp"
#include "support/Colours.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {
namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::DrawList;
using platform::Letterbox;
using platform::Vector2;

constexpr int kWidth = 540, kHeight = 960;
// Long enough for every opening animation (the longest lasts a second).
constexpr int kSettleFrames = 180;
// Channels may differ this much from the image's colour (tint rounding, filtering).
constexpr float kTolerance = 0.025f;
constexpr float kTextContrast = 4.5f;

// Called while the tests are being registered, before a fixture exists, so it relies on the file
// system alone. The order of a directory walk is unspecified; sorting keeps the tests in the same
// order from run to run.
std::vector<fs::path> MenuTemplates() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(LANEFALL_ASSETS) / "MenuUI"))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// What the game hands a menu that opens with a token; the others open as home opens them.
std::shared_ptr<MenuTokenAbstract> TokenFor(MenuType type) {
    if (type == MenuType::Play) return std::make_shared<PlayModeToken>();
    if (type == MenuType::Over) {
        auto game = std::make_shared<PlayModeToken>();
        game->CustomMusique = true;  // a game on one chosen song shows the perfect marker
        auto over = std::make_shared<GameOverToken>();
        over->AllScore = {3, 2, 3, 1, 0, 3};
        over->playToke = game;
        return over;
    }
    return nullptr;
}

// Compares the channels one by one and leaves alpha out.
bool Near(Color a, Color b, float tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Whether a colour is the other one darkened or lightened, as a colour moved for contrast is.
bool ShadeOf(Color shade, Color of) {
    if (Near(shade, of, 1e-3f)) return true;
    // Mixing towards black (0) or white (1) moves the channels by the same share t. From (0.8,
    // 0.4, 0.2) to (0.4, 0.2, 0.1) t is 0.5 in all three towards black, so it is a shade; towards
    // white the first channel gives -2 and fails.
    for (float target : {0.0f, 1.0f}) {
        float amount = -1;
        bool fits = true;
        for (auto [s, o] : {std::pair{shade.r, of.r}, {shade.g, of.g}, {shade.b, of.b}}) {
            // A channel already at the target cannot move, so it must be unchanged; working out
            // its share would divide by almost zero.
            if (std::abs(target - o) < 1e-3f) {
                fits = fits && std::abs(s - o) < 1e-3f;
                continue;
            }
            const float t = (s - o) / (target - o);
            if (amount < 0) amount = t;
            fits = fits && t >= -1e-3f && t <= 1 + 1e-3f && std::abs(t - amount) < 2e-3f;
        }
        if (fits) return true;
    }
    return false;
}

bool Inside(const DrawList::Item& item, Vector2 p) {
    return std::abs(p.x - item.centre.x) <= item.size.x / 2 &&
           std::abs(p.y - item.centre.y) <= item.size.y / 2;
}

// A node's path under the menu's root, as the template names it.
std::string PathOf(const platform::GameObject& object, const platform::GameObject& root) {
    std::string path;
    // Builds the same kind of key as AuthoredColours, without the root's own name: a Play node in
    // a Panel under the root gives "/Panel/Play". An object outside the root gives an empty path.
    for (const platform::Transform* at = &object.transform(); at != &root.transform();
         at = at->parent()) {
        if (at == nullptr) return {};
        path = "/" + at->gameObject().Name() + path;
    }
    return path;
}

void AuthoredColours(const platform::Json& node, const std::string& path,
                     std::map<std::string, Color>& out) {
    // Fills out with path and colour for the nodes below this one that have an image. The node
    // passed in first, the root, is not entered itself. An image without a colour counts as white,
    // and of two nodes with the same path the later one wins.
    for (const auto& child : node.value("children", platform::Json::array())) {
        std::string at = path + "/" + child.value("name", std::string("Node"));
        if (child.contains("image"))
            out[at] = child["image"].value("color", platform::Json::array({1, 1, 1})).get<Color>();
        AuthoredColours(child, at, out);
    }
}

// One menu opened the way the game opens it, left to settle and drawn off screen.
struct MenuLooks : ::testing::TestWithParam<fs::path> {
    void SetUp() override {
        std::ifstream in(GetParam());
        platform::Json json = platform::Json::parse(in);
        AuthoredColours(json, "", authored);

        testing::LoadGameScene(t);
        t.Frames(1);  // home is the first screen
        UiManager& ui = *Manager::UI();
        // The template's root name is the link between the file and the menu built from it.
        for (platform::Transform* child : ui.transform().children())
            if (child->gameObject().Name() == json.value("name", std::string("Node")))
                menu = child->gameObject().GetComponent<UiParent>();
        ASSERT_NE(menu, nullptr) << "no menu built from " << GetParam();
        // Home is already on screen after the first frame.
        if (menu->ThisType() != MenuType::Home)
            ui.DisplayMenu(menu->ThisType(), TokenFor(menu->ThisType()));
        t.Frames(kSettleFrames, 1.0f / 60);
        ASSERT_TRUE(menu->gameObject().activeInHierarchy());

        std::string why;
        renderer =
            platform::SdlRenderer::Offscreen(kWidth, kHeight, platform::DefaultFontPath(), why);
        ASSERT_NE(renderer, nullptr) << why;
        // LANEFALL_MENU_SHOTS keeps the pictures in a folder to look at.
        const char* keep = std::getenv("LANEFALL_MENU_SHOTS");
        const std::string stem = GetParam().stem().string();
        shot = keep != nullptr
                   ? fs::path(keep) / (stem + ".png")
                   : fs::temp_directory_path() /
                         ("lanefall-menu-" + std::to_string(::getpid()) + "-" + stem + ".png");
        // Asked for before Draw, so that the frame about to be drawn is the one captured;
        // CaptureState then tells whether the file was written.
        renderer->CaptureFrame(t.engine.FrameCount(), shot);
        renderer->Draw(t.engine.scene());
        ASSERT_EQ(renderer->CaptureState(), platform::SdlRenderer::Capture::Written);
        if (keep == nullptr) fs::remove(shot);
        pixels = renderer->ReadPixels();
        // Built with no frame run since the drawing, so the items and the pixels show the same
        // moment.
        list.Build(t.engine.scene());
        canvas = menu->gameObject().GetComponent<platform::Canvas>();
    }

    // The pixels of a rectangle's middle part that no later image or bar covers.
    std::vector<Color> visible(std::size_t index, float part) const {
        const DrawList::Item& item = list.Items()[index];
        Letterbox box = Letterbox::Fit(kWidth, kHeight);
        // Layout y grows upwards and pixel y downwards, so the top left corner takes plus half the
        // height. With part 0.5 the middle half is taken both ways, a quarter of the area.
        Vector2 from = box.ToPixels(
            {item.centre.x - item.size.x * part / 2, item.centre.y + item.size.y * part / 2});
        Vector2 to = box.ToPixels(
            {item.centre.x + item.size.x * part / 2, item.centre.y - item.size.y * part / 2});
        std::vector<Color> out;
        for (int y = std::max(0, static_cast<int>(from.y)); y < std::min(kHeight, int(to.y)); ++y)
            for (int x = std::max(0, static_cast<int>(from.x)); x < std::min(kWidth, int(to.x));
                 ++x) {
                // Asks at the pixel's centre; a pixel that has no place in the layout is skipped.
                std::optional<Vector2> at =
                    box.ToLayout({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                if (!at) continue;
                bool covered = false;
                // Later items lie on top. Texts are not counted as covering, so a button's label
                // remains among the pixels of the button; an image covers by its whole rectangle,
                // whatever its alpha.
                for (std::size_t k = index + 1; k < list.Items().size() && !covered; ++k) {
                    const DrawList::Item& above = list.Items()[k];
                    covered = (above.kind == DrawList::Kind::Image ||
                               above.kind == DrawList::Kind::Slider) &&
                              Inside(above, *at);
                }
                if (!covered) out.push_back(pixels.At(x, y));
            }
        return out;
    }

    static Color MostCommon(const std::vector<Color>& colours) {
        // Counts colours as whole steps from 0 to 255, so that 0.5 becomes 128 and tiny
        // differences fall together.
        std::map<std::array<int, 3>, int> seen;
        for (const Color& c : colours)
            ++seen[{static_cast<int>(std::lround(c.r * 255)),
                    static_cast<int>(std::lround(c.g * 255)),
                    static_cast<int>(std::lround(c.b * 255))}];
        // On a tie the first in the map's order wins. An empty list has no best entry to read, so
        // callers check for pixels first.
        auto best = std::max_element(seen.begin(), seen.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
        auto channel = [](int v) { return static_cast<float>(v) / 255.0f; };
        return {channel(best->first[0]), channel(best->first[1]), channel(best->first[2]), 1};
    }

    std::map<std::string, Color> authored;
    testing::TestEngine t;
    // menu, canvas and the elements of the list's items point into the scene held by t.
    UiParent* menu = nullptr;
    const platform::Canvas* canvas = nullptr;
    std::unique_ptr<platform::SdlRenderer> renderer;
    fs::path shot;
    platform::SdlRenderer::Pixels pixels;
    DrawList list;
};

// The background and every button show their colour: the template's own, or one of the palette
// the menu animates it to.
TEST_P(MenuLooks, BackgroundAndButtonsShowTheirColours) {
    UiManager& ui = *Manager::UI();
    std::vector<Color> palettes = ui.MenuColor;
    palettes.insert(palettes.end(), ui.AllColor.begin(), ui.AllColor.end());
    if (auto* play = dynamic_cast<PlayMenu*>(menu)) {
        palettes.insert(palettes.end(), play->lanes().ColorLine.begin(),
                        play->lanes().ColorLine.end());
        palettes.push_back(play->lanes().ColorUnusedLine);  // a slot no lane of the level takes
    }
    // Counts the items whose pixels were compared, so that skipping them all fails the test.
    int checked = 0;
    for (std::size_t i = 0; i < list.Items().size(); ++i) {
        const DrawList::Item& item = list.Items()[i];
        if (item.canvas != canvas || item.kind != DrawList::Kind::Image) continue;
        const platform::GameObject& object = item.element->gameObject();
        // The background is a direct child of the menu that fills at least the whole layout; other
        // images count only if they carry a button.
        const bool back = object.transform().parent() == &menu->transform() &&
                          item.size.x >= Letterbox::kLayoutWidth &&
                          item.size.y >= Letterbox::kLayoutHeight;
        if (!back && object.GetComponent<platform::Button>() == nullptr) continue;
        const Color colour = item.image().color;
        // A see-through colour mixes with what lies beneath, so the pixels would not match it.
        if (colour.a < 0.99f) continue;
        const std::string path = PathOf(object, menu->gameObject());
        auto it = authored.find(path);
        ASSERT_NE(it, authored.end()) << path << " is not in the template";
        // A colour may be moved lighter or darker to stand out on the panel it lies on.
        bool expected = ShadeOf(colour, it->second);
        for (const Color& c : palettes) expected = expected || ShadeOf(colour, c);
        EXPECT_TRUE(expected) << path << " has the colour " << testing::Describe(colour)
                              << ", neither its own nor one of a palette, nor a shade of them";

        std::vector<Color> seen = visible(i, 0.5f);
        if (seen.size() < 16) continue;  // hidden behind something drawn later
        auto matching = std::count_if(seen.begin(), seen.end(),
                                      [&](Color c) { return Near(c, colour, kTolerance); });
        // Half of the pixels are enough, because the button's label may take some of them: of 1000
        // pixels 500 pass and 499 do not.
        EXPECT_GE(matching * 2, static_cast<long>(seen.size()))
            << path << ": " << testing::Describe(colour) << " is not what its middle shows ("
            << testing::Describe(MostCommon(seen)) << " mostly) in " << shot.filename();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Every label leaves pixels of its colour that stand out from what it is drawn on.
TEST_P(MenuLooks, LabelsAreDrawnAndReadable) {
    for (std::size_t i = 0; i < list.Items().size(); ++i) {
        const DrawList::Item& item = list.Items()[i];
        if (item.canvas != canvas || item.kind != DrawList::Kind::Text) continue;
        const platform::Text& label = item.text();
        if (label.text.find_first_not_of(' ') == std::string::npos || label.color.a < 0.99f)
            continue;
        const std::string path = PathOf(item.element->gameObject(), menu->gameObject());
        std::vector<Color> seen = visible(i, 1.0f);
        if (seen.empty()) continue;
        // Takes the most common colour in the label's rectangle as the ground, which holds as long
        // as the letters cover less of it than what lies behind them.
        const Color ground = MostCommon(seen);
        // Smoothed edges of letters blend into the ground, so a pixel counts when it is near the
        // label's colour and clearly away from the ground's. A label in the colour of its ground
        // therefore has no ink.
        auto ink = std::count_if(seen.begin(), seen.end(), [&](Color c) {
            return Near(c, label.color, 0.1f) && !Near(c, ground, 0.2f);
        });
        EXPECT_GE(ink, 10) << path << " ('" << label.text << "') draws nothing in "
                           << shot.filename();
        EXPECT_GE(testing::ContrastRatio(label.color, ground), kTextContrast)
            << path << " ('" << label.text << "') " << testing::Describe(label.color) << " on "
            << testing::Describe(ground);
    }
}

// At every text size, in a phone's portrait window and in landscape, each label stays on
// screen and inside its box as far as it was at 100 %, and no two labels come to overlap.
TEST_P(MenuLooks, LargerTextStaysInItsBoxAndOverlapsNothing) {
    struct Box {
        float x, y, w, h;
    };
    struct Drawn {
        const platform::Text* text;
        Box box;   // where its text went
        Box room;  // its element's rectangle
    };
    auto draw = [&](int w, int h, float scale) {
        // The list built below has to see the same scale as the renderer, so the scale is set on
        // the scene before both.
        t.engine.scene().SetTextScale(scale);
        std::string why;
        auto r = platform::SdlRenderer::Offscreen(w, h, platform::DefaultFontPath(), why);
        EXPECT_NE(r, nullptr) << why;
        std::vector<Drawn> out;
        if (r == nullptr) return out;
        r->DrawEveryFrameWhole(true);
        r->Draw(t.engine.scene());
        const Letterbox box = Letterbox::Fit(w, h);
        DrawList drawn;
        drawn.Build(t.engine.scene());
        // Pairs a box with its list item by the address of the text, which brings together where
        // the letters went and the rectangle meant for them.
        for (const auto& b : r->TextBoxes())
            for (const DrawList::Item& item : drawn.Items())
                if (item.kind == DrawList::Kind::Text && item.canvas == canvas &&
                    &item.text() == b.text) {
                    Vector2 c = box.ToPixels(item.centre);
                    const float rw = item.size.x * box.scale, rh = item.size.y * box.scale;
                    out.push_back(
                        {b.text, {b.x, b.y, b.w, b.h}, {c.x - rw / 2, c.y - rh / 2, rw, rh}});
                }
        t.engine.scene().SetTextScale(1);
        return out;
    };
    auto overlap = [](const Box& a, const Box& b) {
        // Needs more than one pixel of shared width and of shared height, so boxes that merely
        // touch do not count.
        const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
        const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
        return w > 1 && h > 1;
    };
    // How far a box reaches out of its room, on its worst side.
    auto beyond = [](const Box& box, const Box& room) {
        // For a room from 10 to 110 and a box from 4 to 114, the box reaches out 6 on the left and
        // 4 on the right, so the answer is 6. A box within its room gives 0.
        return std::max({room.x - box.x, box.x + box.w - room.x - room.w, room.y - box.y,
                         box.y + box.h - room.y - room.h, 0.0f});
    };
    const std::pair<int, int> windows[] = {{kWidth, kHeight}, {kHeight, kWidth}};
    for (auto [w, h] : windows) {
        // The boxes at 100 % are the yardstick: a label already 3 px outside its room may reach
        // out 4.5 px when enlarged, but no further.
        const std::vector<Drawn> plain = draw(w, h, 1);
        for (float scale : {1.25f, 1.5f}) {
            const std::vector<Drawn> big = draw(w, h, scale);
            // Index i has to mean the same label in both lists, which unequal lengths would rule
            // out.
            ASSERT_EQ(big.size(), plain.size());
            for (std::size_t i = 0; i < big.size(); ++i) {
                const std::string name = PathOf(big[i].text->gameObject(), menu->gameObject()) +
                                         " ('" + big[i].text->text + "') at " + std::to_string(w) +
                                         "x" + std::to_string(h) + ", " +
                                         std::to_string(static_cast<int>(scale * 100)) + " %";
                EXPECT_GE(big[i].box.w * big[i].box.h, plain[i].box.w * plain[i].box.h - 1) << name;
                EXPECT_LE(beyond(big[i].box, big[i].room),
                          beyond(plain[i].box, plain[i].room) + 1.5f)
                    << name << " is cut by its box";
                EXPECT_LE(beyond(big[i].box, {0, 0, float(w), float(h)}),
                          beyond(plain[i].box, {0, 0, float(w), float(h)}) + 0.5f)
                    << name << " leaves the window";
                for (std::size_t j = i + 1; j < big.size(); ++j)
                    if (!overlap(plain[i].box, plain[j].box)) {
                        EXPECT_FALSE(overlap(big[i].box, big[j].box))
                            << name << " overlaps '" << big[j].text->text << "'";
                    }
            }
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// a template's file name must keep to that, even across folders.
INSTANTIATE_TEST_SUITE_P(Templates, MenuLooks, ::testing::ValuesIn(MenuTemplates()),
                         [](const ::testing::TestParamInfo<fs::path>& file) {
                             return file.param.stem().string();
                         });

}  // namespace
}  // namespace lanefall
