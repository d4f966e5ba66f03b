#pragma once

#include <string>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall::platform {

// A coloured rectangle of its object's size, optionally showing a sprite by name. An image
// switched off (enabled false) is neither drawn nor pressed.
class Image : public Component {
  public:
    Color color{1, 1, 1, 1};
    std::string sprite;
    // Whether a press on it is caught (and handed to the nearest button above it).
    bool raycastTarget = true;
    // Drawn over the whole surface, the bars beside the letterboxed layout included.
    bool backdrop = false;
};

}  // namespace lanefall::platform
