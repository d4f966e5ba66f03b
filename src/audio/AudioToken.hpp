#pragma once

#include <functional>
#include <string>

#include "core/AudioType.hpp"

namespace lanefall {

namespace platform {
class Transform;
}

// A request to open a catalogue entry, filled by the caller and passed by value.
struct AudioToken {
    // When present, the opened source is destroyed instead of pooled at the song's end.
    platform::Transform* OnThisPos = nullptr;
    AudioType ThisType = AudioType::MBG;
    AudioAction AudioAct = AudioAction::Nothing;
    // End callback of a song opened with spawning.
    std::function<void()> ThisAct;
    // Spawn callback, once per delay of the entry's TimeSpawn.
    std::function<void()> MidiActSpawn;
    // Empty asks for a random entry of the category.
    std::string ThisName;
    std::string CategorieName;
    bool LoopAudio = false;
    // A song the player imported; only the play screen reads it.
    bool CustomPath = false;
    // Seconds between opening a song with spawning and the start of its clip.
    float WaitStart = 0;
    // Speed of the song at the same pitch (practice).
    float Tempo = 1;
};

}  // namespace lanefall
