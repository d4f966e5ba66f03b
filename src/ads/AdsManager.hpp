#pragma once

#include "core/ManagerParent.hpp"

namespace lanefall {

// The adapter to the advertising service.
class AdsManager : public ManagerParent {
  protected:
    void InitializeManager() override {}
};

}  // namespace lanefall
