#include "ui/UiParent.hpp"

#include <vector>

#include "core/Manager.hpp"
#include "platform/Button.hpp"
#include "platform/Canvas.hpp"
#include "platform/GameObject.hpp"
#include "platform/Image.hpp"
#include "platform/Templates.hpp"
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

bool UiParent::HasOperation(std::string_view name) const {
    return operations_.find(name) != operations_.end();
}

void UiParent::RegisterOperation(std::string name, std::function<void()> operation) {
    operations_[std::move(name)] = std::move(operation);
}

void UiParent::ConfigureMenu(const platform::ComponentConfig& config) {
    Component::Configure(config);
}

void UiParent::Configure(const platform::ComponentConfig& config) {
    ConfigureMenu(config);
    bindButtons(config);
}

namespace {

// The path of a node below the menu's object, for messages.
std::string pathBelow(const platform::Transform& node, const platform::Transform& top) {
    std::string path;
    for (const platform::Transform* t = &node; t != nullptr && t != &top; t = t->parent())
        path = path.empty() ? t->gameObject().Name() : t->gameObject().Name() + "/" + path;
    return path;
}

void collectButtons(platform::GameObject& object, std::vector<platform::Button*>& out) {
    for (platform::Transform* child : object.transform().children()) {
        platform::GameObject& o = child->gameObject();
        if (o.GetComponent<UiParent>() != nullptr) continue;  // a nested menu binds its own
        if (auto* b = o.GetComponent<platform::Button>()) out.push_back(b);
        collectButtons(o, out);
    }
}

}  // namespace

void UiParent::bindButtons(const platform::ComponentConfig& config) {
    std::vector<platform::Button*> buttons;
    if (auto* own = gameObject().GetComponent<platform::Button>()) buttons.push_back(own);
    collectButtons(gameObject(), buttons);
    for (platform::Button* button : buttons) {
        auto it = operations_.find(button->operation());
        if (it == operations_.end()) {
            std::string node = pathBelow(button->transform(), transform());
            config.Fail("unknown button operation '" + button->operation() + "'" +
                        (node.empty() ? std::string() : " on node '" + node + "'"));
        }
        button->Bind(it->second);
    }
}

}  // namespace lanefall
