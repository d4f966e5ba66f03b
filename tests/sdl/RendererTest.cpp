#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Letterbox.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/sdl/SdlRenderer.hpp"
#include "support/DrivenGame.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

TEST(Letterbox, WindowPixelsMapToTheLayout) {
    struct Case {
        int w, h;
        Vector2 pixel;
        std::optional<Vector2> layout;
    };
    const Case cases[] = {
        {540, 960, {270, 480}, Vector2{0, 0}},
        {540, 960, {0, 0}, Vector2{-540, 960}},
        {540, 960, {540, 960}, Vector2{540, -960}},
        {540, 960, {135, 720}, Vector2{-270, -480}},
        // Wider than the layout: bars left and right.
        {1080, 960, {100, 480}, std::nullopt},
        {1080, 960, {1000, 480}, std::nullopt},
        {1080, 960, {270, 0}, Vector2{-540, 960}},
        {1080, 960, {810, 960}, Vector2{540, -960}},
        // Taller: bars above and below.
        {540, 1920, {270, 100}, std::nullopt},
        {540, 1920, {270, 960}, Vector2{0, 0}},
        {0, 0, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        Letterbox box = Letterbox::Fit(c.w, c.h);
        std::optional<Vector2> got = box.ToLayout(c.pixel);
        ASSERT_EQ(got.has_value(), c.layout.has_value()) << c.w << "x" << c.h << " " << c.pixel.x;
        if (!got) continue;
        EXPECT_NEAR(got->x, c.layout->x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(got->y, c.layout->y, 1e-3) << c.w << "x" << c.h;
        Vector2 back = box.ToPixels(*got);
        EXPECT_NEAR(back.x, c.pixel.x, 1e-3);
        EXPECT_NEAR(back.y, c.pixel.y, 1e-3);
    }
}

// The default window is portrait like the layout and, with its title bar, fits the desktop
// the display leaves usable: a 768-pixel-tall one with or without a panel, a wide one, and a
// narrow portrait one.
TEST(DefaultWindowSize, FitsTheUsableDesktopWithItsTitleBar) {
    struct Case {
        int usableWidth, usableHeight;
        WindowSize size;
    };
    const Case cases[] = {
        {1920, 1040, {540, 960}},  // room enough: half the layout
        {2560, 1400, {540, 960}},  // larger: the same
        {1366, 768, {401, 712}},   // no panel
        {1366, 740, {385, 684}},   // a panel
        {1024, 720, {374, 664}},   // a small laptop
        {400, 1200, {386, 686}},   // narrower than the window would be
        {0, 0, {540, 960}},        // unknown: half the layout
    };
    for (const Case& c : cases) {
        const WindowSize got = DefaultWindowSize(c.usableWidth, c.usableHeight);
        EXPECT_TRUE(got == c.size)
            << c.usableWidth << "x" << c.usableHeight << ": " << got.width << "x" << got.height;
        if (c.usableHeight > 0) {
            EXPECT_LE(got.height + kWindowDecoration, c.usableHeight);
            EXPECT_LE(got.width, c.usableWidth);
        }
        EXPECT_NEAR(static_cast<double>(got.width) / got.height, 9.0 / 16, 0.002);
    }
}

// A 600 x 800 image: the layout is drawn 450 x 800 with bars of 75 pixels left and right.
struct RendererTest : ::testing::Test {
    void SetUp() override {
        std::string why;
        renderer = SdlRenderer::Offscreen(600, 800, DefaultFontPath(), why);
        ASSERT_NE(renderer, nullptr) << why;
        t.engine.templates().Instantiate(Json::parse(R"({
          "name": "Screen", "rect": { "size": [1080, 1920] }, "canvas": {}, "children": [
            { "name": "Back", "rect": { "size": [1080, 1920] }, "image": { "color": [0.2, 0.4, 0.6] } },
            { "name": "Box", "rect": { "pos": [-270, 480], "size": [300, 300] },
              "image": { "color": [1, 0, 0] } },
            { "name": "Ghost", "active": false, "rect": { "pos": [270, 480], "size": [300, 300] },
              "image": { "color": [0, 1, 0] } },
            { "name": "Missing", "rect": { "pos": [270, 0], "size": [200, 200] },
              "image": { "color": [0, 0, 1], "sprite": "no-such-sprite" } },
            { "name": "Bar", "rect": { "pos": [0, 300], "size": [800, 60] },
              "slider": { "min": 0, "max": 10, "value": 5 } },
            { "name": "Label", "rect": { "pos": [0, -480], "size": [900, 200] },
              "text": { "value": "Lanefall", "size": 120 } },
            { "name": "Hit", "rect": { "pos": [-270, -200] },
              "particles": { "color": [1, 1, 0], "duration": 1, "count": 6, "size": 40 } }
          ] })"),
                                         nullptr, "screen.json");
    }
    Color at(const SdlRenderer::Pixels& p, Vector2 layout) const {
        Vector2 px = Letterbox::Fit(600, 800).ToPixels(layout);
        return p.At(static_cast<int>(px.x), static_cast<int>(px.y));
    }
    static void expectColor(Color got, Color want, const char* where) {
        EXPECT_NEAR(got.r, want.r, 0.01) << where;
        EXPECT_NEAR(got.g, want.g, 0.01) << where;
        EXPECT_NEAR(got.b, want.b, 0.01) << where;
    }

    testing::TestEngine t;
    std::unique_ptr<SdlRenderer> renderer;
};

TEST_F(RendererTest, DrawsTheLayoutLetterboxedInSortedOrder) {
    renderer->Draw(t.engine.scene());
    renderer->Draw(t.engine.scene());
    SdlRenderer::Pixels p = renderer->ReadPixels();
    ASSERT_EQ(p.width, 600);
    ASSERT_EQ(p.height, 800);
    const Color back{0.2f, 0.4f, 0.6f, 1};
    expectColor(p.At(30, 400), {0, 0, 0, 1}, "left bar");
    expectColor(p.At(570, 400), {0, 0, 0, 1}, "right bar");
    expectColor(p.At(80, 400), back, "just inside the layout");
    expectColor(at(p, {-270, 480}), {1, 0, 0, 1}, "box");
    expectColor(at(p, {270, 480}), back, "inactive object");
    expectColor(at(p, {270, 0}), {0, 0, 1, 1}, "missing sprite shows its colour");
    EXPECT_EQ(t.log->Errors().size(), 1u);
    EXPECT_TRUE(t.log->Contains("no-such-sprite"));

    // Half the slider is filled (light), the other half is the track (darker than the back).
    Color filled = at(p, {-200, 300}), track = at(p, {200, 300});
    EXPECT_GT(filled.r, 0.8f);
    EXPECT_LT(track.b, back.b - 0.1f);

    // The label leaves light pixels inside its rectangle and none outside it.
    int light = 0;
    for (float x = -450; x < 450; x += 2)
        for (float y = -580; y < -380; y += 2)
            if (at(p, {x, y}).r > 0.8f) ++light;
    EXPECT_GT(light, 100);
    expectColor(at(p, {0, -650}), back, "below the label");

    // A burst starts as squares on its centre, in its colour.
    expectColor(at(p, {-270, -200}), back, "burst not played");
    t.engine.scene().Find("Screen/Hit")->GetComponent<ParticleEffect>()->Play();
    renderer->Draw(t.engine.scene());
    expectColor(at(renderer->ReadPixels(), {-270, -200}), {1, 1, 0, 1}, "burst");
}

// Where two pictures differ ("" when they do not): the first differing pixel and how many do.
std::string Difference(const SdlRenderer::Pixels& a, const SdlRenderer::Pixels& b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    std::size_t first = a.rgb.size(), count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
            first = std::min(first, i / 3);
            ++count;
        }
    if (count == 0) return {};
    return std::to_string(count) + " pixels, the first at (" +
           std::to_string(first % static_cast<std::size_t>(a.width)) + ", " +
           std::to_string(first / static_cast<std::size_t>(a.width)) + ")";
}

// A renderer that draws every frame whole, fed the same frames: what the partial redraw must
// show after each of them.
struct Twin {
    explicit Twin(int w, int h) {
        std::string why;
        whole = SdlRenderer::Offscreen(w, h, DefaultFontPath(), why);
        if (whole) whole->DrawEveryFrameWhole(true);
    }
    // The difference between the partial renderer's frame and the whole one.
    std::string Compare(SdlRenderer& partial, const Scene& scene) {
        if (!whole) return "no renderer";
        partial.Draw(scene);
        whole->Draw(scene);
        return Difference(partial.ReadPixels(), whole->ReadPixels());
    }
    std::unique_ptr<SdlRenderer> whole;
};

// Only the changed parts of a frame are drawn again; whatever changed, the frame must come
// out as if drawn whole.
TEST_F(RendererTest, AChangedFrameLooksAsIfDrawnWhole) {
    Scene& scene = t.engine.scene();
    auto object = [&](const char* name) { return scene.Find(std::string("Screen/") + name); };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"moved", [&] { object("Box")->transform().localPosition.x += 37.5f; }},
        {"recoloured",
         [&] {
             object("Box")->GetComponent<Image>()->color = {0, 1, 1, 0.5f};
         }},
        {"grown",
         [&] {
             object("Missing")->transform().sizeDelta = {333, 150};
         }},
        {"turned", [&] { object("Box")->transform().localEulerAngles.z = 30; }},
        {"shown", [&] { object("Ghost")->SetActive(true); }},
        {"hidden", [&] { object("Box")->SetActive(false); }},
        {"brought to the front", [&] { object("Back")->transform().SetAsLastSibling(); }},
        {"sent to the back", [&] { object("Back")->transform().SetAsFirstSibling(); }},
        {"slider moved", [&] { object("Bar")->GetComponent<Slider>()->SetValue(8); }},
        {"text changed", [&] { object("Label")->GetComponent<Text>()->text = "Lane"; }},
        {"text scaled",
         [&] {
             object("Label")->transform().localScale = {1.07f, 1.07f, 1};
         }},
        {"text moved a fraction", [&] { object("Label")->transform().localPosition.y += 0.3f; }},
        {"burst", [&] { object("Hit")->GetComponent<ParticleEffect>()->Play(); }},
        {"burst under way", [&] { t.Frames(10); }},
        {"burst over", [&] { t.Frames(120); }},
    };
    Twin twin(600, 800);
    ASSERT_EQ(twin.Compare(*renderer, scene), "");
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(twin.Compare(*renderer, scene), "") << what;
    }
}

// A backdrop fills the bars beside the layout as well; everything else stays out of them, and
// a frame drawn in parts still looks as if drawn whole.
TEST_F(RendererTest, ABackdropFillsTheBarsAndNothingElseReachesThem) {
    t.engine.templates().Instantiate(Json::parse(R"({
      "name": "Behind", "rect": { "size": [1080, 1920] }, "canvas": { "sortOrder": -1 },
      "children": [ { "name": "Backdrop", "rect": { "size": [1080, 1920] },
                      "image": { "color": [0.1, 0.5, 0.2], "backdrop": true } } ] })"),
                                     nullptr, "behind.json");
    Scene& scene = t.engine.scene();
    Transform& box = scene.Find("Screen/Box")->transform();
    box.localPosition = {-640, 480, 0};  // half in the left bar
    Twin twin(600, 800);
    ASSERT_EQ(twin.Compare(*renderer, scene), "");
    const Color backdrop{0.1f, 0.5f, 0.2f, 1};
    SdlRenderer::Pixels p = renderer->ReadPixels();
    for (int y : {0, 200, 400, 799}) {
        expectColor(p.At(0, y), backdrop, "left bar");
        expectColor(p.At(30, y), backdrop, "left bar");
        expectColor(p.At(599, y), backdrop, "right bar");
    }
    expectColor(p.At(80, 400), {0.2f, 0.4f, 0.6f, 1}, "the layout's own back");
    expectColor(p.At(80, 200), {1, 0, 0, 1}, "the box inside the layout");

    scene.Find("Behind/Backdrop")->GetComponent<Image>()->color = {0.6f, 0.2f, 0.1f, 1};
    EXPECT_EQ(twin.Compare(*renderer, scene), "") << "recoloured";
    expectColor(renderer->ReadPixels().At(30, 400), {0.6f, 0.2f, 0.1f, 1}, "recoloured bar");
    box.localPosition.x = -300;
    EXPECT_EQ(twin.Compare(*renderer, scene), "") << "the box back inside";
    expectColor(renderer->ReadPixels().At(30, 200), {0.6f, 0.2f, 0.1f, 1}, "where the box was");
}

// The whole game as the perfect bot plays it: Home with its swarm, the menus sliding in and
// out, then a game with moving obstacles, hits and their bursts and a changing score.
TEST(Renderer, EveryFrameOfAGameLooksAsIfDrawnWhole) {
    constexpr int kW = 270, kH = 480;  // a small window: whole draws stay cheap under sanitizers
    lanefall::testing::DrivenGame game(lanefall::Bot::Style::Perfect);
    std::string why;
    auto renderer = SdlRenderer::Offscreen(kW, kH, DefaultFontPath(), why);
    ASSERT_NE(renderer, nullptr) << why;
    Twin twin(kW, kH);
    for (int frame = 1; frame <= 1500; ++frame) {
        game.engine.RunFrame();
        ASSERT_EQ(twin.Compare(*renderer, game.engine.scene()), "") << "frame " << frame;
    }
    EXPECT_NE(lanefall::testing::DrivenGame::Playing(), nullptr) << "no game reached";
}

TEST(Renderer, SpritesAreTintedByTheImageColour) {
    namespace fs = std::filesystem;
    fs::path assets =
        fs::temp_directory_path() / ("lanefall-sprites-" + std::to_string(::getpid()));
    fs::create_directories(assets / "sprites");
    // Left half white, right half transparent.
    std::array<std::uint8_t, 4 * 4 * 4> rgba{};
    for (std::size_t i = 0; i < 16; ++i)
        if (i % 4 < 2) rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] = 255;
    ASSERT_NE(stbi_write_png((assets / "sprites/half.png").c_str(), 4, 4, 4, rgba.data(), 16), 0);

    testing::TestEngine t(assets);
    t.engine.templates().Instantiate(Json::parse(R"({
      "name": "Screen", "canvas": {}, "children": [
        { "name": "Icon", "rect": { "size": [400, 400] },
          "image": { "color": [0, 1, 0], "sprite": "half" } } ] })"),
                                     nullptr, "sprite.json");
    std::string why;
    auto renderer = SdlRenderer::Offscreen(540, 960, {}, why);
    ASSERT_NE(renderer, nullptr) << why;
    renderer->Draw(t.engine.scene());
    SdlRenderer::Pixels p = renderer->ReadPixels();
    Color left = p.At(270 - 50, 480), right = p.At(270 + 50, 480);
    EXPECT_EQ(left, (Color{0, 1, 0, 1}));
    EXPECT_EQ(right, (Color{0, 0, 0, 1}));
    EXPECT_TRUE(t.log->Errors().empty());
    fs::remove_all(assets);
}

}  // namespace
}  // namespace lanefall::platform
