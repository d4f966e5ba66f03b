#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/scene/Component.hpp"

namespace lanefall {

namespace platform {
class ComponentConfig;
}

// A component that runs the buttons below it: it registers its operations by name in its
// constructor, and when the template is loaded every button below it (down to another owner,
// which binds its own) is bound to the operation it names. A name it does not know fails the
// load. Menus own their buttons this way, and so do panels that repeat inside one menu.
class ButtonOwner : public platform::Component {
  public:
    bool HasOperation(std::string_view name) const;

  protected:
    void RegisterOperation(std::string name, std::function<void()> operation);
    void bindButtons(const platform::ComponentConfig& config);

  private:
    std::map<std::string, std::function<void()>, std::less<>> operations_;
};

}  // namespace lanefall
