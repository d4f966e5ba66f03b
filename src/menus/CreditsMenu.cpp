#include "menus/CreditsMenu.hpp"

#include <string>

#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "platform/GameObject.hpp"
#include "platform/Templates.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

CreditsMenu::CreditsMenu() {
    RegisterOperation("BackHome", [this] { BackHome(); });
}

void CreditsMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    std::string path;
    if (!config.Read("TextTransform", path)) config.Fail("TextTransform is required");
    TextTransform = &config.Node(path).transform();
    if (!config.Read("BackButton", path)) config.Fail("BackButton is required");
    BackButton = &config.Node(path).transform();
}

void CreditsMenu::InitializeUi() {
    getPos = {0, 0, 0};
    getRect = Manager::UI()->RectScreenSize;
    setButton(false, BackButton);
}

void CreditsMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    ui.randPos(TextTransform, getRect, false, false, false);
    ui.UiPosition(TextTransform, getPos, timePlacement, [this] { enableButton(); });
    ui.ChangeColor(TextTransform, timePlacement, {}, 100, {}, ui.MenuColor);
}

void CreditsMenu::enableButton() {
    Manager::UI()->CloseMenu(MenuType::Home);
    setButton(true, BackButton);
}

void CreditsMenu::BackHome() {
    if (!IsActive) return;
    IsActive = false;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    auto token = Manager::Garbage()->GetGarbaClass<MenuToken>(typeid(MenuToken));
    token->ThisAction = [this] { CloseThis(); };
    ui.LaunchTransition(MenuType::Home, token);
}

void CreditsMenu::CloseThis() {
    UiParent::CloseThis();
    setButton(false, BackButton);
}

}  // namespace lanefall
