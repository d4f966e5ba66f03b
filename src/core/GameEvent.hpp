#pragma once

namespace lanefall {

// Base of every event on the bus. Handlers are found by the exact runtime class of the event,
// so only concrete events are ever delivered.
class GameEvent {
  public:
    GameEvent() = default;
    GameEvent(const GameEvent&) = default;
    GameEvent& operator=(const GameEvent&) = default;
    virtual ~GameEvent() = 0;

    // Hands this event to the registry's event bus; does nothing while that slot is empty.
    void Raise();
};

inline GameEvent::~GameEvent() = default;

// The player has lost.
class GameTypeEvent : public GameEvent {};

class EventTimeSpawn : public GameEvent {
  public:
    bool succeed = false;
};

}  // namespace lanefall
