/*
 * Keeps the time of silent voices. CreateVoice gives the caller ownership of a voice and keeps a
 * bare pointer to it, through which Update moves that voice on unless the device is paused. On
 * destruction each side unlinks itself from the other, so voice and device may go in either order.
 */
#include "platform/audio/NullAudioDevice.hpp"

#include <algorithm>
#include <cmath>

namespace lanefall::platform {

class NullAudioDevice::Voice final : public AudioVoice {
  public:
    explicit Voice(NullAudioDevice& device) : device_(&device) {}
    ~Voice() override {
        if (device_ != nullptr) std::erase(device_->voices_, this);
    }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    void SetClip(ClipRef clip) override {
        Stop();
        clip_ = std::move(clip);
    }
    void SetVolume(float) override {}
    void SetPitch(float pitch) override { pitch_ = pitch; }
    void SetLoop(bool loop) override { loop_ = loop; }
    void Play() override {
        time_ = 0;
        // A voice plays only with a clip set, and SetClip stops it before swapping clips, so
        // Advance may use clip_ unchecked while playing_ is true.
        playing_ = clip_ != nullptr;
    }
    void Stop() override {
        playing_ = false;
        time_ = 0;
    }
    bool IsPlaying() const override { return playing_; }
    float Time() const override { return static_cast<float>(time_); }
    bool Seek(float seconds) override {
        if (!clip_) return false;
        time_ = std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(clip_->length()));
        return true;
    }

    void Advance(float deltaTime) {
        if (!playing_) return;
        double length = clip_->length();
        // A clip without length has nothing to wrap into: fmod by zero would turn time_ into NaN.
        if (length <= 0) {
            Stop();
            return;
        }
        time_ += static_cast<double>(deltaTime) * static_cast<double>(pitch_);
        if (time_ < length) return;
        // With a length of 3, a time of 7.5 wraps to 1.5.
        if (loop_)
            time_ = std::fmod(time_, length);
        else
            Stop();
    }

    void Orphan() { device_ = nullptr; }

  private:
    NullAudioDevice* device_;
    ClipRef clip_;
    double time_ = 0;  // summed in doubles so long songs do not drift
    float pitch_ = 1;
    bool loop_ = false;
    bool playing_ = false;
};

NullAudioDevice::~NullAudioDevice() {
    for (Voice* v : voices_) v->Orphan();
}

std::unique_ptr<AudioVoice> NullAudioDevice::CreateVoice() {
    auto voice = std::make_unique<Voice>(*this);
    voices_.push_back(voice.get());
    return voice;
}

void NullAudioDevice::Update(float deltaTime) {
    if (paused_) return;
    for (Voice* v : voices_) v->Advance(deltaTime);
}

}  // namespace lanefall::platform
