#include "audio/AudioManager.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/MIDIPlayer.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"

namespace lanefall {

void AudioManager::Configure(const platform::ComponentConfig& config) {
    config.Read("TimeWaitMidi", TimeWaitMidi);
    if (config.Has("GetMidi")) {
        std::string path;
        config.Read("GetMidi", path);
        GetMidi = config.Node(path).GetComponent<MIDIPlayer>();
        if (GetMidi == nullptr) config.Fail("node '" + path + "' has no MIDIPlayer");
    }
}

void AudioManager::InitializeManager() {
    AllMusics.clear();
    for (AudioType type : AllAudioTypes) {
        AllInfo info;
        info.audioParent =
            &engine().scene().CreateObject(std::string(AudioTypeName(type)), &transform());
        float volume = SettingsKeys::ReadVolume(engine().settings(), type);
        info.VolumeAudio = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
        AllMusics.emplace(type, info);
    }
}

// Playback lands with the audio device; until then these play nothing.
void AudioManager::LaunchAudio(platform::ClipRef, AudioType, bool, float) {}
void AudioManager::CloseAudio(AudioType, float, bool) {}

}  // namespace lanefall
