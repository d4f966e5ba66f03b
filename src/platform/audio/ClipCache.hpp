#pragma once

#include <map>
#include <memory>

#include "platform/audio/AudioClip.hpp"

namespace lanefall::platform {

// One shared value per clip (an audio device's buffer of its samples), made on first use and
// kept while something holds it. Keyed by the clip: a live value's clip is alive too (its
// voices hold both), so an address is never reused while its entry can still be locked.
template <class Value>
class ClipCache {
  public:
    // The clip's live value, else the one `make(clip)` gives; a null one is not kept.
    template <class Make>
    std::shared_ptr<Value> Get(const AudioClip& clip, Make&& make) {
        if (auto it = entries_.find(&clip); it != entries_.end())
            if (auto live = it->second.lock()) return live;
        std::shared_ptr<Value> value = make(clip);
        if (!value) return nullptr;
        std::erase_if(entries_, [](const auto& entry) { return entry.second.expired(); });
        entries_[&clip] = value;
        return value;
    }
    void Clear() { entries_.clear(); }

  private:
    std::map<const AudioClip*, std::weak_ptr<Value>> entries_;
};

}  // namespace lanefall::platform
