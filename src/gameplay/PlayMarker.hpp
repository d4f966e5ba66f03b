#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/draw/AnimationCurve.hpp"

namespace lanefall {

namespace platform {
class ComponentConfig;
class Engine;
class Transform;
}  // namespace platform

class ObsData;
class PlayLanes;
class PlaySpawner;

// What the marker holds: where it stands, where it goes, and the presses its slides carry.
struct PlayMarkerState {
    // Authored.
    bool autoValidate = false;
    float SpeedTarget = 3000;
    platform::AnimationCurve CurveTarget = platform::AnimationCurve::Linear();
    platform::Transform* Target = nullptr;

    // Run time.
    std::vector<std::int32_t> getPoints;
    float waitTime = 0;
    std::int32_t posTarget = 2;
    std::int32_t currMove = 0;
    bool isMoving = false;
    bool canMove = false;
    // A queued or automatic move waits for its end.
    bool check = false;

    // A marker slide in flight and the press that started it: a hit at its end is judged as of
    // that press. Slides can overlap (a direct move during another), hence a few; a ticket
    // tells a slide its own record from a later one that took the same place.
    struct slidePress {
        std::uint32_t ticket = 0;
        double pressTime = 0;
        std::uint64_t pressFrame = 0;
        ObsData* aimed = nullptr;
    };
    std::array<slidePress, 8> slidePresses{};
    std::uint32_t lastTicket = 0;
    // While a key press is handed on: how long before this frame it was made.
    float keyEarly = 0;
};

// The player's marker: its moves between the lanes in use, by keys, taps, queue and autoplay,
// and the hit at the end of a slide onto the oldest obstacle's lane.
class PlayMarker : private PlayMarkerState {
  public:
    // What the marker asks of the screen: whether the game is over or paused, and the hit
    // action as pressed at a game time.
    struct Hooks {
        std::function<bool()> over;
        std::function<bool()> paused;
        std::function<void(double, std::uint64_t)> hit;
    };

    PlayMarker(const PlayLanes& lanes, const PlaySpawner& spawner)
        : lanes_(lanes), spawner_(spawner) {}
    void Configure(const platform::ComponentConfig& config);
    // Once, when the screen is set up.
    void Initialize(Hooks hooks);
    const PlayMarkerState& view() const { return *this; }

    // The screen opens: the marker stands on that slot and waits for the field.
    void Open(int slot);
    // The field is shown: the marker moves.
    void Launch();
    // Autoplay goes for good.
    void StopAutoplay() { autoValidate = false; }
    // A key press made that long before this frame starts the next move.
    void PressEarly(float early) { keyEarly = early; }

    void MoveTarget(bool goRight);
    void MoveTargetDouble(bool goRight);
    void MoveTargetPoint(int point);
    void TapLane(int point);
    void serveQueue();
    void autoPlay(float deltaTime);

  private:
    friend struct PlayMenuAccess;

    void setMoveTarget(bool goRight, int nbrMove);
    void movingTarget(int nbrMove);
    void movePoint(int point);
    void slideTo(int point);
    void autoMove(std::uint32_t ticket);
    bool shiftHeld() const;

    const PlayLanes& lanes_;
    const PlaySpawner& spawner_;
    platform::Engine* eng_ = nullptr;
    Hooks hooks_;
};

}  // namespace lanefall
