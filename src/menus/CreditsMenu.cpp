/*
 * Plays a short entrance: OpenThis lets randPos place the text and slides it to getPos, and only
 * at the end of that slide does enableButton close Home and switch the back button on.
 */
#include "menus/CreditsMenu.hpp"

#include <string>

#include "core/Manager.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

CreditsMenu::CreditsMenu() {
    RegisterOperation("BackHome", [this] { BackHome(); });
}

void CreditsMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    TextTransform = &config.RequiredNode("TextTransform").transform();
    BackButton = &config.RequiredNode("BackButton").transform();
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
    ui.MenuColors(TextTransform, timePlacement);
}

void CreditsMenu::enableButton() {
    // Home is kept until the text has arrived, so the screen is not left bare during the flight.
    Manager::UI()->CloseMenu(MenuType::Home);
    setButton(true, BackButton);
}

void CreditsMenu::BackHome() {
    if (IsActive) returnHome();
}

void CreditsMenu::CloseThis() {
    UiParent::CloseThis();
    // Off again, so the next opening also waits for its slide to end before offering the way back.
    setButton(false, BackButton);
}

}  // namespace lanefall
