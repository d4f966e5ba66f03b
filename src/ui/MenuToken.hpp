#pragma once

#include <functional>

#include "ui/MenuTokenAbstract.hpp"

namespace lanefall {

// Carries the closing step of the menu that hands it over; the receiving menu runs it once it
// is itself on screen, so the previous menu disappears behind it.
class MenuToken : public MenuTokenAbstract {
  public:
    TokenType TokenT() const override { return TokenType::Menu; }

    std::function<void()> ThisAction;
};

}  // namespace lanefall
