#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioDevice.hpp"
#include "platform/time/Clock.hpp"

namespace lanefall::testing {

using platform::AudioVoice;

// Wall time as the test's frame clock hands it out.
struct Wall {
    double now = 0;
};

class ScriptedClock final : public platform::FrameClock {
  public:
    explicit ScriptedClock(Wall& wall) : wall_(wall) {}
    std::function<float(int frame)> frameTime = [](int) { return 1.0f / 60; };
    float NextFrameTime(int) override {
        float t = frameTime(frame_++);
        wall_.now += t;
        return t;
    }

  private:
    Wall& wall_;
    int frame_ = 0;
};

// A sound card: it starts a play a little late, reports positions once per mixer period
// (right on average over the period) and ahead of the listener by its latency, which it
// reports (or not), and its clock may run fast. A looping clip wraps at `loop` seconds.
struct CardModel {
    double startDelay = 0.012;
    double period = 1024.0 / 44100;
    double latency = 0;
    double speed = 1.0;
    double loop = 0;
    bool reportsLatency = true;
    // From this wall time on the song is `skip` seconds further on (a stream that starved and
    // went on from where the sound should be).
    double skipAt = -1;
    double skip = 0;
};

class ScriptedDevice final : public platform::AudioDevice {
  public:
    ScriptedDevice(Wall& wall, CardModel card) : wall_(wall), card_(card) {}

    // The song's position as the listener hears it at wall time w (not wrapped by a loop).
    double Truth(double w) const {
        if (paused_) w = pausedAt_;
        const double skipped = card_.skipAt >= 0 && w >= card_.skipAt ? card_.skip : 0;
        return started_ ? std::max(0.0, (w - playedAt_ - card_.startDelay - card_.latency) *
                                                card_.speed +
                                            skipped)
                        : 0;
    }

    std::string Name() const override { return "scripted"; }
    std::unique_ptr<AudioVoice> CreateVoice() override { return std::make_unique<Voice>(*this); }
    void Update(float) override {}
    void Pause() override {
        if (paused_) return;
        paused_ = true;
        pausedAt_ = wall_.now;
    }
    // The song goes on from where it stood.
    void Resume() override {
        if (!paused_) return;
        paused_ = false;
        playedAt_ += wall_.now - pausedAt_;
    }
    bool IsPaused() const override { return paused_; }
    bool KeepsOwnTime() const override { return true; }
    double OutputLatency() const override { return card_.reportsLatency ? card_.latency : 0; }

  private:
    class Voice final : public AudioVoice {
      public:
        explicit Voice(ScriptedDevice& device) : device_(device) {}
        void SetClip(platform::ClipRef) override {}
        void SetVolume(float) override {}
        void SetPitch(float) override {}
        void SetLoop(bool) override {}
        void Play() override {
            device_.started_ = true;
            device_.playedAt_ = device_.wall_.now;
        }
        void Stop() override {}
        bool IsPlaying() const override { return device_.started_; }
        float Time() const override { return static_cast<float>(Heard().seconds); }
        Position Heard() const override {
            const CardModel& card = device_.card_;
            // What the mixer has mixed, counted once a period, which it plays `latency` later.
            const double now = device_.paused_ ? device_.pausedAt_ : device_.wall_.now;
            double mixed = now - device_.playedAt_ - card.startDelay;
            mixed = std::max(0.0, std::floor(mixed / card.period + 0.5) * card.period) * card.speed;
            if (card.skipAt >= 0 && now >= card.skipAt) mixed += card.skip;
            if (card.loop > 0) mixed = std::fmod(mixed, card.loop);
            return {mixed, card.reportsLatency ? card.latency * card.speed : 0.0};
        }

      private:
        ScriptedDevice& device_;
    };

    Wall& wall_;
    CardModel card_;
    bool started_ = false;
    double playedAt_ = 0;
    bool paused_ = false;
    double pausedAt_ = 0;
};

}  // namespace lanefall::testing
