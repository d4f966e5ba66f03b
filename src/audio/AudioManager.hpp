#pragma once

#include <cstdint>
#include <map>

#include "audio/AudioType.hpp"
#include "core/ManagerParent.hpp"
#include "platform/AudioClip.hpp"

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

    // Plays a clip handed over directly (menu music, select and hit sounds) on a channel.
    void LaunchAudio(platform::ClipRef thisClip, AudioType type, bool loop, float volume);
    // Closes every source of a channel, fading at speed volume units per second when withDelay.
    void CloseAudio(AudioType thisType, float speed, bool withDelay);

  protected:
    void InitializeManager() override;
};

}  // namespace lanefall
