/*
 * Opens and closes a menu by switching its object on or off, with its canvas given a sorting order
 * from the UiManager while open and 0 when closed. Initialize looks up that canvas, so it has to
 * run before an opening can set the order. Buttons take or refuse presses through the raycast flag
 * of their images, which UiManager::Pressable also reads for the keyboard focus.
 */
#include "ui/UiParent.hpp"

#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void UiParent::OpenThis(std::shared_ptr<MenuTokenAbstract>) {
    gameObject().SetActive(true);
    setBasicStuff(true);
}

void UiParent::CloseThis() {
    setBasicStuff(false);
    gameObject().SetActive(false);
}

void UiParent::Initialize() {
    thisCanv = gameObject().GetComponent<platform::Canvas>();
    if (thisCanv != nullptr) thisCanv->planeDistance = 10;
    InitializeUi();
}

void UiParent::setBasicStuff(bool isOpen) {
    if (thisCanv == nullptr) return;
    UiManager* ui = Manager::UI();
    thisCanv->sortingOrder = isOpen && ui != nullptr ? ui->LastCanvasOrder() : 0;
}

void UiParent::setButton(bool active, std::span<platform::Transform* const> allButton) {
    IsActive = active;
    for (platform::Transform* t : allButton) {
        if (t == nullptr) continue;
        if (auto* image = t->gameObject().GetComponent<platform::Image>())
            image->raycastTarget = active;
    }
}

void UiParent::setButton(bool active, platform::Transform* allButton) {
    setButton(active, std::span<platform::Transform* const>(&allButton, 1));
}

void UiParent::ConfigureMenu(const platform::ComponentConfig& config) {
    Component::Configure(config);
}

void UiParent::Configure(const platform::ComponentConfig& config) {
    ConfigureMenu(config);
    bindButtons(config);
}

// The menu stops being active at once, but closing it is left to the action in the token given to
// the transition. That action holds this, so the menu has to exist until it runs.
void UiParent::returnHome() {
    IsActive = false;
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    auto token = Manager::Garbage()->GetGarbaClass<MenuToken>(typeid(MenuToken));
    token->ThisAction = [this] { CloseThis(); };
    ui.LaunchTransition(MenuType::Home, token);
}

}  // namespace lanefall
