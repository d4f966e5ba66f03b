/*
 * Keeps the clip and settings of a source and forwards changes to a single device voice, which
 * voice() creates when a method first needs it. Setters store the cleaned value before they reach
 * for the voice, so one made later starts with the same settings. Stop and the queries look at
 * voice_ directly and never create one. After OnDestroy no voice is made again: setters then only
 * store, and Play does nothing.
 */
#include "platform/audio/AudioSource.hpp"

#include <algorithm>
#include <cmath>

#include "platform/scene/GameObject.hpp"

namespace lanefall::platform {

void AudioSource::OnCreate() {
    voice();
}

void AudioSource::OnDestroy() {
    // Without this flag, the next setter would make a new voice through voice().
    destroyed_ = true;
    voice_.reset();
    clip_.reset();
}

AudioVoice* AudioSource::voice() {
    // Made on first use: a source configured before OnCreate still reaches the device.
    if (!voice_ && !destroyed_) {
        voice_ = device_.CreateVoice();
        voice_->SetVolume(volume_);
        voice_->SetPitch(pitch_);
        voice_->SetLoop(loop_);
        voice_->SetTempo(tempo_);
        voice_->SetClip(clip_);
    }
    return voice_.get();
}

void AudioSource::SetClip(ClipRef clip) {
    clip_ = std::move(clip);
    if (AudioVoice* v = voice()) v->SetClip(clip_);
}

// NaN compares false with both bounds, so clamp alone would let it through.
void AudioSource::SetVolume(float volume) {
    // A fade may step past 0; devices take gains in [0, 1] only.
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (AudioVoice* v = voice()) v->SetVolume(volume_);
}

void AudioSource::SetPitch(float pitch) {
    pitch_ = std::isfinite(pitch) ? std::max(pitch, 0.0f) : 1.0f;
    if (AudioVoice* v = voice()) v->SetPitch(pitch_);
}

void AudioSource::SetLoop(bool loop) {
    loop_ = loop;
    if (AudioVoice* v = voice()) v->SetLoop(loop_);
}

void AudioSource::SetTempo(float tempo) {
    // Unlike pitch, where a negative value becomes 0, a tempo of 0 or less falls back to 1.
    tempo_ = std::isfinite(tempo) && tempo > 0 ? tempo : 1.0f;
    if (AudioVoice* v = voice()) v->SetTempo(tempo_);
}

void AudioSource::SetEnabled(bool on) {
    enabled = on;
    // Enabling again does not resume the sound; that takes a new Play.
    if (!on) Stop();
}

void AudioSource::Play() {
    if (!enabled || !clip_ || !gameObject().activeInHierarchy()) return;
    if (AudioVoice* v = voice()) v->Play();
}

void AudioSource::Stop() {
    if (voice_) voice_->Stop();
}

bool AudioSource::isPlaying() const {
    return voice_ && enabled && voice_->IsPlaying();
}

float AudioSource::time() const {
    return voice_ ? voice_->Time() : 0.0f;
}

bool AudioSource::Seek(float seconds) {
    if (!clip_ || !std::isfinite(seconds)) return false;
    AudioVoice* v = voice();
    // A time outside the clip lands on its nearer end: 12 s in a 10 s clip seeks to 10.
    return v != nullptr && v->Seek(std::clamp(seconds, 0.0f, clip_->length()));
}

AudioVoice::Position AudioSource::heard() const {
    return voice_ ? voice_->Heard() : AudioVoice::Position{};
}

}  // namespace lanefall::platform
