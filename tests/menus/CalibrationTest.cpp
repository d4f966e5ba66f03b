#include <gtest/gtest.h>

#include <memory>

#include "app/GameComponents.hpp"
#include "menus/CalibrationMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/ScriptedCard.hpp"
#include "support/TestEngine.hpp"

namespace lanefall {
namespace {

// On a sound card that starts the clicks late and reports its own latency, a player who taps
// 30 ms after each click they hear is told 30 ms: the clicks and taps are timed as the song is
// heard, so neither the late start nor the delay the card owns up to count (timed from the
// screen's opening on the frame clock, the late start would).
TEST(CalibrationOnACard, MeasuresOnlyTheDelayTheCardDoesNotReport) {
    testing::Wall wall;
    testing::ScriptedClock clock(wall);
    testing::TestEngine t;
    auto owned = std::make_unique<testing::ScriptedDevice>(
        wall, testing::CardModel{0.060, 256.0 / 44100, 0.045, 1.0});
    testing::ScriptedDevice& card = *owned;
    t.backend.SetAudioDevice(std::move(owned));
    t.backend.UseClock(clock);
    RegisterGameComponents(t.engine.templates().Components());
    platform::GameObject& root = t.engine.templates().Instantiate(
        t.engine.assets().Load("MenuUI/Calibration"), nullptr, "MenuUI/Calibration.json");
    auto& menu = *root.GetComponent<CalibrationMenu>();
    menu.Initialize();
    t.Frames(3);
    menu.OpenThis(nullptr);

    constexpr double kLate = 0.030, kFrame = 1.0 / 60;
    for (int click = 1; click <= menu.taps; ++click) {
        const double due = click * static_cast<double>(menu.clickInterval) + kLate;
        while (card.Truth(wall.now + kFrame) < due) t.Frames(1);
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Space);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::Space);
        t.Frames(1);
    }
    ASSERT_TRUE(menu.Found().has_value());
    EXPECT_NEAR(*menu.Found(), 30, 17);
}

}  // namespace
}  // namespace lanefall
