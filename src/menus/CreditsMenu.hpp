#pragma once

#include <memory>

#include "platform/base/Math.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

// Flies the credits block onto the screen; the back button returns home behind the screen
// transition.
class CreditsMenu : public UiParent {
  public:
    float timePlacement = 0.6f;
    platform::Transform* TextTransform = nullptr;
    platform::Transform* BackButton = nullptr;
    platform::Vector3 getPos{};
    platform::Vector2 getRect{};

    CreditsMenu();

    MenuType ThisType() const override { return MenuType::Credit; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void BackHome();

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void enableButton();
};

}  // namespace lanefall
