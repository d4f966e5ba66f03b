#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Math.hpp"

namespace lanefall {

namespace platform {
class ComponentConfig;
class Engine;
class Transform;
}  // namespace platform

class LineController;

// What the lanes hold, read by the rest of the screen and by its tests.
struct PlayLanesState {
    // Authored.
    float SpeedLine = 2000;
    std::vector<platform::Transform*> BckGround;
    std::vector<platform::Transform*> LinePos;
    std::vector<platform::Transform*> TargetPos;
    std::vector<platform::Color> ColorLine;
    // A slot no lane of the level uses: its column in this colour, its target shrunk away.
    platform::Color ColorUnusedLine{0.045f, 0.045f, 0.06f, 1};
    float timeSlotFade = 0.3f;
    platform::Transform* PosLineStart = nullptr;
    platform::Transform* parentObs = nullptr;

    // Run time.
    std::vector<platform::Vector3> savePos;
    std::vector<platform::Transform*> removeLine;
    std::vector<LineController*> currentLines;
    // The slots of the lanes in use, from x up to but not including y.
    platform::Vector2 posCheck{};
    // Lane slides still running; -1 while the level's lanes wait to be declared ready.
    std::int32_t checkRdy = 0;

    // How each slot is shown: a lane in use (its column lit, its target grown, presses taken)
    // or a slot the level leaves out. Stepped on game time, without a tween's allocations.
    struct slotShow {
        bool used = true;
        float lit = 1;    // 1: the column in its lane colour, 0: dimmed
        float grown = 0;  // the target's scale
        platform::Color laneColor{};
    };
    std::vector<slotShow> slotShows;
};

// The play screen's lanes: the columns behind them, the slots they take, their slides in and
// out, and the targets that grow on the slots in use.
class PlayLanes : private PlayLanesState {
  public:
    void Configure(const platform::ComponentConfig& config);
    // Once, when the screen is set up; ready is called when a level's lanes have all slid in.
    void Initialize(std::function<void()> ready);
    const PlayLanesState& view() const { return *this; }

    // The opening: the columns scatter and fly in over timePlacement, taking the lane colours;
    // covered is called once they cover the screen.
    void Open(float timePlacement, std::function<void()> covered);
    void HideTargets();
    // The level's lane count: lanes slide in or out, and ready follows once they stand.
    void setSpawner(int nbrSpawner);
    void stepLanes(float deltaTime);
    bool Allows(int slot) const {
        return posCheck.x <= static_cast<float>(slot) && static_cast<float>(slot) < posCheck.y;
    }
    // Every lane in use leaves play; they stay where they are until the screen closes.
    void Retire();
    // The screen closes: the lanes that left go back to the pool at the entry point.
    void GiveBack();

  private:
    friend struct PlayMenuAccess;

    void checkLine(int nbrSpawner);
    void checkUpdateRdy();
    void showLanes();

    platform::Engine* eng_ = nullptr;
    std::function<void()> ready_;
};

}  // namespace lanefall
