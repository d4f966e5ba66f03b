#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.hpp"

namespace lanefall {

namespace platform {
class AudioSource;
class Engine;
class GameObject;
}  // namespace platform

struct AllAudio;

// A taste of a song on the song lists: once a row has been pointed at or focused for a moment,
// the song's busiest stretch plays, faded in and out, while the menu music ducks under it; it
// stops, and the music comes back, as soon as the row is left. The song streams from its file
// from the stretch's start, so nothing waits for it to decode.
class SongPreview {
  public:
    static constexpr float kDwellSeconds = 0.4f;
    static constexpr float kPreviewSeconds = 12.0f;
    static constexpr float kFadeInSeconds = 0.3f;
    static constexpr float kFadeOutSeconds = 0.8f;
    static constexpr float kDuck = 0.25f;  // the menu music's share of its volume meanwhile

    // Plays through a source on `host`, which it creates.
    explicit SongPreview(platform::GameObject& host);

    // Once a frame: the song the player points at or focuses (null: none), and whether a
    // preview may play now (not while the menu is moving or hands over to another).
    void Step(float deltaTime, const AllAudio* song, bool allowed);
    // Stops at once, giving the menu music its volume back.
    void Stop();

    bool Playing() const;
    const AllAudio* Song() const { return song_; }
    const platform::AudioSource& Source() const { return *source_; }

    // Where the busiest `length` seconds of a beat map start: the window holding the most beats,
    // within a song of `songSeconds` (the earliest of equals).
    static double BusiestStart(const std::vector<std::int32_t>& delays, double songSeconds,
                               double length);
    // A clip of `length` seconds of `song` from `from`, faded in and out, read from the song's
    // own reader as it plays.
    static platform::ClipRef Window(platform::ClipRef song, double from, double length);

  private:
    void start(const AllAudio& song);
    void duck(bool down);

    platform::Engine& engine_;
    platform::AudioSource* source_ = nullptr;
    const AllAudio* pointed_ = nullptr;  // the song pointed at, playing or not
    const AllAudio* song_ = nullptr;     // the song playing
    float dwell_ = 0;
    bool ducked_ = false;
};

}  // namespace lanefall
