#include "platform/ClipLibrary.hpp"

#include "platform/Assets.hpp"

namespace lanefall::platform {

ClipRef ClipLibrary::Load(std::string_view ref) {
    if (auto it = cache_.find(ref); it != cache_.end())
        if (ClipRef live = it->second.lock()) return live;
    // Decoding arrives with the audio device.
    throw AssetError("cannot decode clip " + assets_.PathOf(ref, ".ogg").string());
}

}  // namespace lanefall::platform
