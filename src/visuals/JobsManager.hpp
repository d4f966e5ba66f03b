#pragma once

#include "core/ManagerParent.hpp"

namespace lanefall {

// Random vector arrays for the background swarm; nothing to set up at start-up.
class JobsManager : public ManagerParent {
  protected:
    void InitializeManager() override {}
};

}  // namespace lanefall
