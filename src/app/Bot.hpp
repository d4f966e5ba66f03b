#pragma once

#include <cstdint>

#include "app/ButtonPresser.hpp"
#include "app/InputDriver.hpp"
#include "platform/base/Random.hpp"

namespace lanefall {

class ObsData;
class PlayMenu;

// Plays the play screen with lane presses and keys. It watches the oldest obstacle and presses
// on the beat, in the frame that brings the obstacle nearest its target point: the action when
// the marker stands on its lane, a press on the lane's column otherwise (a press is judged when
// it is made, the slide's end only tells whether it hit). The sloppy player aims with an error
// and now and then hits the action too early. At the continue offer it takes the video once.
// Playing by taps, it presses the lanes alone, as on a touch screen: its own lane for the
// action, and never a key.
class Bot final : public Driver {
  public:
    enum class Style { Perfect, Sloppy };
    enum class Hands { Keys, Taps };
    Bot(Style style, std::uint64_t seed, Hands hands = Hands::Keys)
        : style_(style), hands_(hands), random_(seed) {}

    void Drive(platform::Engine& engine, InputQueue& input) override;

  private:
    void play(platform::Engine& engine, PlayMenu& screen, InputQueue& input);
    void aimAt(const ObsData& obstacle, float remaining);
    void moveTo(platform::Engine& engine, PlayMenu& screen, int slot, int steps, InputQueue& input);
    // The hit action: Space, or a press on the marker's own lane.
    void act(platform::Engine& engine, PlayMenu& screen, InputQueue& input);
    // A press on a lane's column; false when nothing of it can be pressed.
    static bool pressLane(platform::Engine& engine, PlayMenu& screen, int slot, InputQueue& input);
    // Frames a slide from where the marker is to that slot takes, its end included.
    static int slideFrames(const PlayMenu& screen, int slot, float deltaTime);

    Style style_;
    Hands hands_;
    platform::Random random_;  // its own, so that the game's draws stay as they are
    const ObsData* aimedAt_ = nullptr;
    float lastRemaining_ = 0;
    float aim_ = 0;                // how far before its target point the obstacle should be hit
    bool early_ = false;           // press the action before the obstacle can be hit
    std::uint64_t busyUntil_ = 0;  // the frame our last slide ends in
    bool continued_ = false;       // the continue offer was taken in this game
    ButtonPresser presser_;
};

}  // namespace lanefall
