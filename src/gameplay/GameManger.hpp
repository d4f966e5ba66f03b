#pragma once

#include "core/ManagerParent.hpp"

namespace lanefall {

// The level catalogue and lane pool.
class GameManger : public ManagerParent {
  protected:
    void InitializeManager() override {}
};

}  // namespace lanefall
