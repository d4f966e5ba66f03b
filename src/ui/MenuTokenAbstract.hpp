#pragma once

#include "ui/TokenType.hpp"

namespace lanefall {

// What the opener of a menu hands it. Receivers know which token class they are opened with
// and read it as that class; TokenT only names the kind.
class MenuTokenAbstract {
  public:
    MenuTokenAbstract() = default;
    virtual ~MenuTokenAbstract() = default;
    MenuTokenAbstract(const MenuTokenAbstract&) = default;
    MenuTokenAbstract& operator=(const MenuTokenAbstract&) = default;

    virtual TokenType TokenT() const = 0;
};

}  // namespace lanefall
