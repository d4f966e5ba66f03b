#pragma once

#include <memory>
#include <span>

#include "ui/ButtonOwner.hpp"
#include "ui/MenuTokenAbstract.hpp"
#include "ui/MenuType.hpp"

namespace lanefall {

namespace platform {
class Canvas;
class ComponentConfig;
class Transform;
}  // namespace platform

// Base of every menu: a component on the root of its template, which carries the menu's
// canvas. The menu manager creates it once, then opens and closes it many times.
//
// A menu class registers its button operations by name in its constructor (ButtonOwner).
class UiParent : public ButtonOwner {
  public:
    // The menu takes presses. Handlers that open another menu clear it first, so one press
    // acts once.
    bool IsActive = false;

    virtual MenuType ThisType() const = 0;
    // Shows the menu on top of the open ones. GetTok may be empty.
    virtual void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok);
    virtual void CloseThis();

    // Once, right after creation: plane distance 10, then the menu's own set-up.
    void Initialize();

    // Reads the menu's authored values (ConfigureMenu), then binds its buttons.
    void Configure(const platform::ComponentConfig& config) final;

    platform::Canvas* GetCanvas() const { return thisCanv; }

    // Whether the arrows, Tab, Return and Space work the menu's buttons now (the play screen
    // keeps them for play, but for its pause panel).
    virtual bool TakesMenuKeys() const { return true; }

  protected:
    virtual void InitializeUi() = 0;
    // The authored values of the menu class; the default accepts none.
    virtual void ConfigureMenu(const platform::ComponentConfig& config);

    // On top (the manager's next sort order) when opening, 0 when closing.
    void setBasicStuff(bool isOpen);
    // Sets IsActive, then makes the images on the transforms take presses or not.
    void setButton(bool active, std::span<platform::Transform* const> allButton);
    void setButton(bool active, platform::Transform* allButton);
    // Back to Home through the transition, with the select sound: the menu takes no more
    // presses, and closes once Home has come in.
    void returnHome();

  private:
    platform::Canvas* thisCanv = nullptr;
};

}  // namespace lanefall
