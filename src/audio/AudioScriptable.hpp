#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/AudioType.hpp"
#include "core/GameType.hpp"
#include "platform/base/Json.hpp"

namespace lanefall {

// An entry's clip, named by its asset reference and decoded only when the entry is played:
// songs are large and most of them are not played in a run.
struct CatalogueClip {
    std::string Ref;  // "audio/clips/tone-a" for assets/audio/clips/tone-a.ogg

    // The clip's asset name: the last part of the reference.
    std::string_view Name() const {
        std::string_view ref = Ref;
        std::size_t slash = ref.find_last_of('/');
        return slash == std::string_view::npos ? ref : ref.substr(slash + 1);
    }
    friend bool operator==(const CatalogueClip&, const CatalogueClip&) = default;
};

// One catalogue entry; copied by value into the audio manager's index.
struct AllAudio {
    std::string AudioName;
    std::string Dossier;  // folder name, kept for the channel's DossierMusique
    float Volume = 1;     // times the channel volume when played
    float Pitch = 1;
    CatalogueClip Audio;  // carries the entry's name
    std::string NameMidi;
    std::uint32_t BPM = 0;
    std::vector<std::int32_t> TimeSpawn;  // spawn delays in ms, each from the previous one

    friend bool operator==(const AllAudio&, const AllAudio&) = default;
};

// A catalogue data asset: entries of one channel and one category.
struct AudioScriptable {
    GameType ThisGameType = GameType::Standard;
    std::int32_t Level = 0;
    std::string CategorieName;
    AudioType ThisType = AudioType::MBG;
    std::vector<AllAudio> SetAudio;
};

// Reads a catalogue asset (fields named as above; the channel and mode by name or number).
// Throws std::invalid_argument naming the faulty field.
AudioScriptable ReadAudioScriptable(const platform::Json& json);

}  // namespace lanefall
