#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/audio/AudioSource.hpp"
#include "support/TestEngine.hpp"

namespace lanefall::testing {

// A silent clip of whole milliseconds: 1000 samples a second, so its length is exact.
inline platform::ClipRef Clip(std::string name, int milliseconds) {
    return std::make_shared<const platform::AudioClip>(
        std::move(name), 1, 1000,
        std::vector<std::int16_t>(static_cast<std::size_t>(milliseconds)));
}

// An audio manager on its own object (no manager host), with the beat spawn timer below it,
// and clips made in memory and served by the engine's clip library. Frames of 1/64 s.
struct AudioRig {
    std::vector<platform::ClipRef> clips;  // held so the library keeps serving them
    TestEngine t;
    platform::GameObject& host = t.engine.scene().CreateObject("Audio");
    AudioManager& aud = host.AddComponent<AudioManager>();
    MIDIPlayer& midi =
        t.engine.scene().CreateObject("Midi", &host.transform()).AddComponent<MIDIPlayer>();

    AudioRig() { t.backend.Virtual().SetFrameTime(1.0f / 64); }

    // An entry whose clip (named after it) lasts the given milliseconds.
    AllAudio Entry(const std::string& name, int milliseconds = 1000, float pitch = 1,
                   std::vector<std::int32_t> spawn = {}) {
        std::string ref = "audio/clips/" + name;
        clips.push_back(Clip(name, milliseconds));
        t.engine.clips().Add(ref, clips.back());
        AllAudio entry;
        entry.AudioName = name;
        entry.Pitch = pitch;
        entry.Audio.Ref = ref;
        entry.NameMidi = name;
        entry.TimeSpawn = std::move(spawn);
        return entry;
    }

    static AudioScriptable Asset(AudioType type, std::string category,
                                 std::vector<AllAudio> entries) {
        AudioScriptable asset;
        asset.ThisType = type;
        asset.CategorieName = std::move(category);
        asset.SetAudio = std::move(entries);
        return asset;
    }

    void Init(std::vector<AudioScriptable> assets, std::int32_t timeWaitMidi = 0) {
        aud.AllMF = std::move(assets);
        aud.GetMidi = &midi;
        aud.TimeWaitMidi = timeWaitMidi;
        aud.Initialize();
    }

    AllInfo& Channel(AudioType type) { return aud.AllMusics.at(type); }

    static AudioToken Token(std::string category, std::string name = {},
                            AudioAction act = AudioAction::Nothing) {
        AudioToken tok;
        tok.CategorieName = std::move(category);
        tok.ThisName = std::move(name);
        tok.AudioAct = act;
        return tok;
    }

    bool Pooled(const platform::AudioSource* source) const {
        int n = 0;
        for (const sourceInfo& r : aud.ableSource) n += r.ThisAudio == source ? 1 : 0;
        return n == 1;
    }
};

}  // namespace lanefall::testing
