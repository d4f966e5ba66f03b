#pragma once

#include <memory>
#include <vector>

#include "platform/draw/Text.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

// The first screen and the hub: play, help, credits, scores and the custom song import. The
// other menus come home by opening it with a MenuToken whose closing step hides them.
class HomeMenu : public UiParent {
  public:
    std::vector<platform::Transform*> AllButton;
    // Says, while it holds, why the player's progress cannot be saved this run.
    platform::Text* Notice = nullptr;

    HomeMenu();

    MenuType ThisType() const override { return MenuType::Home; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void PlayButton();
    void HelpButton();
    void CreditButton();
    void ScoreButton();
    void NewMenuButton();

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void openOver(MenuType next);
};

}  // namespace lanefall
