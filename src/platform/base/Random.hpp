#pragma once

#include <cstdint>
#include <random>

namespace lanefall::platform {

// The one seeded random source of a run. The ranges are computed here rather than with the
// standard distributions so a seed gives the same draws with every standard library.
class Random {
  public:
    explicit Random(std::uint64_t seed = 0) { Seed(seed); }
    void Seed(std::uint64_t seed) { engine_.seed(seed); }

    // An integer in [a, b); a when b <= a.
    int Range(int a, int b);
    // A float in [a, b], both ends included.
    float Range(float a, float b);

  private:
    std::mt19937_64 engine_;
};

}  // namespace lanefall::platform
