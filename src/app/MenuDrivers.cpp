/*
 * Walks the menus by pressing their buttons through the input queue. On each Drive call
 * StartDriver looks at the top menu and hands one button to its ButtonPresser, until a Play menu
 * is open; ReplayDriver does the same for Replay after each finished game. A press goes out only
 * at the second still look, so progress takes several calls and the state lives in the driver
 * between them.
 */
#include "app/MenuDrivers.hpp"

#include "app/GameReport.hpp"
#include "app/SceneView.hpp"
#include "menus/HelpMenu.hpp"
#include "menus/OverMenu.hpp"
#include "platform/Button.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"

namespace lanefall {

bool ButtonPresser::Press(const platform::Scene& scene, const platform::Button* button,
                          InputQueue& input) {
    if (button == nullptr) {
        last_ = nullptr;
        return false;
    }
    const platform::Vector3 at = button->transform().position();
    const platform::Vector3 size = button->transform().lossyScale();
    const platform::Vector3 look{at.x + size.x, at.y + size.y, 0};
    // Position and scale are summed, so sliding or growing both count as moving. With scale 1, x
    // seen at 5, 4 and 4 gives looks 6, 5 and 5: only the third call presses.
    const bool still = button == last_ && look.x == at_.x && look.y == at_.y;
    last_ = button;
    at_ = look;
    if (!still) return false;
    std::optional<platform::Vector2> point = view::PressPoint(scene, *button);
    // A covered button keeps its last look, so the next call may press at once.
    if (!point) return false;
    input.Point(*point);
    last_ = nullptr;  // the next press waits for another still look
    return true;
}

namespace {

// The mode button of each mode the mode menu launches.
const char* modeOperation(GameType mode) {
    switch (mode) {
        case GameType::GodMode:
            return "GodMode";
        case GameType::Infini:
            return "WhiteBlack";
        default:
            return "Standard";
    }
}

}  // namespace

void StartDriver::Drive(platform::Engine& engine, InputQueue& input) {
    if (done_ || !failure_.empty()) return;
    if (view::OpenMenu(MenuType::Play) != nullptr) {
        done_ = true;
        return;
    }
    UiParent* top = view::TopMenu();
    if (top == nullptr) return;
    const platform::Scene& scene = engine.scene();
    switch (top->ThisType()) {
        case MenuType::Home:
            if (top->IsActive) presser_.Press(scene, view::FindButton(top->gameObject(), "PlayButton"), input);
            break;
        case MenuType::Help: {
            // Read every slide, then close; the help menu takes presses whenever it is shown.
            const auto* help = dynamic_cast<const HelpMenu*>(top);
            if (help == nullptr) break;
            // With four slides, index 3 is the last and gets the close button; an empty list
            // closes too.
            const bool last = help->currIndex + 1 >= static_cast<std::int32_t>(help->AllHelp.size());
            presser_.Press(scene,
                           view::FindButton(top->gameObject(),
                                            last ? "CloseThisMenu" : "MoveSlide(true)"),
                           input);
            break;
        }
        case MenuType::Mode:
            onMode(scene, input);
            break;
        default:
            break;
    }
}

void StartDriver::onMode(const platform::Scene& scene, InputQueue& input) {
    // Drive calls this only after finding a top menu, so it is not null.
    UiParent* mode = view::TopMenu();
    if (!mode->IsActive) return;
    presser_.Press(scene, view::FindButton(mode->gameObject(), modeOperation(goal_.mode)), input);
}

void ReplayDriver::Drive(platform::Engine& engine, InputQueue& input) {
    const std::size_t finished = report_.FinishedGames();
    // With three games wanted, Replay is pressed at counts 1 and 2; the remembered count stops a
    // second press for the same game.
    if (finished >= games_ || finished == pressedAfter_) return;
    // Only once the last game's tally is done, so that its total is the one reported.
    if (report_.Games().size() != finished) return;
    auto* over = view::OpenMenu<OverMenu>(MenuType::Over);
    if (over == nullptr || over != view::TopMenu() || !over->IsActive) return;
    if (presser_.Press(engine.scene(), view::FindButton(over->gameObject(), "Replay"), input))
        pressedAfter_ = finished;
}

}  // namespace lanefall
