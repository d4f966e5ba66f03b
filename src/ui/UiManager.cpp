#include "ui/UiManager.hpp"

#include "platform/Engine.hpp"

namespace lanefall {

void UiManager::InitializeManager() {
    platform::Vector2 screen = engine().ScreenSize();
    RectScreenSize = {screen.x * 1.01f, screen.y * 1.01f};
    float r = RectScreenSize.x / 1920.0f;
    RatioScreen = {r, r, r};
}

}  // namespace lanefall
