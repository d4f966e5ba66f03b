#pragma once

#include <memory>

#include "platform/audio/AudioClip.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall::platform {

// Plays clips on a scene object through one voice of the backend's audio device.
// Enable and disable it with SetEnabled: a disabled source is silent and does not play.
class AudioSource final : public Component {
  public:
    explicit AudioSource(AudioDevice& device) : device_(device) {}

    const ClipRef& clip() const { return clip_; }
    // Stops the source; null empties it.
    void SetClip(ClipRef clip);

    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to [0, 1]
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);  // 0 or more
    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    float tempo() const { return tempo_; }
    void SetTempo(float tempo);  // more than 0; see AudioVoice::SetTempo

    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool on);

    // Plays the clip from its start; nothing while disabled, inactive or without a clip.
    void Play();
    void Stop();
    bool isPlaying() const;
    // Seconds into the clip.
    float time() const;
    // To that many seconds into the clip (see AudioVoice::Seek); false when it cannot.
    bool Seek(float seconds);
    // Where playback is as heard (see AudioVoice::Heard).
    AudioVoice::Position heard() const;

    void OnCreate() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override;

  private:
    // Null once the source is destroyed.
    AudioVoice* voice();

    AudioDevice& device_;
    std::unique_ptr<AudioVoice> voice_;
    ClipRef clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    float tempo_ = 1;
    bool destroyed_ = false;
};

}  // namespace lanefall::platform
