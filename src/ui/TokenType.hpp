#pragma once

#include <cstdint>

namespace lanefall {

// The kinds of menu tokens; only GameOver, Menu and PlayMode have a token class.
enum class TokenType : std::int32_t {
    Deactivate = 0,
    OpenAudio = 1,
    Transition = 2,
    GameOver = 3,
    Menu = 4,
    PlayMode = 5
};

}  // namespace lanefall
