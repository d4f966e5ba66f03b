#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lanefall {

// The audio channels.
enum class AudioType : std::int32_t { MBG = 0, Menu = 1, Sound = 2, FX = 3, Other = 4 };

// What a request does when a copy of its clip already plays on its channel.
enum class AudioAction : std::int32_t {
    Nothing = 0,      // play alongside
    Renew = 1,        // close the running copy, then play
    PlayIfEmpty = 2,  // play only when no copy runs
};

// Every channel in ascending order, the order channels are built in.
constexpr std::array<AudioType, 5> AllAudioTypes = {
    AudioType::MBG, AudioType::Menu, AudioType::Sound, AudioType::FX, AudioType::Other};

// The member name as written, which is also the channel's volume settings key.
inline std::string_view AudioTypeName(AudioType type) {
    switch (type) {
        case AudioType::MBG:
            return "MBG";
        case AudioType::Menu:
            return "Menu";
        case AudioType::Sound:
            return "Sound";
        case AudioType::FX:
            return "FX";
        case AudioType::Other:
            return "Other";
    }
    return {};
}

}  // namespace lanefall
