/*
 * Keeps a map from operation names to callbacks and, at binding time, walks the nodes below the
 * owner to hand each button found the callback it names. Operations have to be registered before
 * bindButtons runs, because a name absent from the map goes to config.Fail. The walk stops at
 * nested owners, so their buttons stay out of this one's list.
 */
#include "ui/ButtonOwner.hpp"

#include <vector>

#include "platform/draw/Button.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/scene/Transform.hpp"

namespace lanefall {

bool ButtonOwner::HasOperation(std::string_view name) const {
    return operations_.find(name) != operations_.end();
}

void ButtonOwner::RegisterOperation(std::string name, std::function<void()> operation) {
    // Registering a name again replaces the earlier operation.
    operations_[std::move(name)] = std::move(operation);
}

namespace {

// The path of a node below the owner's object, for messages.
std::string pathBelow(const platform::Transform& node, const platform::Transform& top) {
    std::string path;
    // Climbs from the node and puts each parent's name in front, so b inside a gives "a/b"; the
    // owner's own node gives an empty path.
    for (const platform::Transform* t = &node; t != nullptr && t != &top; t = t->parent())
        path = path.empty() ? t->gameObject().Name() : t->gameObject().Name() + "/" + path;
    return path;
}

void collectButtons(platform::GameObject& object, std::vector<platform::Button*>& out) {
    for (platform::Transform* child : object.transform().children()) {
        platform::GameObject& o = child->gameObject();
        // Skips the whole subtree, including a button on that node itself.
        if (o.GetComponent<ButtonOwner>() != nullptr) continue;  // it binds its own
        if (auto* b = o.GetComponent<platform::Button>()) out.push_back(b);
        collectButtons(o, out);
    }
}

}  // namespace

void ButtonOwner::bindButtons(const platform::ComponentConfig& config) {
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
        // Relies on Fail not returning, since it would be end() here.
        button->Bind(it->second);
    }
}

}  // namespace lanefall
