/*
 * Drives the menu framework on a headless engine with a configurable menu. The fixture registers
 * the component types and reads the scene as JSON, which a test may edit until load() builds it.
 * From then on UiManager opens and closes the menus: opening enables the buttons at once or after
 * their flight, a press clears IsActive before it asks for another menu, and a token can carry the
 * leaving menu's close step to the menu that opens next.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GameComponents.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/Templates.hpp"
#include "support/TestEngine.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"
#include "ui/UiParent.hpp"

namespace lanefall::testing {

inline const std::filesystem::path kUiFixtures = std::filesystem::path(LANEFALL_FIXTURES) / "ui";

// A small menu for driving the framework. Authored values:
//   "Type": a MenuType name; "AllButton": node paths; "Animated": fly the buttons in (scatter,
//   colour fade, position tween) and switch them on when they arrive; "CloseOnArrival": a menu
//   type to close then.
struct TestMenu : UiParent {
    MenuType type = MenuType::None;
    std::vector<platform::Transform*> AllButton;
    // Resting positions, index for index with AllButton, taken before any scatter; the tween in
    // OpenThis flies the buttons back to them.
    std::vector<platform::Vector3> getPos;
    bool animated = false;
    MenuType closeOnArrival = MenuType::None;
    float timePlacement = 0.5f;

    // Stays -1 if InitializeUi has not run or found no canvas.
    float planeDistanceSeenByInitializeUi = -1;
    int opened = 0, closed = 0, arrived = 0;

    TestMenu() {
        RegisterOperation("OpenCredit", [this] { open(MenuType::Credit); });
        RegisterOperation("OpenHelp", [this] { open(MenuType::Help); });
        RegisterOperation("BackHome", [this] { backHome(); });
    }

    using UiParent::setBasicStuff;
    using UiParent::setButton;

    MenuType ThisType() const override { return type; }

    void ConfigureMenu(const platform::ComponentConfig& config) override {
        std::string name;
        config.Read("Type", name);
        auto t = MenuTypeFromName(name);
        if (!t) config.Fail("unknown menu type '" + name + "'");
        type = *t;
        for (platform::GameObject* o : config.Nodes("AllButton"))
            AllButton.push_back(&o->transform());
        config.Read("Animated", animated);
        // The result of Read has to be checked: name was already used for Type, and without the
        // check a menu lacking this key could take its own type as the one to close. An unknown
        // name ends in an exception from value().
        if (config.Read("CloseOnArrival", name)) closeOnArrival = MenuTypeFromName(name).value();
    }

    void InitializeUi() override {
        planeDistanceSeenByInitializeUi = GetCanvas() != nullptr ? GetCanvas()->planeDistance : -1;
        for (platform::Transform* b : AllButton) getPos.push_back(b->localPosition);
        setButton(false, AllButton);
    }

    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override {
        UiParent::OpenThis(GetTok);
        ++opened;
        UiManager& ui = *Manager::UI();
        if (animated) {
            // The scatter overwrites the positions, so it must come after InitializeUi has stored
            // them and before the tween. Only the tween has a callback; the fade runs beside it
            // and does not hold up the arrival.
            ui.randPos(AllButton, {300, 200});
            ui.ChangeColor(AllButton, timePlacement, {}, 100, {}, ui.MenuColor);
            ui.UisPosition(AllButton, getPos, timePlacement, [this] { arrive(); });
        } else {
            setButton(true, AllButton);
        }
        // The token brings the previous menu's close step. It runs once this menu is open, and
        // only afterwards goes to the garbage manager, where backHome() gets its tokens.
        if (auto token = std::dynamic_pointer_cast<MenuToken>(GetTok)) {
            token->ThisAction();
            Manager::Garbage()->AddGarbageClass(token);
        }
    }

    void CloseThis() override {
        UiParent::CloseThis();
        setButton(false, AllButton);
        ++closed;
    }

    std::int32_t sortOrder() const { return GetCanvas()->sortingOrder; }
    bool shown() const { return gameObject().activeSelf(); }

  private:
    void open(MenuType next) {
        // The first press clears IsActive, so a second one does nothing. This menu is not closed
        // here and stays listed beneath the next.
        if (!IsActive) return;
        IsActive = false;
        Manager::UI()->DisplayMenu(next);
    }
    void arrive() {
        ++arrived;
        if (closeOnArrival != MenuType::None) Manager::UI()->CloseMenu(closeOnArrival);
        setButton(true, AllButton);
    }
    void backHome() {
        if (!IsActive) return;
        IsActive = false;
        auto token = Manager::Garbage()->GetGarbaClass<MenuToken>(typeid(MenuToken));
        // Set anew on each use, as the token may have served another menu before. Leaving the
        // close to the token keeps this menu on screen until Home opens behind the cover.
        token->ThisAction = [this] { CloseThis(); };
        Manager::UI()->LaunchTransition(MenuType::Home, token);
    }
};

// The manager host of tests/fixtures/ui/scene.json on a headless engine whose assets are
// `root` (by default that same folder, with the test menus under MenuUI/).
struct MenuFixture {
    // A different root changes only where the engine finds its assets; the scene still comes from
    // kUiFixtures. Component types must be registered before load() builds objects from their
    // names.
    explicit MenuFixture(const std::filesystem::path& root = kUiFixtures) : t(root) {
        RegisterGameComponents(t.engine.templates().Components());
        t.engine.templates().Components().Register<TestMenu>("TestMenu");
        scene = platform::Assets(kUiFixtures).Load("scene");
    }

    platform::GameObject& load() { return t.engine.LoadScene(scene, "scene.json"); }

    // Returns a reference into scene, so edits made through it take effect only if they come
    // before load().
    platform::Json& child(const std::string& name) {
        for (auto& c : scene["children"])
            if (c["name"] == name) return c;
        throw std::runtime_error("no child " + name);
    }
    platform::Json& uiValues() { return child("UI")["components"]["UiManager"]; }

    UiManager& ui() { return *Manager::UI(); }
    TestMenu& menu(MenuType type) {
        auto* m = dynamic_cast<TestMenu*>(ui().GetMenu(type));
        if (m == nullptr) throw std::runtime_error("no test menu of that type");
        return *m;
    }
    // Types in the manager's list order, with the menu opened last at the end.
    std::vector<MenuType> open() {
        std::vector<MenuType> types;
        for (UiParent* m : ui().OpenMenus()) types.push_back(m->ThisType());
        return types;
    }

    TestEngine t;
    platform::Json scene;
};

}  // namespace lanefall::testing
