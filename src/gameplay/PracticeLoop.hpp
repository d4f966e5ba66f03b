#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall {

namespace platform {
class AudioSource;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace platform

// What the section loop is drawn with, authored in its template. Bar: the song's progress bar,
// on which Zone takes the presses (a little taller than the bar, for a finger). Section spans
// the section, StartMark and EndMark stand at its ends; Hint says how, under the node Under;
// PauseHint says it on the pause panel.
struct PracticeLoopState {
    platform::Transform* Bar = nullptr;
    platform::Image* Zone = nullptr;
    platform::Transform* Section = nullptr;
    platform::Transform* StartMark = nullptr;
    platform::Transform* EndMark = nullptr;
    platform::Text* Hint = nullptr;
    platform::Transform* Under = nullptr;
    platform::Text* PauseHint = nullptr;
    // Seconds of music before the section's first obstacle sets off.
    float leadIn = 1;
    // The shortest section, in seconds; a drag shorter than this is a tap.
    float shortest = 1;
};

// A practice game's section loop. The player marks a start and an end on the song's progress
// bar (a press dragged along it, or a tap for each; or [ and ] where the song is) and the
// section plays again and again until they clear it (Backspace) or leave the game: at its end
// the song and its spawn timer go back to a little before its start, so that the section's
// first obstacle comes in from the top of its lane. Only the section's own beats spawn.
class PracticeLoop final : public platform::Component, private PracticeLoopState {
  public:
    const PracticeLoopState& view() const { return *this; }
    void Configure(const platform::ComponentConfig& config) override;

    // A new game, with no section; only a practice game offers the loop.
    void Reset(bool offered);
    // The song the section is taken from, and how its beats run against it: the spawn timer
    // runs `runAhead` seconds ahead of the song, an obstacle takes `travel` seconds to reach
    // its target. Null: no song (the loop waits).
    void Follow(platform::AudioSource* song, double runAhead, double travel);
    // The frame's marks, from the bar and the keys (paused too). While `playing`, at the end of
    // the section (or once one is newly set) the song and its beats go back to its start less
    // the lead-in: true then, and whatever is in flight is to be taken off.
    bool Step(bool playing);
    // Whether the beat due `due` seconds into the spawn timer's run spawns: while a section is
    // set, only one that reaches its target inside the section.
    bool Takes(double due) const;

    bool Offered() const { return offered_; }
    bool Looping() const { return start_.has_value() && end_.has_value(); }
    // Song seconds; none while unmarked.
    std::optional<double> SectionStart() const { return start_; }
    std::optional<double> SectionEnd() const { return end_; }
    // Times the section has started over at its end.
    std::int32_t Repeats() const { return repeats_; }

  private:
    double length() const;
    // Song seconds at that point of the bar.
    double at(platform::Vector2 point) const;
    bool onBar(platform::Vector2 point) const;
    void tap(double seconds);
    void markStart(double seconds);
    void markEnd(double seconds);
    void setSection(double from, double to);
    void clear();
    void rewind();
    // The marks on the bar (the drag in progress too), every frame.
    void show();
    void placeHint();
    // The hint's words, when the section changes.
    void showHint();

    bool offered_ = false;
    platform::AudioSource* song_ = nullptr;
    double runAhead_ = 0;
    double travel_ = 0;
    std::optional<double> start_, end_;
    // A press on the bar held down: where it went down.
    std::optional<double> dragFrom_;
    // A section newly set: the song goes to it at the next frame that plays.
    bool jumpPending_ = false;
    // Whether the last step was in play (not paused).
    bool wasPlaying_ = true;
    std::int32_t repeats_ = 0;
};

}  // namespace lanefall
