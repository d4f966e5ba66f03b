#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/GameType.hpp"
#include "core/ManagerParent.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "gameplay/ObsMoveTarget.hpp"
#include "platform/base/Json.hpp"

namespace lanefall {

namespace platform {
class GameObject;
}

// The level catalogue and the lane pool. Lanes are made from templates on demand, handed to the
// play screen, given back and reused; none is ever destroyed during a run.
class GameManger : public ManagerParent {
  public:
    // A lane template: a node tree whose root carries a LineController.
    struct LaneTemplate {
        std::string ref;
        const platform::Json* node = nullptr;
    };

    void Configure(const platform::ComponentConfig& config) override;
    void OnDestroy() override;

    // The level of a mode by number; a number not in the table gives the level found last.
    const LevelScriptable* GetLevel(std::int32_t thisLvl, GameType thisType);
    // An active lane ready to be placed.
    platform::GameObject* GetRandomLine();
    void StockLine(platform::GameObject* thisLine);
    // Makes lanes of every template that can be drawn until each has count made, so that no level
    // of a game makes one mid-game (a lane is a few dozen allocations); draws no random number.
    void StockLines(std::int32_t count);
    // The most lanes any level of the mode asks for.
    std::int32_t MostLines(GameType thisType) const;
    // The most obstacles a level of the mode can have on the way at once: its travel time
    // over its shortest time between spawns, and a few for chains and the one being hit.
    std::size_t MostInFlight(GameType thisType) const;
    // Ends the current game: raises the game-over event, fades the music out, stops spawning.
    void gameOver();

    std::vector<LevelScriptable> AllLevel;
    std::int32_t MaxLvl = 0;
    std::vector<LaneTemplate> AllLine;
    std::map<GameType, std::map<std::int32_t, const LevelScriptable*>> orderScriptable;
    std::map<const LaneTemplate*, std::vector<platform::GameObject*>> lineStock;
    // Lanes made of each template so far, stocked or in play.
    std::map<const LaneTemplate*, std::int32_t> lineMade;
    const LevelScriptable* listScriptable = nullptr;

    ObsMoveTarget obsMover;
    // Asked first when an obstacle is missed: true when the game goes on (a practice game that
    // plays on after a miss).
    std::function<bool(ObsData&)> forgiveMiss;

  protected:
    void InitializeManager() override;

  private:
    platform::GameObject& makeLine(const LaneTemplate& chosen);
};

}  // namespace lanefall
