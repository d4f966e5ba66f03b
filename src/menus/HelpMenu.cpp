/*
 * Shows one slide at a time, with currIndex as the record of which one. MoveSlide hides the old
 * slide and steps the index, then updateObj shows the new one and brings the slider and arrows
 * into line. Closing has two stages: CloseThisMenu shrinks the panel, and the end of that shrink
 * closes the menu and opens what ThenOpen left waiting.
 */
#include "menus/HelpMenu.hpp"

#include <string>

#include "core/Manager.hpp"
#include "menus/OptionsMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/scene/Transform.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

HelpMenu::HelpMenu() {
    RegisterOperation("CloseThisMenu", [this] { CloseThisMenu(); });
    RegisterOperation("MoveSlide(true)", [this] { MoveSlide(true); });
    RegisterOperation("MoveSlide(false)", [this] { MoveSlide(false); });
}

void HelpMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    AllHelp = config.Nodes("AllHelp");
    if (AllHelp.empty()) config.Fail("AllHelp needs at least one slide");
    SliderHelp = &config.RequiredElement<platform::Slider>("SliderHelp", "slider");
    Previous = config.Has("Previous") ? &config.RequiredNode("Previous") : nullptr;
    Next = config.Has("Next") ? &config.RequiredNode("Next") : nullptr;
    if (config.self().transform().childCount() == 0) config.Fail("the menu needs a content panel");
}

platform::Transform* HelpMenu::panel() const {
    // ConfigureMenu refuses a menu without children, so front() has something to return.
    return transform().children().front();
}

void HelpMenu::InitializeUi() {
    panel()->localScale = {0, 0, 0};
    // Slides count from 0, so five of them give a slider that runs up to 4.
    SliderHelp->SetMaxValue(static_cast<float>(AllHelp.size() - 1));
    for (platform::GameObject* slide : AllHelp) slide->SetActive(false);
    keyLines_.clear();
    // The authored text is kept beside each line because showKeys overwrites the line,
    // placeholders included. Without the copy, a key changed later could not be written in.
    for (platform::Text* line : gameObject().GetComponentsInChildren<platform::Text>(true))
        if (line->text.find('{') != std::string::npos) keyLines_.emplace_back(line, line->text);
}

void HelpMenu::showKeys() {
    const platform::KeyBindings& keys = engine().input().Bindings();
    for (auto& [line, authored] : keyLines_) {
        // Starts from the authored text each time: "Press {Hit}" becomes "Press Space" if KeyLabel
        // gives Space for that action.
        std::string text = authored;
        for (std::size_t i = 0; i < platform::KeyBindings::kActions; ++i) {
            const auto action = static_cast<platform::Action>(i);
            const std::string name = "{" + std::string(platform::ActionName(action)) + "}";
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), OptionsMenu::KeyLabel(keys[action]));
        }
        line->text = std::move(text);
    }
}

void HelpMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    closing_ = false;
    // Drops any earlier wish, so ThenOpen counts only when called after the menu has opened, as
    // HomeMenu does.
    thenOpen_ = MenuType::None;
    showKeys();
    UiManager& ui = *Manager::UI();
    ui.MenuColors(panel(), timePlacement);
    ui.UiScale(panel(), {1, 1, 1}, {0, 0, 0}, timePlacement);
    updateObj();
}

void HelpMenu::updateObj() {
    AllHelp[static_cast<std::size_t>(currIndex)]->SetActive(true);
    SliderHelp->SetValue(static_cast<float>(currIndex));
    if (Previous != nullptr) Previous->SetActive(currIndex > 0);
    if (Next != nullptr) Next->SetActive(currIndex < static_cast<std::int32_t>(AllHelp.size()) - 1);
}

void HelpMenu::MoveSlide(bool right) {
    AllHelp[static_cast<std::size_t>(currIndex)]->SetActive(false);
    const auto last = static_cast<std::int32_t>(AllHelp.size()) - 1;
    // At either end the index stays put, and updateObj shows the same slide again.
    if (right && currIndex < last) ++currIndex;
    if (!right && currIndex > 0) --currIndex;
    updateObj();
}

void HelpMenu::CloseThisMenu() {
    if (closing_) return;
    closing_ = true;
    UiManager* ui = Manager::UI();
    ui->UiScale(panel(), {0, 0, 0}, {1, 1, 1}, timePlacement, [this, ui] {
        const MenuType next = thenOpen_;
        ui->CloseMenu();
        if (next == MenuType::None || ui->GetMenu(next) == nullptr || ui->OpenMenus().empty())
            return;
        // As a press on the menu beneath would: that menu is covered and takes no more.
        UiParent* beneath = ui->OpenMenus().back();
        if (!beneath->IsActive) return;
        beneath->IsActive = false;
        ui->DisplayMenu(next);
    });
}

void HelpMenu::CloseThis() {
    UiParent::CloseThis();
    for (platform::GameObject* slide : AllHelp) slide->SetActive(false);
    // The next opening starts at the first slide. updateObj shows a slide without hiding others,
    // so they all have to be off by then.
    currIndex = 0;
    closing_ = false;
}

}  // namespace lanefall
