#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class GameObject;
class Slider;
class Text;
}  // namespace platform

// The help slides, browsed with previous and next buttons; the panel (the menu's first child)
// grows open over the home menu and shrinks closed, leaving home in place.
class HelpMenu : public UiParent {
  public:
    std::vector<platform::GameObject*> AllHelp;
    platform::Slider* SliderHelp = nullptr;
    // The arrows, when authored: the way back is hidden on the first slide, onward on the last.
    platform::GameObject* Previous = nullptr;
    platform::GameObject* Next = nullptr;
    float timePlacement = 0.3f;
    std::int32_t currIndex = 0;

    HelpMenu();

    MenuType ThisType() const override { return MenuType::Help; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;

    void CloseThisMenu();
    void MoveSlide(bool right);
    // The menu closing the slides opens, from the menu beneath, once they have shrunk: on a
    // first run the player asked to play, and is taken on to the mode choice. Cleared by
    // every opening.
    void ThenOpen(MenuType next) { thenOpen_ = next; }

  protected:
    void InitializeUi() override;
    void ConfigureMenu(const platform::ComponentConfig& config) override;

  private:
    void updateObj();
    platform::Transform* panel() const;
    // Writes the player's keys into the lines that name them ({MoveLeft}, {MoveRight}, {Hit},
    // {Pause}), from the lines as authored.
    void showKeys();

    std::vector<std::pair<platform::Text*, std::string>> keyLines_;

    // A second close press while the panel shrinks would close the menu beneath.
    bool closing_ = false;
    MenuType thenOpen_ = MenuType::None;
};

}  // namespace lanefall
