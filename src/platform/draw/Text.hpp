#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall::platform {

enum class TextAlignment : std::uint8_t { Left, Center, Right };

// A text label drawn inside its object's rectangle.
class Text : public Component {
  public:
    std::string text;
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    TextAlignment alignment = TextAlignment::Center;
};

}  // namespace lanefall::platform
