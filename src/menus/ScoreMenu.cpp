/*
 * Fills the score labels from the saved settings and runs the menu's way in and out. Opening sets
 * the texts, then starts the panels towards the positions InitializeUi recorded; the callback at
 * the end of that move accepts input and closes Home. checkEnable is the gate BackHome looks at.
 */
#include "menus/ScoreMenu.hpp"

#include <array>
#include <string>

#include "core/GameType.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {
// The modes the table shows, label by label.
constexpr std::array kShown{GameType::Standard, GameType::GodMode, GameType::Infini};
}  // namespace

ScoreMenu::ScoreMenu() {
    RegisterOperation("BackHome", [this] { BackHome(); });
}

void ScoreMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    AllButton = config.Transforms("AllButton");
    if (AllButton.empty()) config.Fail("AllButton needs at least one element");
    ScoreType = config.Elements<platform::Text>("ScoreType", "text");
    // OpenThis indexes ScoreType by position in kShown, so fewer labels would be read out of
    // bounds.
    if (ScoreType.size() < kShown.size()) config.Fail("ScoreType needs three labels");
}

void ScoreMenu::InitializeUi() {
    getPos.assign(AllButton.size(), {});
    thisMenu = std::make_shared<MenuToken>();
    thisMenu->ThisAction = [this] { CloseThis(); };
    // Reading element 0 relies on ConfigureMenu having refused an empty AllButton.
    getRect = {AllButton[0]->sizeDelta.x, 0};
    for (std::size_t i = 0; i < AllButton.size(); ++i) getPos[i] = AllButton[i]->localPosition;
}

void ScoreMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    for (std::size_t i = 0; i < kShown.size(); ++i)
        ScoreType[i]->text =
            std::to_string(SettingsKeys::ReadBestTotal(engine().settings(), kShown[i]));
    // Cleared before the panels move, so BackHome does nothing until enableButton runs.
    checkEnable = false;
    ui.randPos(AllButton, getRect, true, true, false);
    ui.MenuColors(AllButton, timePlacement);
    ui.UisPosition(AllButton, getPos, timePlacement, [this] { enableButton(); });
}

void ScoreMenu::enableButton() {
    checkEnable = true;
    Manager::UI()->CloseMenu(MenuType::Home);
}

void ScoreMenu::BackHome() {
    if (!checkEnable) return;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    // A second press during the transition stops at the check above.
    checkEnable = false;
    ui.LaunchTransition(MenuType::Home, thisMenu);
}

}  // namespace lanefall
