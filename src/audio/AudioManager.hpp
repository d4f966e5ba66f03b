#pragma once

#include <cstdint>
#include <map>

#include "audio/AudioType.hpp"
#include "core/ManagerParent.hpp"

namespace lanefall {

class MIDIPlayer;

namespace platform {
class GameObject;
}

// Channel record: one per AudioType.
struct AllInfo {
    platform::GameObject* audioParent = nullptr;
    float VolumeAudio = 1;
};

// The audio catalogue and playback.
class AudioManager : public ManagerParent {
  public:
    void Configure(const platform::ComponentConfig& config) override;

    MIDIPlayer* GetMidi = nullptr;
    std::int32_t TimeWaitMidi = 0;
    std::map<AudioType, AllInfo> AllMusics;

  protected:
    void InitializeManager() override;
};

}  // namespace lanefall
