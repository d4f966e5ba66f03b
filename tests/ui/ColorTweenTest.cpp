/*
 * Pins down how UiManager's colour changes behave over time: which palette colours are handed out,
 * in which 30 ms step a fade lands and calls back, and what is logged when a fade is cancelled or
 * loses an element. A rig starts a headless engine with a UiManager; a test adds image elements,
 * starts a change, runs a counted number of frames and then reads the colours, the recorded
 * callback frames and the captured log. Tests that loop over cases build a new rig for each run,
 * because elements, log and running fades carry over within one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "support/TestEngine.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::Color;
using platform::Transform;

const Color R{1, 0, 0, 1}, G{0, 1, 0, 1}, B{0, 0, 1, 1}, Y{1, 1, 0, 1}, Grey{0.5f, 0.5f, 0.5f, 1};

// Fades step every 30 ms; with frames of 30 ms, step n of a fade started between frames runs
// in the n-th frame after the call.
struct ColorRig {
    // The length given here stays set on the virtual clock, so later Frames(n) calls also run 30
    // ms frames and n counts fade steps.
    ColorRig() { t.Frames(1, 0.03f); }

    // Elements are numbered in creation order, and that number is the index color() takes.
    Transform& element(Color color = Grey) {
        auto& o = t.engine.scene().CreateObject("E" + std::to_string(elements.size()));
        o.AddComponent<platform::Image>().color = color;
        elements.push_back(&o.transform());
        return o.transform();
    }
    Color color(std::size_t i) const {
        return elements[i]->gameObject().GetComponent<platform::Image>()->color;
    }
    // Stores the frame count at each callback, so a test sees both when a fade called back and how
    // often. The lambda holds this rig's address, so the rig has to outlive the fade.
    std::function<void()> recorder() {
        return [this] { calls.push_back(t.engine.FrameCount()); };
    }

    std::vector<std::uint64_t> calls;
    // Not owned here: once a test has destroyed an object, its entry must not be read again.
    std::vector<Transform*> elements;
    testing::TestEngine t;
    // Initialised from t, so it has to stay declared below it. The frame in the constructor body
    // then already runs with the manager in the scene.
    UiManager& ui = t.engine.scene().CreateObject("UI").AddComponent<UiManager>();
    // Holds every colour where it is until the fade's last step sets the target.
    platform::AnimationCurve still{{{0, 0, 0, 0}}};
};

struct ColorTweenTest : ::testing::Test, ColorRig {};

TEST_F(ColorTweenTest, CandidatesAreDrawnWithoutRepetitionFromThePalette) {
    using Colors = std::vector<Color>;
    struct Case {
        const char* what;
        Colors all, other, remove;
        std::size_t elements;
        Colors expected;  // as a multiset
    };
    // Only 0.0005 off G, which is near enough for a fade to snap, yet removal compares exactly and
    // G stays in the palette.
    const Color nearG{0, 0.9995f, 0, 1};
    const Case cases[] = {
        {"n elements, n colours", {R, G, B}, {}, {}, 3, {R, G, B}},
        {"another palette", {R, G, B}, {Y, Grey}, {}, 2, {Y, Grey}},
        {"exact removal", {R, G, B, Y}, {}, {G}, 3, {R, B, Y}},
        {"a near colour is not removed", {R, G, B}, {}, {nearG}, 3, {R, G, B}},
        {"removing one of two equal colours", {R, R, G}, {}, {R}, 2, {R, G}},
        {"more elements than colours start over", {R, G}, {}, {}, 4, {R, G, R, G}},
    };
    // Which element gets which colour is left open, so both lists are sorted on all four channels
    // before they are compared.
    auto order = [](const Color& a, const Color& b) {
        return std::tie(a.r, a.g, a.b, a.a) < std::tie(b.r, b.g, b.b, b.a);
    };
    for (const Case& c : cases) {
        for (bool faded : {false, true}) {
            ColorRig f;
            f.ui.AllColor = c.all;
            for (std::size_t i = 0; i < c.elements; ++i) f.element();
            if (faded) {
                f.ui.ChangeColor(f.elements, 0.5f, {}, 100, c.remove, c.other);
                // 17 steps of 30 ms make 0.51 s, the first step past the 0.5 s duration, so the
                // fade has just landed.
                f.t.Frames(17);
            } else {
                // No frame follows here: the instant form must have set the colours by the time it
                // returns.
                f.ui.ChangeColorInstant(f.elements, c.remove, c.other);
            }
            Colors got;
            for (std::size_t i = 0; i < c.elements; ++i) got.push_back(f.color(i));
            std::sort(got.begin(), got.end(), order);
            Colors expected = c.expected;
            std::sort(expected.begin(), expected.end(), order);
            EXPECT_EQ(got, expected) << c.what << (faded ? ", faded" : ", instant");
            EXPECT_TRUE(f.t.log->Errors().empty()) << c.what;
        }
    }
}

TEST_F(ColorTweenTest, AnEmptyPaletteIsAnErrorLineAndKeepsTheColours) {
    element(Grey);
    // AllColor was not filled and no other palette is passed, so each of the three calls logs the
    // error; only the middle one has a callback.
    ui.ChangeColorInstant(elements);
    ui.ChangeColor(elements, 0.1f, recorder());
    ui.ChangeColor(elements[0], 0.1f);
    // 0.1 s takes four steps (0.12 s), so five frames see both fades through.
    t.Frames(5);
    EXPECT_EQ(color(0), Grey);
    EXPECT_EQ(calls.size(), 1u) << "the fade still runs and calls back";
    EXPECT_EQ(t.log->Count("No colour to choose from: the palette is empty"), 3u);
}

TEST_F(ColorTweenTest, AFadeLandsInTheStepItsProgressReachesOne) {
    struct Case {
        float duration, waitPourc;
        std::uint64_t lands, callsBack;  // steps
    };
    // The landing step is the duration divided by 0.03 s, rounded up: 1 s gives 34, since 33 steps
    // reach only 0.99 s. waitPourc is the percentage of progress at which the callback runs: 50 of
    // a 1 s fade is reached in step 17 (0.51 s), and 0 already in step 1. A zero or negative
    // duration lands in the first step.
    const Case cases[] = {{1, 100, 34, 34}, {0.5f, 100, 17, 17}, {1, 0, 34, 1},
                          {1, 50, 34, 17},  {0, 100, 1, 1},      {-2, 100, 1, 1}};
    for (const Case& c : cases) {
        for (bool list : {true, false}) {
            ColorRig f;
            f.element(Grey);
            std::vector<Color> palette{Y};
            std::uint64_t at = f.t.engine.FrameCount();
            if (list)
                f.ui.ChangeColor(f.elements, c.duration, f.recorder(), c.waitPourc, {}, palette,
                                 &f.still);
            else
                f.ui.ChangeColor(f.elements[0], c.duration, f.recorder(), c.waitPourc, {}, palette,
                                 &f.still);
            std::string what = std::to_string(c.duration) + " s at " + std::to_string(c.waitPourc) +
                               (list ? ", list" : ", single");
            // Stops one step short of the landing. The still curve holds the start colour up to
            // there, so landing too early would show.
            f.t.Frames(static_cast<int>(c.lands) - 1);
            if (c.lands > 1) {
                EXPECT_EQ(f.color(0), Grey) << what;
            }
            f.t.Frames(1);
            EXPECT_EQ(f.color(0), Y) << what;
            // Frames beyond the landing prove that the callback ran once and is not repeated.
            f.t.Frames(5);
            EXPECT_EQ(f.calls, std::vector<std::uint64_t>{at + c.callsBack}) << what;
        }
    }
}

TEST_F(ColorTweenTest, EachStepClosesPartOfTheGapAndANearColourSnaps) {
    Color nearY{1, 0.9992f, 0, 1};
    element(Color{0, 0, 0, 1});
    element(nearY);
    std::vector<Color> palette{Y};
    ui.ChangeColor(elements[0], 0.3f, {}, 100, {}, palette);  // linear: 0.1, 0.2, ... 1
    // The still curve alone would leave this colour 0.0008 short in green, so only the snap can
    // explain Y after one step.
    ui.ChangeColor(elements[1], 0.3f, {}, 100, {}, palette, &still);
    t.Frames(1);
    EXPECT_FLOAT_EQ(color(0).r, 0.1f);
    EXPECT_EQ(color(1), Y) << "within 0.001: set exactly at the first step";
    t.Frames(1);
    // The second step takes 0.2 of the remaining 0.9, giving 0.28; a blend from the start colour
    // would give 0.2.
    EXPECT_FLOAT_EQ(color(0).r, 0.1f + 0.9f * 0.2f) << "from where the last step left it";
}

TEST_F(ColorTweenTest, GoThisColorRunsItsFullLengthEvenWhenAlreadyThere) {
    element(Y);
    element(Grey);
    ui.GoThisColor(elements, Y, 1, recorder());
    std::uint64_t at = t.engine.FrameCount();
    // Runs beside the list fade on the same element, and neither stops the other. No frame has
    // passed since the first call, so both count from the same frame: this one calls back in step
    // 17, the 1 s list fade in step 34.
    ui.GoThisColor(elements[1], Y, 0.5f, recorder());
    t.Frames(1);
    EXPECT_EQ(color(0), Y);
    t.Frames(40);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{at + 17, at + 34}));
    EXPECT_EQ(color(1), Y);
}

TEST_F(ColorTweenTest, FailurePathsLogByFormAndNeverCallBack) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(ColorRig&, platform::CancellationSource&)> start;
        bool destroy;  // else cancel
        Lines errors;
    };
    // The log depends on the form used: a list fade writes the cause and then its catch line, a
    // single fade just its catch line, and a fade to one colour stays silent when its element is
    // destroyed.
    const Case cases[] = {
        {"list, cancelled",
         [](ColorRig& f, platform::CancellationSource& s) {
             f.ui.ChangeColor(f.elements, 1, f.recorder(), 100, {}, {}, nullptr, s.Token());
         },
         false,
         {"A task was canceled.", "Catch Colors"}},
        {"single, cancelled",
         [](ColorRig& f, platform::CancellationSource& s) {
             f.ui.ChangeColor(f.elements[0], 1, f.recorder(), 100, {}, {}, nullptr, s.Token());
         },
         false,
         {"Catch Color"}},
        {"list, element destroyed",
         [](ColorRig& f, platform::CancellationSource&) {
             f.ui.ChangeColor(f.elements, 1, f.recorder());
         },
         true,
         {"an element of the colour fade has no image any more", "Catch Colors"}},
        {"single, element destroyed",
         [](ColorRig& f, platform::CancellationSource&) {
             f.ui.ChangeColor(f.elements[1], 1, f.recorder());
         },
         true,
         {"Catch Color"}},
        {"to one colour, list, element destroyed",
         [](ColorRig& f, platform::CancellationSource&) {
             f.ui.GoThisColor(f.elements, Y, 1, f.recorder());
         },
         true,
         {}},
        {"to one colour, single, element destroyed",
         [](ColorRig& f, platform::CancellationSource&) {
             f.ui.GoThisColor(f.elements[1], Y, 1, f.recorder());
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        // Failing before any step has run must end the same way as failing after three steps.
        for (bool beforeFirstStep : {true, false}) {
            ColorRig f;
            f.ui.AllColor = {R, G};
            f.element(Grey);
            f.element(Grey);
            platform::CancellationSource source;
            c.start(f, source);
            if (!beforeFirstStep) f.t.Frames(3);
            // Element 0 is the one watched, because the destroy cases remove element 1.
            Color left = f.color(0);
            if (c.destroy)
                f.t.engine.scene().Destroy(f.elements[1]->gameObject());
            else
                source.Cancel();
            // A 1 s fade would need 34 steps, so 40 frames are enough to reveal a late callback or
            // a further colour change.
            f.t.Frames(40);
            std::string what = std::string(c.what) + (beforeFirstStep ? ", at once" : ", later");
            EXPECT_EQ(f.t.log->Errors(), c.errors) << what;
            EXPECT_TRUE(f.calls.empty()) << what;
            EXPECT_EQ(f.color(0), left) << what << ": colours stay as the last step left them";
            // Starting a fade sets no colour by itself; the first step does.
            if (beforeFirstStep) {
                EXPECT_EQ(left, Grey) << what;
            }
        }
    }
}

TEST_F(ColorTweenTest, AnElementWithoutAnImageFailsTheFade) {
    element();
    // Added by hand, since element() would give it an Image. The fade then fails with the same two
    // lines as for a destroyed element.
    elements.push_back(&t.engine.scene().CreateObject("Bare").transform());
    ui.AllColor = {R, G};
    ui.ChangeColor(elements, 1, recorder());
    t.Frames(2);
    EXPECT_EQ(t.log->Errors(),
              (std::vector<std::string>{"an element of the colour fade has no image any more",
                                        "Catch Colors"}));
}

}  // namespace
}  // namespace lanefall
