/*
 * Runs the built game as a child process and judges it from outside, by its exit code, its printed
 * output and the PNG it writes. Expected colours are read from the game's own asset files, so a
 * recoloured menu or backdrop needs no change here. Sample points are worked out in layout units
 * and turned into pixels by the same Letterbox the platform code offers. Every test works in a
 * temporary folder of its own, which also holds the game's data folder.
 */
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/draw/Letterbox.hpp"
#include "support/RunCommand.hpp"

namespace {

namespace fs = std::filesystem;

using Outcome = lanefall::testing::CommandOutcome;

Outcome run(const std::string& command) {
    // Error output is folded in so that messages can be searched whichever stream they use. The
    // redirection is added at the end, so in a compound command it covers only the last part.
    return lanefall::testing::RunCommand(command + " 2>&1");
}

// Width and height from a PNG's header; zeros when the file is not one.
std::array<unsigned, 2> pngSize(const fs::path& file) {
    // The first 24 bytes are enough: an 8-byte signature, the length and type of the IHDR chunk,
    // then width at 16 and height at 20. A shorter file fails the read and yields zeros.
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size()) || head[1] != 'P' ||
        head[12] != 'I' || head[15] != 'R')
        return {0, 0};
    // PNG numbers are big-endian: bytes 0, 0, 1, 44 make 256 + 44 = 300. Each byte becomes
    // unsigned before the shift, as one of 128 or more shifted by 24 would not fit an int.
    auto be = [&](std::size_t at) {
        return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 |
               unsigned(head[at + 2]) << 8 | unsigned(head[at + 3]);
    };
    return {be(16), be(20)};
}

// A colour the screenshot must show at a point of the layout.
struct Swatch {
    std::string name;
    // Layout units, with the origin in the centre and y pointing up.
    lanefall::platform::Vector2 at;
    lanefall::platform::Color color;
};

// The home menu's background and buttons, from its template: each button is sampled near its
// left end, clear of its centred label.
std::vector<Swatch> HomeSwatches() {
    using lanefall::platform::Json;
    std::ifstream in(fs::path(LANEFALL_ASSETS) / "MenuUI/Home.json");
    Json root = Json::parse(in);
    std::vector<Swatch> out;
    // A lambda cannot name itself, so it is handed in as self. The written return type is needed
    // because the body calls itself before a type could be deduced.
    auto walk = [&](auto& self, const Json& node, lanefall::platform::Vector2 origin,
                    bool top) -> void {
        // Positions are relative to the parent, so they add up on the way down. A node without a
        // rect stays at its parent's origin with size zero.
        lanefall::platform::Vector2 pos = origin, size{};
        if (node.contains("rect")) {
            auto rect = node["rect"];
            if (rect.contains("pos"))
                pos = {origin.x + rect["pos"][0].get<float>(),
                       origin.y + rect["pos"][1].get<float>()};
            if (rect.contains("size")) size = rect["size"].get<lanefall::platform::Vector2>();
        }
        if (node.contains("image")) {
            auto colour = node["image"]
                              .value("color", Json::array({1, 1, 1}))
                              .get<lanefall::platform::Color>();
            // Buttons count at any depth, a background only as a direct child of the root that
            // covers the whole layout. A button 600 wide is sampled 240 left of its centre, 60
            // inside its edge.
            if (node.contains("button"))
                out.push_back({node["name"], {pos.x - size.x * 0.4f, pos.y}, colour});
            else if (top && size.x >= 1080 && size.y >= 1920)
                out.push_back({node["name"], {pos.x + 500, pos.y - 900}, colour});  // a corner
        }
        for (const Json& child : node.value("children", Json::array()))
            self(self, child, pos, false);
    };
    for (const Json& child : root["children"]) walk(walk, child, {0, 0}, true);
    return out;
}

struct Screenshot : ::testing::Test {
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folder. A leftover from an earlier process with the same id is cleared below.
        dir = fs::temp_directory_path() /
              ("lanefall-shot-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string game(const std::string& args) const {
        return std::string(LANEFALL_BINARY) + " --data-dir " + (dir / "data").string() + " " + args;
    }
    fs::path dir;
};

TEST_F(Screenshot, HeadlessRunWritesTheFrameOffScreenAndStops) {
    fs::path png = dir / "home.png";
    Outcome r = run(game("--headless --window 300x400 --frames 600 --screenshot " + png.string() +
                         " --screenshot-frame 20"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Screenshot of frame 20 written"), std::string::npos) << r.output;
    EXPECT_EQ(pngSize(png), (std::array<unsigned, 2>{300, 400}));

    // A folder that does not exist is a clear failure, not a silent success.
    Outcome bad = run(game("--headless --frames 30 --screenshot " + (dir / "no/such.png").string() +
                           " --screenshot-frame 5"));
    EXPECT_EQ(bad.exitCode, 1) << bad.output;
    EXPECT_NE(bad.output.find("No screenshot: the folder"), std::string::npos) << bad.output;
    // The game must not create the missing folder either.
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// A picture that cannot be written whole (here a file size limit, as a full disk does) is said
// and leaves the one from an earlier run as it was.
TEST_F(Screenshot, OneThatCannotBeWrittenSaysSoAndLeavesTheOldPicture) {
    const fs::path png = dir / "home.png";
    std::ofstream(png, std::ios::binary) << "old picture";
    // Ignoring XFSZ turns the write past the limit into an error the game can report, where the
    // signal would otherwise kill it. Both the ignored signal and the limit survive exec, and the
    // exit code is then the game's own.
    Outcome r = run("trap '' XFSZ; ulimit -f 4; exec " +
                    game("--headless --window 300x400 --frames 30 --screenshot " + png.string() +
                         " --screenshot-frame 5"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("No screenshot: cannot write " + png.string() + " (File too large)"),
              std::string::npos)
        << r.output;
    std::ifstream in(png, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old picture");
    // The picture itself has no dot after "home.png", so this matches only files named after it
    // with something added, such as a half-written temporary one.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("home.png."), std::string::npos)
            << entry.path();
}

// A landscape window shows the portrait layout centred and the game's backdrop beside it, a
// game in play as well as a menu.
TEST_F(Screenshot, ALandscapeWindowShowsTheLayoutCentredAndTheBackdropInItsBars) {
    using lanefall::platform::Json;
    std::ifstream in(fs::path(LANEFALL_ASSETS) / "scene.json");
    const Json scene = Json::parse(in);
    lanefall::platform::Color backdrop{};
    auto find = [&](auto& self, const Json& node) -> void {
        if (node.value("name", "") == "Backdrop")
            backdrop = node["image"]["color"].get<lanefall::platform::Color>();
        for (const Json& child : node.value("children", Json::array())) self(self, child);
    };
    find(find, scene);
    // Bars nothing is drawn in are black, so with a black backdrop the checks below would pass
    // without it.
    ASSERT_GT(backdrop.r + backdrop.g + backdrop.b, 0.05f) << "the backdrop is not black";

    struct Shot {
        const char* name;
        std::string args;
    };
    const Shot shots[] = {
        {"home", "--screenshot-frame 200"},
        {"play", "--song Standard/Daybreak --bot perfect --taps --screenshot-frame 1100"},
    };
    for (const Shot& shot : shots) {
        const fs::path png = dir / (std::string(shot.name) + ".png");
        // The second shot must not start from data the first run left.
        fs::remove_all(dir / "data");
        Outcome r = run(game("--headless --window 960x540 --frames 2000 --screenshot " +
                             png.string() + " " + shot.args));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        int w = 0, h = 0, n = 0;
        // The 3 asks for RGB whatever the file holds, which is what the pixel arithmetic below
        // relies on; n only receives the file's own channel count.
        stbi_uc* rgb = stbi_load(png.c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr) << shot.name;
        ASSERT_EQ(w, 960);
        const auto box = lanefall::platform::Letterbox::Fit(w, h);
        EXPECT_NEAR(box.left * 2 + lanefall::platform::Letterbox::kLayoutWidth * box.scale, w, 1);
        // At 960x540 the scale is 540 / 1920 = 0.28125, the layout 303.75 wide and each bar
        // 328.125. The columns sampled are 0, 164, 326, 634 and 959, the inner two kept clear of
        // the blended edge pixel.
        const int left = static_cast<int>(box.left);
        for (int y = 0; y < h; y += 27)
            for (int x : {0, left / 2, left - 2, w - left + 2, w - 1}) {
                const stbi_uc* p = rgb + (y * w + x) * 3;
                const float want[3] = {backdrop.r, backdrop.g, backdrop.b};
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(p[c] / 255.0f, want[c], 0.02f)
                        << shot.name << " at " << x << "," << y << " channel " << c;
            }
        stbi_image_free(rgb);
    }
}

TEST_F(Screenshot, RealWindowUnderXvfbOpensRendersAndQuits) {
    if (run("command -v xvfb-run").exitCode != 0)
        GTEST_SKIP() << "xvfb-run is not installed (./scripts/deps installs it)";
    fs::path png = dir / "window.png";
    // The tests' dummy video driver is dropped so SDL talks to the X server.
    Outcome r = run("env -u SDL_VIDEODRIVER xvfb-run -a -s \"-screen 0 1280x1024x24\" " +
                    game("--frames 30 --screenshot " + png.string() + " --screenshot-frame 20"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("No window"), std::string::npos) << r.output;
    // No --window is given, so this is the default size, half the layout, for which the
    // 1024-pixel-high screen has room.
    EXPECT_EQ(pngSize(png), (std::array<unsigned, 2>{540, 960}));

    // The window shows the home menu as its template paints it; the button the X server's
    // pointer rests on may show its hover look (lightened by a fifth) instead.
    int w = 0, h = 0, n = 0;
    stbi_uc* rgb = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr);
    std::vector<Swatch> swatches = HomeSwatches();
    // Without this a template that yields no swatches would let the loop below pass without
    // checking anything.
    EXPECT_GE(swatches.size(), 2u);
    auto box = lanefall::platform::Letterbox::Fit(w, h);
    for (const Swatch& s : swatches) {
        auto px = box.ToPixels(s.at);
        const stbi_uc* p = rgb + (static_cast<int>(px.y) * w + static_cast<int>(px.x)) * 3;
        const float want[3] = {s.color.r, s.color.g, s.color.b};
        // Lightening moves each channel part of the way to white: 0.5 lightened by 0.18 is 0.5 +
        // 0.5 * 0.18 = 0.59. All three channels have to fit the same amount, within 0.02 or about
        // 5 of 255 steps.
        auto near = [&](float lighten) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] / 255.0f - (want[c] + (1 - want[c]) * lighten)) > 0.02f)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(0) || near(0.18f))
            << s.name << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
    stbi_image_free(rgb);
}

TEST_F(Screenshot, WithoutADisplayTheGameSaysSoAndRunsWithoutAWindow) {
    Outcome r =
        run("env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY " + game("--mute --frames 3"));
    // Having no display is not a failure: the run still completes its frames and exits with 0.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("No window: no display"), std::string::npos) << r.output;
}

}  // namespace
