#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/Math.hpp"
#include "ui/GameOverToken.hpp"

namespace lanefall {

namespace platform {
class ComponentConfig;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace platform

class ObsData;
class PlaySpawner;

// What pause and loss hold: the pause panel and its count, how the game ended, and the loss
// being shown before the continue panel.
struct PlayPauseState {
    // Authored (optional: a screen without the panel does not pause).
    platform::GameObject* PausePanel = nullptr;
    platform::Text* PauseCount = nullptr;
    std::vector<platform::Transform*> PauseButtons;
    // How long a loss is shown before the panel.
    float lossTime = 0.4f;

    bool paused = false;
    // Frames left of the count before time runs again (0: none running).
    std::int32_t countdownFrames = 0;
    // How the latest game ended.
    GameEnd endCause = GameEnd::Quit;
    // The loss being shown: the missed obstacle flashing at its target, or the marker shaking.
    struct lossShow {
        bool started = false;
        float left = 0;
        ObsData* missed = nullptr;
        platform::Image* look = nullptr;
        platform::Color color{};
        platform::Vector3 markerAt{};
    };
    lossShow loss;
};

// Pause: everything on game time holds behind the panel, and resuming counts 3-2-1 first.
// Loss: what ended the game is shown for a moment before anything else.
class PlayPause : private PlayPauseState {
  public:
    void Configure(const platform::ComponentConfig& config);
    const PlayPauseState& view() const { return *this; }

    // A new game: it has not ended, and no loss shows.
    void NewGame();
    void Blame(GameEnd cause) { endCause = cause; }

    void Pause();
    // Starts the count at that frame rate; false while none can start.
    bool Resume(int fps);
    // One frame of the count; false when none runs.
    bool Count(int fps);
    // The pause ends at once (the count done, or the game left).
    void End();

    // What ended the game, shown: false while it is still shown.
    bool showLoss(float deltaTime, platform::Transform* marker, PlaySpawner& spawner);

  private:
    friend struct PlayMenuAccess;

    void showPauseButtons(bool shown);
    void startLoss(platform::Transform* marker, PlaySpawner& spawner);
    void endLoss(platform::Transform* marker);
};

}  // namespace lanefall
