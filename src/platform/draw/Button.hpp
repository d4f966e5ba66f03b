#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/scene/Component.hpp"

namespace lanefall::platform {

// Runs an operation of the menu that owns it when a press reaches it. The template names the
// operation; the owning menu binds it while the template is loaded.
class Button : public Component {
  public:
    const std::string& operation() const { return operation_; }
    void SetOperation(std::string name) { operation_ = std::move(name); }

    bool IsBound() const { return static_cast<bool>(onPress_); }
    void Bind(std::function<void()> action) { onPress_ = std::move(action); }

    // An unbound button (one outside any menu) writes an error line instead.
    void Press();

    // Acts the moment the pointer goes down on it, as a key would (a lane of the play screen,
    // where a tap is timed); every other button acts when the pointer is let go over it. Not
    // reached by the menus' keyboard focus either.
    bool actOnDown = false;

  private:
    std::string operation_;
    std::function<void()> onPress_;
};

}  // namespace lanefall::platform
