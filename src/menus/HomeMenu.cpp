/*
 * Sends each button press to another menu through openOver, which accepts it only while IsActive
 * is set and clears that flag before the new menu appears, so a second press does nothing. On a
 * first run PlayButton turns aside to the help slides. OpenThis runs the action of an arriving
 * MenuToken, which is how a menu coming home gets closed.
 */
#include "menus/HomeMenu.hpp"

#include <string>

#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "menus/HelpMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

HomeMenu::HomeMenu() {
    RegisterOperation("PlayButton", [this] { PlayButton(); });
    RegisterOperation("HelpButton", [this] { HelpButton(); });
    RegisterOperation("CreditButton", [this] { CreditButton(); });
    RegisterOperation("ScoreButton", [this] { ScoreButton(); });
    RegisterOperation("NewMenuButton", [this] { NewMenuButton(); });
    RegisterOperation("OptionsButton", [this] { openOver(MenuType::Options); });
}

void HomeMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    AllButton = config.Transforms("AllButton");
    if (config.Has("Notice")) Notice = &config.RequiredElement<platform::Text>("Notice", "text");
}

void HomeMenu::InitializeUi() {
    setButton(false, AllButton);
}

void HomeMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    setButton(true, AllButton);
    if (Notice != nullptr) {
        // Asked at each opening, so the notice goes away once there is no problem to report.
        const std::string problem = engine().settings().SaveProblem();
        Notice->text = problem.empty() ? "" : "Progress cannot be saved: " + problem;
    }
    // A null token, or one of another type, gives null here. The action waits until Home's buttons
    // are on, so the menu being left is still there until then.
    if (auto token = std::dynamic_pointer_cast<MenuToken>(GetTok)) {
        if (token->ThisAction) token->ThisAction();
        Manager::Garbage()->AddGarbageClass(token);
    }
}

void HomeMenu::CloseThis() {
    UiParent::CloseThis();
    setButton(false, AllButton);
}

void HomeMenu::PlayButton() {
    // Until the help slides have been seen once, play shows them first.
    if (SettingsKeys::ReadOKTuto(engine().settings()) == 0) {
        // This opens nothing when Home is inactive or lacks a help menu, so the next step checks
        // that help really is on top. It also has to come before ThenOpen, because opening help
        // clears that wish.
        HelpButton();
        // Closing them goes on to where the player was heading.
        if (auto* help = dynamic_cast<HelpMenu*>(Manager::UI()->GetMenu(MenuType::Help));
            help != nullptr && !Manager::UI()->OpenMenus().empty() &&
            Manager::UI()->OpenMenus().back() == help)
            help->ThenOpen(MenuType::Mode);
        return;
    }
    openOver(MenuType::Mode);
}

void HomeMenu::HelpButton() {
    if (!IsActive) return;
    // Written only after the IsActive test, so an ignored press does not count the slides as seen.
    SettingsKeys::WriteOKTuto(engine().settings());
    openOver(MenuType::Help);
}

void HomeMenu::CreditButton() {
    openOver(MenuType::Credit);
}

void HomeMenu::ScoreButton() {
    openOver(MenuType::Score);
}

void HomeMenu::NewMenuButton() {
    openOver(MenuType::Bonus);
}

void HomeMenu::openOver(MenuType next) {
    if (!IsActive) return;
    UiManager& ui = *Manager::UI();
    // A screen this build lacks must not leave home dead to presses.
    if (ui.GetMenu(next) == nullptr) {
        engine().log().Error("HomeMenu: no menu of type " + std::string(MenuTypeName(next)));
        return;
    }
    IsActive = false;
    ui.DisplayMenu(next);
}

}  // namespace lanefall
