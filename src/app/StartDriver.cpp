/*
 * Steers the menus towards a running game by sending at most one button press a frame. Drive looks
 * at the top menu each time and chooses the press from what it shows, so progress is read back
 * from the menus rather than kept as a step number. The mode menu is handed to onMode, which
 * passes a goal with a song on to onPanel. Once the play menu is open or a failure text is set,
 * later calls do nothing.
 */
#include "app/StartDriver.hpp"

#include "app/SceneView.hpp"
#include "menus/ContainerDetail.hpp"
#include "menus/HelpMenu.hpp"
#include "menus/ModeMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

namespace {

// The mode button of each mode the mode menu launches.
const char* modeOperation(GameType mode) {
    switch (mode) {
        case GameType::GodMode:
            return "GodMode";
        case GameType::Infini:
            return "WhiteBlack";
        // Standard lands here, and so does a mode without a case of its own.
        default:
            return "Standard";
    }
}

}  // namespace

void StartDriver::Drive(platform::Engine& engine, InputQueue& input) {
    if (done_ || !failure_.empty()) return;
    // The play menu counts wherever it is among the open menus, not only on top.
    if (view::OpenMenu(MenuType::Play) != nullptr) {
        done_ = true;
        return;
    }
    UiParent* top = view::TopMenu();
    if (top == nullptr) return;
    const platform::Scene& scene = engine.scene();
    switch (top->ThisType()) {
        case MenuType::Home:
            if (top->IsActive)
                presser_.Press(scene, view::FindButton(top->gameObject(), "PlayButton"), input);
            break;
        case MenuType::Help: {
            // Read every slide, then close; the help menu takes presses whenever it is shown.
            const auto* help = dynamic_cast<const HelpMenu*>(top);
            if (help == nullptr) break;
            // With four slides, index 3 is the last (3 + 1 >= 4) and gets the close button; index
            // 2 still moves on. The cast keeps the comparison signed.
            const bool last =
                help->currIndex + 1 >= static_cast<std::int32_t>(help->AllHelp.size());
            presser_.Press(
                scene,
                view::FindButton(top->gameObject(), last ? "CloseThisMenu" : "MoveSlide(true)"),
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
    auto* menu = dynamic_cast<ModeMenu*>(view::TopMenu());
    if (menu == nullptr || !menu->IsActive) return;
    if (goal_.song) {
        onPanel(scene, *menu, input);
        return;
    }
    // GodMode and WhiteBlack sit behind locks 0 and 1.
    const int lockIndex = goal_.mode == GameType::GodMode  ? 0
                          : goal_.mode == GameType::Infini ? 1
                                                           : -1;
    const platform::GameObject* lock =
        lockIndex >= 0 && static_cast<std::size_t>(lockIndex) < menu->LockMode.size()
            ? menu->LockMode[static_cast<std::size_t>(lockIndex)]
            : nullptr;
    if (lock != nullptr && lock->activeSelf() && askedAd_) {
        // The menu takes presses again and the lock is still there: the video did not pay.
        failure_ = std::string("Cannot start ") + std::string(GameTypeName(goal_.mode)) +
                   ": the mode is locked and its rewarded video did not finish (see --ads)";
        return;
    }
    // askedAd_ is set only when Press returns true while the lock is showing. An unlocked mode
    // never sets it, and a press that did not go through is tried again next frame instead of
    // being taken for a failed video.
    if (presser_.Press(scene, view::FindButton(menu->gameObject(), modeOperation(goal_.mode)),
                       input) &&
        lock != nullptr && lock->activeSelf())
        askedAd_ = true;
}

void StartDriver::onPanel(const platform::Scene& scene, ModeMenu& menu, InputQueue& input) {
    ContainerDetail* panel = nullptr;
    for (ContainerDetail* c : menu.AllContainer)
        if (c != nullptr && c->ThisType == goal_.mode) panel = c;
    if (panel == nullptr) {
        failure_ =
            "--song: the mode menu has no song list for " + std::string(GameTypeName(goal_.mode));
        return;
    }
    // Each step from here on sends one press and returns, so the next frame sees its effect before
    // choosing again. The panel has to be open before its options and rows are dealt with.
    if (!menu.checkContainer) {
        presser_.Press(scene, view::FindButton(menu.gameObject(), "OpenDetailMenu"), input);
        return;
    }
    // The practice choice first, pressed until it says what was asked.
    if (menu.practiceSpeed != goal_.practice) {
        presser_.Press(scene, view::FindButton(menu.gameObject(), "NextPracticeSpeed"), input);
        return;
    }
    // Without practice the miss setting is left as it is, since a goal with practice 0 does not
    // ask for one.
    if (goal_.practice != 0 && menu.practiceGoesOn != goal_.playOn) {
        presser_.Press(scene, view::FindButton(menu.gameObject(), "SwitchPracticeMiss"), input);
        return;
    }
    if (menu.noFail != goal_.noFail) {
        presser_.Press(scene, view::FindButton(menu.gameObject(), "SwitchNoFail"), input);
        return;
    }
    // Only the rows' present texts are compared, so a song further down the list is found on a
    // later frame, after NextItem. The row number picks the button: a match in row 2 presses
    // "LaunchCustomMusic(2)".
    for (std::size_t k = 0; k < panel->buttonsInfo.size(); ++k) {
        const ContainerDetail::infoButton& row = panel->buttonsInfo[k];
        if (row.NameMusic == nullptr || row.NameMusic->text != *goal_.song) continue;
        // A locked row ends the search with a failure, because pressing on would not start the
        // song.
        if (row.LockObj != nullptr && row.LockObj->activeSelf()) {
            failure_ = "--song: " + *goal_.song + " is still locked in the song list of " +
                       std::string(GameTypeName(goal_.mode)) +
                       " (a song unlocks once it has been heard in a game of the mode)";
            return;
        }
        presser_.Press(
            scene,
            view::FindButton(panel->gameObject(), "LaunchCustomMusic(" + std::to_string(k) + ")"),
            input);
        return;
    }
    // No row matched. The slider's maximum is taken as the last index: with a maximum of 12, index
    // 12 gives up while index 11 still moves on. Without this end the driver would keep pressing
    // NextItem for a song that is not listed.
    if (panel->thisSlider != nullptr &&
        static_cast<float>(panel->index) >= panel->thisSlider->maxValue()) {
        failure_ = "--song: " + *goal_.song + " is not shown in the song list of " +
                   std::string(GameTypeName(goal_.mode));
        return;
    }
    presser_.Press(scene, view::FindButton(panel->gameObject(), "NextItem"), input);
}

}  // namespace lanefall
