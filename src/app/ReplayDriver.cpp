#include "app/ReplayDriver.hpp"

#include "app/GameReport.hpp"
#include "app/SceneView.hpp"
#include "menus/OverMenu.hpp"
#include "platform/Engine.hpp"

namespace lanefall {

void ReplayDriver::Drive(platform::Engine& engine, InputQueue& input) {
    const std::size_t finished = report_.FinishedGames();
    if (finished >= games_ || finished == pressedAfter_) return;
    // Only once the last game's tally is done, so that its total is the one reported.
    if (report_.Games().size() != finished) return;
    auto* over = view::OpenMenu<OverMenu>(MenuType::Over);
    if (over == nullptr || over != view::TopMenu() || !over->IsActive) return;
    if (presser_.Press(engine.scene(), view::FindButton(over->gameObject(), "Replay"), input))
        pressedAfter_ = finished;
}

}  // namespace lanefall
