#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioClip.hpp"

namespace lanefall::platform {

// One voice of a device: plays one clip with a gain, a pitch and looping. A voice must not
// outlive the device that made it (a voice left behind plays nothing and fails nothing).
class AudioVoice {
  public:
    virtual ~AudioVoice() = default;

    // Stops the voice; a null clip leaves it silent.
    virtual void SetClip(ClipRef clip) = 0;
    virtual void SetVolume(float volume) = 0;  // in [0, 1]
    virtual void SetPitch(float pitch) = 0;    // speed and pitch together; 1 is as recorded
    virtual void SetLoop(bool loop) = 0;
    // Speed without pitch (practice): at 0.5 the clip lasts twice as long with the same notes.
    // Time and Heard stay in the clip's own seconds. A device whose voices keep game time
    // (advanced by Update) needs nothing: game time itself runs slower then.
    virtual void SetTempo(float tempo) { (void)tempo; }
    // Plays the clip from its start.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    // Seconds into the clip.
    virtual float Time() const = 0;
    // Goes to that many seconds into the clip, playing on from there if it plays (a practice
    // section starting again); false where the voice cannot, nothing changed.
    virtual bool Seek(float seconds) {
        (void)seconds;
        return false;
    }

    // Where playback is as the listener hears it: seconds into the clip as Time counts them,
    // and the seconds a sample takes from there to the listener.
    struct Position {
        double seconds = 0;
        double latency = 0;
    };
    virtual Position Heard() const { return {Time(), 0}; }
};

// Where sound goes. The engine calls Update once per frame, right after input, with the frame
// time; a device that mixes on its own clock may ignore it.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    virtual std::string Name() const = 0;
    virtual std::unique_ptr<AudioVoice> CreateVoice() = 0;
    virtual void Update(float deltaTime) = 0;
    // Holds every voice where it is (the window lost focus) until Resume; a voice played while
    // paused starts at Resume.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() const = 0;
    // A device that plays on a clock of its own (a sound card), which game time follows while
    // a song plays; a device that Update advances keeps the game's own time.
    virtual bool KeepsOwnTime() const { return false; }
    // Seconds from the mixer to the listener, as the device reports them (what Heard's latency
    // says), known before anything plays.
    virtual double OutputLatency() const { return 0; }
    // Whether SetTempo slows a song with its pitch kept, as practice needs.
    virtual bool StretchesTempo() const { return true; }
};

}  // namespace lanefall::platform
