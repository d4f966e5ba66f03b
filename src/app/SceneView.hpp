#pragma once

#include <optional>
#include <string_view>

#include "core/Manager.hpp"
#include "platform/base/Math.hpp"
#include "ui/MenuType.hpp"
#include "ui/UiManager.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class Button;
class GameObject;
class Scene;
}  // namespace platform

// What a driver may look at on the screen: the menus open and their buttons. Nothing here acts
// on the game; a driver acts only through the input it sends.
namespace view {

// The menu on top, or null (also before the menu manager exists).
UiParent* TopMenu();
// The menu of that type while it is open, as its class; null otherwise.
template <typename T = UiParent>
T* OpenMenu(MenuType type) {
    UiManager* ui = Manager::UI();
    if (ui == nullptr) return nullptr;
    for (UiParent* menu : ui->OpenMenus())
        if (menu->ThisType() == type) return dynamic_cast<T*>(menu);
    return nullptr;
}

// The first active button at or below `root` bound to the operation of that name, or null.
platform::Button* FindButton(const platform::GameObject& root, std::string_view operation);

// A point of the button's rectangle where a press reaches it, the centre when it can be; none
// while every press would land elsewhere (covered, switched off, shrunk away).
std::optional<platform::Vector2> PressPoint(const platform::Scene& scene,
                                            const platform::Button& button);

}  // namespace view

}  // namespace lanefall
