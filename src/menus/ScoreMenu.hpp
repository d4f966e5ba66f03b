#pragma once

#include <memory>
#include <vector>

#include "platform/base/Math.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class Text;
}

// The best totals of Standard, GodMode and Infini; slides its panels in and returns home
// behind the screen transition with its own token.
class ScoreMenu : public UiParent {
  public:
    float timePlacement = 0.6f;
    std::vector<platform::Transform*> AllButton;
    std::vector<platform::Text*> ScoreType;
    std::vector<platform::Vector3> getPos;
    platform::Vector2 getRect{};
    std::shared_ptr<MenuToken> thisMenu;
    bool checkEnable = false;

    ScoreMenu();

    MenuType ThisType() const override { return MenuType::Score; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;

    void BackHome();

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void enableButton();
};

}  // namespace lanefall
