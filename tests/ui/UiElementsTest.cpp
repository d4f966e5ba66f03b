/*
 * Checks the UI elements from JSON template to button press: a node's members become components,
 * HitTest picks the image under a point, and the button found from that image runs its bound
 * operation. UiElementsTest instantiates the JSON in a test engine, and PressTest adds two
 * overlapping canvases whose buttons write their operation names to pressed. Pointer events are
 * queued for a frame number before that frame runs, and take effect ahead of its updates. Slider
 * ranges and animation curves are tested on their own, without a scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/draw/AnimationCurve.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/draw/UiElements.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::platform {
namespace {

struct UiElementsTest : ::testing::Test {
    GameObject& build(const Json& node) {
        // The last argument is the source name that template errors quote; the bad-member test
        // looks for it.
        return t.engine.templates().Instantiate(node, nullptr, "ui.json");
    }
    testing::TestEngine t;
};

TEST_F(UiElementsTest, NodeMembersBuildTheElements) {
    GameObject& root = build(Json::parse(R"({
      "name": "Menu", "canvas": { "sortOrder": 3, "planeDistance": 50 }, "camera": {},
      "children": [
        { "name": "Play", "rect": { "pos": [0, 200], "size": [600, 160] },
          "image": { "color": [0.2, 0.6, 1], "sprite": "round",
                     "enabled": false, "presses": false },
          "text": { "value": "Play", "size": 64, "color": [0, 0, 0, 0.5], "align": "right" },
          "button": "PlayButton" },
        { "name": "Bar", "slider": { "min": 2, "max": 8, "value": 5 } }
      ] })"));
    auto* canvas = root.GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder, 3);
    EXPECT_EQ(canvas->planeDistance, 50);
    EXPECT_NE(root.GetComponent<Camera>(), nullptr);

    GameObject& play = root.transform().Find("Play")->gameObject();
    auto* image = play.GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    // A colour given with three numbers gets alpha 1; the text colour below gives its own fourth.
    EXPECT_EQ(image->color, (Color{0.2f, 0.6f, 1, 1}));
    EXPECT_EQ(image->sprite, "round");
    EXPECT_FALSE(image->enabled);
    EXPECT_FALSE(image->raycastTarget);
    auto* text = play.GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Play");
    EXPECT_EQ(text->fontSize, 64);
    EXPECT_EQ(text->color, (Color{0, 0, 0, 0.5f}));
    EXPECT_EQ(text->alignment, TextAlignment::Right);
    ASSERT_NE(play.GetComponent<Button>(), nullptr);
    EXPECT_EQ(play.GetComponent<Button>()->operation(), "PlayButton");
    // The template supplies just the operation's name. The button stays unbound until Bind gives
    // it something to run.
    EXPECT_FALSE(play.GetComponent<Button>()->IsBound());

    auto* slider = root.transform().Find("Bar")->gameObject().GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minValue(), 2);
    EXPECT_EQ(slider->maxValue(), 8);
    EXPECT_EQ(slider->value(), 5);

    // Empty members still create their components, with the defaults: white, catching presses,
    // text centred.
    GameObject& plain = build(Json::parse(R"({ "name": "Plain", "image": {}, "text": {} })"));
    EXPECT_EQ(plain.GetComponent<Image>()->color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(plain.GetComponent<Image>()->raycastTarget);
    EXPECT_EQ(plain.GetComponent<Text>()->alignment, TextAlignment::Center);
}

TEST_F(UiElementsTest, ABadElementMemberNamesTheFileTheNodeAndTheMember) {
    // In order: an unknown key, too few numbers, an unknown word, a wrong value type, an array for
    // an object, an empty operation name, a number for a name, and a member on a camera, which
    // takes none.
    const char* cases[] = {
        R"({ "image": { "colour": [1, 1, 1] } })",
        R"({ "image": { "color": [1, 1] } })",
        R"({ "text": { "align": "middle" } })",
        R"({ "slider": { "min": "low" } })",
        R"({ "canvas": [] })",
        R"({ "button": "" })",
        R"({ "button": 3 })",
        R"({ "camera": { "fov": 60 } })",
    };
    for (const char* member : cases) {
        Json node = Json::parse(member);
        node["name"] = "Panel";
        Json root = {{"name", "Menu"}, {"children", Json::array({node})}};
        // The member under test comes first because name was added after it. This needs Json to
        // keep insertion order: with sorted keys, name would come before slider and text.
        std::string key = node.begin().key();
        try {
            build(root);
            ADD_FAILURE() << member << " accepted";
        } catch (const TemplateError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("ui.json: node 'Menu/Panel': member '" + key + "'"),
                      std::string::npos)
                << what;
        }
    }
    // Menu is valid and the error lies in its child, so the failed build has to take the parent
    // away too.
    EXPECT_EQ(t.engine.scene().Roots().size(), 0u) << "no half-built menu is left behind";
}

TEST(SliderValue, StaysInsideItsRange) {
    struct Case {
        float min, max, value, expected;
    };
    // When the maximum lies below the minimum, as in 0..-1, the value settles on the minimum, and
    // so does NaN, which compares false with either bound.
    const Case cases[] = {{0, 4, 2, 2}, {0, 4, 7, 4}, {0, 4, -1, 0}, {0, -1, 3, 0}, {1, 3, NAN, 1}};
    for (const Case& c : cases) {
        Slider s;
        s.SetMinValue(c.min);
        s.SetMaxValue(c.max);
        s.SetValue(c.value);
        EXPECT_EQ(s.value(), c.expected) << c.min << ".." << c.max << " set " << c.value;
    }
}

// Two canvases: a full-screen back one and a front one with overlapping buttons.
struct PressTest : UiElementsTest {
    // The front root has no image of its own, so points that miss its children reach the back
    // canvas. Back is centred and covers x -540..540, y -960..960. The bound lambdas keep this and
    // the button pointer, both valid as long as the fixture's engine lives.
    PressTest() {
        back = &build(Json::parse(R"({
          "name": "Back", "canvas": { "sortOrder": 1 }, "rect": { "size": [1080, 1920] },
          "image": {}, "button": "Back" })"));
        front = &build(Json::parse(R"({
          "name": "Front", "canvas": { "sortOrder": 5 }, "rect": { "size": [1080, 1920] },
          "children": [
            { "name": "Group", "rect": { "pos": [100, 0] }, "scale": [2, 2, 1], "children": [
              { "name": "Wide", "rect": { "pos": [0, 0], "size": [200, 100] }, "image": {},
                "button": "Wide" },
              { "name": "Over", "rect": { "pos": [50, 0], "size": [50, 50] }, "image": {},
                "button": "Over",
                "children": [ { "name": "Label", "rect": { "size": [50, 50] }, "image": {} } ] }
            ] },
            { "name": "Blocker", "rect": { "pos": [-400, 0], "size": [100, 100] }, "image": {} }
          ] })"));
        for (Button* b : back->GetComponentsInChildren<Button>(true))
            b->Bind([this, b] { pressed.push_back(b->operation()); });
        for (Button* b : front->GetComponentsInChildren<Button>(true))
            b->Bind([this, b] { pressed.push_back(b->operation()); });
    }
    std::string hit(Vector2 at) {
        Image* image = HitTest(t.engine.scene(), at);
        return image == nullptr ? "nothing" : image->gameObject().Name();
    }
    // The path starts below Front and must lead to an object with an Image, since the result is
    // dereferenced unchecked.
    Image& image(const char* path) {
        return *front->transform().Find(path)->gameObject().GetComponent<Image>();
    }
    // Both objects belong to the scene inside t.
    GameObject* back = nullptr;
    GameObject* front = nullptr;
    std::vector<std::string> pressed;
};

TEST_F(PressTest, TheTopCanvasThenTheFrontMostImageUnderThePointerTakesThePress) {
    // Group sits at x 100 with scale 2: Wide spans x -100..300, y -100..100; Over is centred
    // at x 200, 100 wide, and drawn after Wide; its Label child after it.
    EXPECT_EQ(hit({0, 0}), "Wide");
    EXPECT_EQ(hit({-99, 99}), "Wide");
    EXPECT_EQ(hit({200, 0}), "Label");
    EXPECT_EQ(hit({-400, 0}), "Blocker");
    EXPECT_EQ(hit({0, 500}), "Back") << "nothing of the front canvas there";

    // Each change removes one candidate, and the press falls to the next image behind it: an image
    // that catches no presses, then a disabled one, then a whole inactive group.
    image("Group/Over/Label").raycastTarget = false;
    EXPECT_EQ(hit({200, 0}), "Over");
    image("Group/Over").enabled = false;
    EXPECT_EQ(hit({200, 0}), "Wide");
    front->transform().Find("Group")->gameObject().SetActive(false);
    EXPECT_EQ(hit({0, 0}), "Back");
    // Back has sort order 1, so 0 puts the front canvas beneath it, and Blocker loses to Back at a
    // point both cover.
    front->GetComponent<Canvas>()->sortingOrder = 0;
    EXPECT_EQ(hit({-400, 0}), "Back") << "the front canvas is now below";
    back->SetActive(false);
    EXPECT_EQ(hit({-400, 0}), "Blocker");
    EXPECT_EQ(hit({0, 5000}), "nothing");
}

TEST_F(PressTest, APressRunsTheNearestButtonAtOrAboveTheImageDuringTheInputPhase) {
    // Records how many presses had run by each update, which shows the order of the input and
    // update phases within a frame.
    struct Probe : Component {
        std::vector<std::string>* pressed = nullptr;
        std::vector<std::size_t> seenAtUpdate;
        void OnUpdate() override { seenAtUpdate.push_back(pressed->size()); }
    };
    auto& probe = t.engine.scene().CreateObject("Probe").AddComponent<Probe>();
    probe.pressed = &pressed;
    t.backend.PressPointerAt(2, {200, 0});   // Label has no button: Over, above it, takes it
    t.backend.PressPointerAt(2, {0, 0});     // Wide
    // The press is not handed on to the back canvas, although Back's button lies under the same
    // point. This is why the count stays at 2 in frame 3.
    t.backend.PressPointerAt(3, {-400, 0});  // Blocker catches it, and has no button
    t.backend.PressPointerAt(4, {0, -900});  // the back canvas
    t.Frames(4);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Over", "Wide", "Back"}));
    // One entry per frame: none in frame 1, both presses of frame 2 already counted in its own
    // update, none added in frame 3, one in frame 4.
    EXPECT_EQ(probe.seenAtUpdate, (std::vector<std::size_t>{0, 2, 2, 3}))
        << "presses act before the frame's updates";
    EXPECT_TRUE(t.log->Errors().empty());
}

// A mouse or a finger: a button goes down under the pointer and acts when let go over it; a
// button that acts on down acts at once. Hover and hold are known for the buttons' looks.
TEST_F(PressTest, AButtonActsWhenThePointerIsLetGoOverIt) {
    using K = InputEvent::Kind;
    // One pointer event and the state expected after its frame. An empty hovered or held name
    // means no button.
    struct Step {
        K kind;
        Vector2 at;
        std::vector<std::string> pressed;  // so far
        std::string hovered, held;
    };
    struct Case {
        const char* name;
        bool wideOnDown;
        std::vector<Step> steps;
    };
    const Vector2 wide{0, 0}, over{200, 0}, behind{0, -900}, blocker{-400, 0};
    // While a button is held, no other one counts as hovered: moving from Wide to Over shows
    // nothing hovered until the release. Leaving the window drops the hold, so a later release
    // over the same button does nothing. A tap acts at once and leaves neither hover nor hold, and
    // a button that acts on down is not held afterwards, so its release adds no second press.
    const Case cases[] = {
        {"click",
         false,
         {{K::PointerMove, wide, {}, "Wide", ""},
          {K::PointerDown, wide, {}, "Wide", "Wide"},
          {K::PointerUp, wide, {"Wide"}, "Wide", ""}}},
        {"moved off before letting go",
         false,
         {{K::PointerDown, wide, {}, "Wide", "Wide"},
          {K::PointerMove, over, {}, "", "Wide"},
          {K::PointerUp, over, {}, "Over", ""}}},
        {"moved off and back",
         false,
         {{K::PointerDown, over, {}, "Over", "Over"},
          {K::PointerMove, behind, {}, "", "Over"},
          {K::PointerMove, over, {}, "Over", "Over"},
          {K::PointerUp, over, {"Over"}, "Over", ""}}},
        {"left the window while down",
         false,
         {{K::PointerDown, wide, {}, "Wide", "Wide"},
          {K::PointerLeave, {}, {}, "", ""},
          {K::PointerUp, wide, {}, "Wide", ""}}},
        {"on nothing",
         false,
         {{K::PointerDown, blocker, {}, "", ""}, {K::PointerUp, blocker, {}, "", ""}}},
        {"a tap", false, {{K::Pointer, wide, {"Wide"}, "", ""}}},
        {"acts on down",
         true,
         {{K::PointerDown, wide, {"Wide"}, "Wide", ""},
          {K::PointerUp, wide, {"Wide"}, "Wide", ""}}},
    };
    auto name = [](const Button* b) { return b != nullptr ? b->operation() : std::string(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressed.clear();
        // The previous case may have ended with the pointer over a button; leaving clears that
        // hover before the first step is checked.
        t.backend.PointerAt(t.engine.FrameCount() + 1, K::PointerLeave);
        t.Frames(1);
        // The buttons are shared by all cases, so the flag is written for each one every time,
        // which also resets it.
        for (Button* b : front->GetComponentsInChildren<Button>(true))
            b->actOnDown = c.wideOnDown && b->operation() == "Wide";
        for (const Step& step : c.steps) {
            // One event per frame, so the state after each can be checked separately.
            t.backend.PointerAt(t.engine.FrameCount() + 1, step.kind, step.at);
            t.Frames(1);
            EXPECT_EQ(pressed, step.pressed);
            EXPECT_EQ(name(t.engine.pointerButtons().Hovered()), step.hovered);
            EXPECT_EQ(name(t.engine.pointerButtons().Held()), step.held);
        }
    }
}

TEST_F(UiElementsTest, AnUnboundButtonWritesAnErrorLine) {
    build(Json::parse(R"({ "name": "Lone", "canvas": {}, "rect": { "size": [10, 10] },
                           "image": {}, "button": "Nowhere" })"));
    // The press is still taken by the button, hence the non-null result; the missing operation
    // shows up in the log instead.
    EXPECT_NE(DispatchPress(t.engine.scene(), {0, 0}), nullptr);
    EXPECT_EQ(t.log->Errors(),
              std::vector<std::string>{"Button on 'Lone' has no bound operation 'Nowhere'"});
}

TEST(AnimationCurveTest, CubicHermiteBetweenKeysHeldOutside) {
    Assets fixtures(std::filesystem::path(LANEFALL_FIXTURES) / "ui");
    AnimationCurve linear = AnimationCurve::FromJson(fixtures.Load("data/curves/Linear"));
    AnimationCurve overshoot = AnimationCurve::FromJson(fixtures.Load("data/curves/Overshoot"));
    // With both slopes zero the curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    AnimationCurve ease({{0, 0, 0, 0}, {1, 1, 0, 0}});
    // A single key gives its value at any time; its slopes of 3 have no effect, before or after
    // it.
    AnimationCurve constant({{0.5f, 7, 3, 3}});
    struct Case {
        const AnimationCurve* curve;
        float time, value;
    };
    // Outside the keys the end values hold: the linear curve gives 0 at -1 and 1 at 2, with no
    // extrapolation.
    const Case cases[] = {
        {&linear, 0.25f, 0.25f},  {&linear, 0.5f, 0.5f},     {&linear, -1, 0},
        {&linear, 2, 1},          {&ease, 0.5f, 0.5f},       {&ease, 0.25f, 0.15625f},
        {&overshoot, 0.6f, 1.3f}, {&overshoot, 0.3f, 0.95f}, {&overshoot, 1, 1},
        {&constant, 0, 7},        {&constant, 9, 7},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve->Evaluate(c.time), c.value, 1e-5f) << "at " << c.time;
    EXPECT_FLOAT_EQ(AnimationCurve::Linear().Evaluate(0.3f), 0.3f);
}

TEST(AnimationCurveTest, AMalformedCurveIsRejected) {
    // Keys must exist, carry a numeric value and have distinct times. Unknown members are refused
    // both in a key and beside the key list, so a misspelt name cannot pass unnoticed.
    const char* cases[] = {
        R"({})",
        R"({ "keys": [] })",
        R"({ "keys": [ { "time": 0 } ] })",
        R"({ "keys": [ { "time": 0, "value": "one" } ] })",
        R"({ "keys": [ { "time": 1, "value": 0 }, { "time": 1, "value": 1 } ] })",
        R"({ "keys": [ { "time": 0, "value": 0, "weight": 1 } ] })",
        R"({ "keys": [ { "time": 0, "value": 0 } ], "wrap": "loop" })",
        R"([0, 1])",
    };
    for (const char* text : cases)
        EXPECT_THROW(AnimationCurve::FromJson(Json::parse(text)), std::invalid_argument) << text;
}

}  // namespace
}  // namespace lanefall::platform
