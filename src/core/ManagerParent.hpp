#pragma once

#include "platform/scene/Component.hpp"

namespace lanefall {

// Base of the seven managers. The manager host calls Initialize once per manager at start-up.
class ManagerParent : public platform::Component {
  public:
    void Initialize() { InitializeManager(); }

  protected:
    virtual void InitializeManager() = 0;
};

}  // namespace lanefall
