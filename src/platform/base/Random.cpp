#include "platform/base/Random.hpp"

namespace lanefall::platform {

int Random::Range(int a, int b) {
    if (b <= a) return a;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Multiply-shift maps 32 random bits onto the span without a modulo's bias.
    std::uint64_t draw = (engine_() >> 32) * span >> 32;
    return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(draw));
}

float Random::Range(float a, float b) {
    // 24 bits fill a float's mantissa exactly, and dividing by 2^24 - 1 reaches 1 itself.
    constexpr std::uint64_t kMax = (1u << 24) - 1u;
    float u = static_cast<float>(engine_() >> 40) / static_cast<float>(kMax);
    return a + (b - a) * u;
}

}  // namespace lanefall::platform
