#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/AdService.hpp"

namespace lanefall::platform {

class GameObject;
class Scene;
class HouseAdPlayer;

// The advertising service of the desktop game, where no ad network exists: a few seconds of
// the game's own animated "house ad" over everything, with a countdown and a Skip button. It
// reports finished when the countdown ends and skipped when Skip is pressed. The overlay is
// built from scene objects on first use, so it draws and takes presses like any menu.
class HouseAdService final : public AdService {
  public:
    // The scene that shows the overlay; until then nothing is ready.
    void Attach(Scene& scene) {
        scene_ = &scene;
        overlay_.reset();
        player_ = nullptr;
    }
    void SetLength(float seconds) { length_ = seconds; }

    void Initialize(const std::string& gameId, bool testMode) override;
    bool NetworkReachable() const override { return true; }
    bool IsReady(std::optional<std::string_view> placement) const override;
    void Show(std::string_view placement, std::function<void(ShowResult)> onResult) override;

    bool Showing() const;

  private:
    void build();

    Scene* scene_ = nullptr;
    bool initialized_ = false;
    float length_ = 5;
    std::weak_ptr<GameObject> overlay_;  // gone with the scene that held it
    HouseAdPlayer* player_ = nullptr;
};

}  // namespace lanefall::platform
