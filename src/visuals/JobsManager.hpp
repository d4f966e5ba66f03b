#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/ManagerParent.hpp"
#include "platform/base/Math.hpp"

namespace lanefall {

// How IniVectorArray fills an array.
enum class RandomType : std::int32_t {
    Standard = 0,  // each of x, y, z uniform between the bounds, drawn in that order
    Clamp = 1,     // the minimum or the maximum, even odds
    Nothing = 2,   // the maximum
};

// Random vector arrays for the background swarm.
class JobsManager : public ManagerParent {
  public:
    // A temporary array of Lenght vectors filled by RandType; the caller copies it, then calls
    // DisposeVector3.
    const std::vector<platform::Vector3>& IniVectorArray(platform::Vector3 MinValue,
                                                         platform::Vector3 MaxValue,
                                                         RandomType RandType, int Lenght);
    void DisposeVector3() { thisArray.reset(); }

    std::optional<std::vector<platform::Vector3>> thisArray;

  protected:
    void InitializeManager() override {}
};

}  // namespace lanefall
