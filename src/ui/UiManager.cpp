/*
 * Builds the menus, keeps the list of open ones and moves the active flag between them, and plays
 * randomly chosen menu sounds. InitializeManager has to run first: it makes one inactive copy per
 * template and files it in AllMenu by type, where GetMenu finds it. DisplayMenu adds a menu at the
 * back of openMenu, which is the top, and the CloseMenu overloads take menus out. LaunchTransition
 * parks its request in saveMT and saveSource until the transition calls back.
 */
#include "ui/UiManager.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/Assets.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/Transition.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace {
constexpr std::string_view kMenuFolder = "MenuUI";
}

void UiManager::Configure(const platform::ComponentConfig& config) {
    static constexpr std::array<std::string_view, 7> known = {
        "AllColor", "MenuColor", "GetCam", "DefaultAnime", "MenuSelect", "MusicOnMenu", "getTrans"};
    if (!config.Values().is_null()) {
        if (!config.Values().is_object()) config.Fail("expected an object of fields");
        // A new field has to be added to known as well, or this loop rejects it. Null values skip
        // the check.
        for (auto it = config.Values().begin(); it != config.Values().end(); ++it)
            if (std::find(known.begin(), known.end(), it.key()) == known.end())
                config.Fail("unknown field '" + it.key() + "'");
    }
    config.Read("AllColor", AllColor);
    config.Read("MenuColor", MenuColor);
    config.Read("MenuSelect", MenuSelect);
    config.Read("MusicOnMenu", MusicOnMenu);
    std::string path;
    // An absent field is skipped, but a path that is given must lead to a node with a camera.
    if (config.Read("GetCam", path)) {
        GetCam = config.Node(path).GetComponent<platform::Camera>();
        if (GetCam == nullptr) config.Fail("field 'GetCam': node '" + path + "' has no camera");
    }
    if (config.Read("getTrans", path)) {
        getTrans = config.Node(path).GetComponent<Transition>();
        if (getTrans == nullptr)
            config.Fail("field 'getTrans': node '" + path + "' has no Transition");
    }
    std::string curve;
    if (config.Read("DefaultAnime", curve)) {
        try {
            DefaultAnime = platform::AnimationCurve::FromJson(config.engine().assets().Load(curve));
        } catch (const std::exception& e) {
            config.Fail("field 'DefaultAnime': curve '" + curve + "': " + e.what());
        }
    }
}

void UiManager::InitializeManager() {
    platform::Vector2 screen = engine().ScreenSize();
    // The size carries a margin of 1 percent, and the ratio is taken from its width alone: a
    // screen 1920 wide gives a scale of 1.01.
    RectScreenSize = {screen.x * 1.01f, screen.y * 1.01f};
    float r = RectScreenSize.x / 1920.0f;
    RatioScreen = {r, r, r};

    std::vector<platform::DataAsset> templates = engine().assets().LoadAll(kMenuFolder);
    AllMenu.clear();
    openMenu.clear();
    keptColors_.clear();
    openMenu.reserve(templates.size());
    // Remembers which asset reported each type, for the message about a duplicate.
    std::map<MenuType, std::string> sources;
    for (const platform::DataAsset& asset : templates) {
        std::string source = asset.ref + ".json";
        platform::GameObject& copy =
            engine().templates().Instantiate(*asset.json, &transform(), source);
        // Destroys the rejected copy before throwing, so it does not stay in the scene. It never
        // returns, which lets the code below use the checked pointers.
        auto fail = [&](const std::string& what) {
            engine().scene().Destroy(copy);
            throw platform::TemplateError(source + ": " + what);
        };
        auto* menu = copy.GetComponent<UiParent>();
        if (menu == nullptr) fail("the root node '" + copy.Name() + "' carries no menu component");
        MenuType type = menu->ThisType();
        if (type == MenuType::None || type == MenuType::Transition)
            fail("a menu cannot report the type " + std::string(MenuTypeName(type)));
        // Menus are looked up by type alone, so a second one of the same type could not be told
        // from the first.
        if (auto seen = sources.find(type); seen != sources.end())
            fail("menu type " + std::string(MenuTypeName(type)) + " is already reported by " +
                 seen->second);
        auto* canvas = copy.GetComponent<platform::Canvas>();
        if (canvas == nullptr) fail("the root node '" + copy.Name() + "' has no canvas");
        canvas->worldCamera = GetCam;
        menu->Initialize();
        copy.SetActive(false);
        AllMenu.emplace(type, menu);
        sources.emplace(type, source);
    }
    focusRing_ = &makeMark("FocusRing", {1, 1, 1, 0.95f}, true);
    shade_ = &makeMark("PointerShade", {1, 1, 1, 0.18f}, false);
    keyboardFocus_ = false;
    setFocus(nullptr);
    LauchMusique();
}

void UiManager::OnStart() {
    // Needs the menus built by InitializeManager; with no Home menu found, DisplayMenu does
    // nothing.
    DisplayMenu(MenuType::Home);
}

void UiManager::OnUpdate() {
    // Runs before the early return, so focus is stepped even when no menu is open.
    stepFocus();
    // Esc, or the key the player bound to pause, which is also the way back.
    if (openMenu.empty() || !engine().input().GetActionDown(platform::Action::Pause)) return;
    // The names the menus give their way back; pressed as the button is, with its guards.
    auto buttons = openMenu.back()->gameObject().GetComponentsInChildren<platform::Button>();
    // Only what a press could do: a button whose image takes no presses yet (a menu flying
    // in) is not pressed by Esc either.
    for (std::string_view back : {"backHome", "BackHome", "CloseThisMenu"})
        for (platform::Button* button : buttons)
            if (button->operation() == back && Pressable(*button)) {
                // One key press presses one button. The return also leaves the loops at once,
                // since the press may change the open menus. An earlier name in the list wins over
                // a later one, whatever the order of the buttons.
                button->Press();
                return;
            }
}

// Null for a type without a loaded menu; callers check for it.
UiParent* UiManager::GetMenu(MenuType MT) const {
    auto it = AllMenu.find(MT);
    return it == AllMenu.end() ? nullptr : it->second;
}

void UiManager::DisplayMenu(MenuType MT, TokenRef Source) {
    UiParent* menu = GetMenu(MT);
    if (menu == nullptr) return;
    // A menu that is already open is closed first, so it is listed once and comes back on top with
    // its new token.
    if (std::find(openMenu.begin(), openMenu.end(), menu) != openMenu.end()) CloseMenu(MT);
    if (!openMenu.empty()) openMenu.back()->IsActive = false;
    // Listed before OpenThis, so anything the opening step asks of this manager already counts the
    // menu as open.
    openMenu.push_back(menu);
    menu->OpenThis(std::move(Source));
}

void UiManager::CloseMenu() {
    CloseMenu(0);
}

void UiManager::CloseMenu(int indexLast) {
    // A negative position would count past the top.
    if (indexLast < 0 || static_cast<std::size_t>(indexLast) >= openMenu.size()) return;
    auto index = static_cast<std::size_t>(indexLast);
    // Positions count down from the top: with A, B, C opened in that order, 0 is C and 2 is A.
    UiParent* menu = openMenu[openMenu.size() - 1 - index];
    menu->CloseThis();
    // Removed by identity: a closing step may itself have changed the list.
    if (auto it = std::find(openMenu.begin(), openMenu.end(), menu); it != openMenu.end())
        openMenu.erase(it);
    // After the removal the same position names the menu that was underneath: closing 0 of A, B
    // activates A. Closing the bottom menu leaves nothing at that position, so no flag is set.
    if (index < openMenu.size()) openMenu[openMenu.size() - 1 - index]->IsActive = true;
}

void UiManager::CloseMenu(MenuType MT) {
    UiParent* menu = GetMenu(MT);
    if (menu == nullptr) return;
    menu->CloseThis();
    // Searched after CloseThis, because the closing step may change the list and invalidate an
    // earlier iterator.
    auto it = std::find(openMenu.begin(), openMenu.end(), menu);
    if (it == openMenu.end()) return;
    // Only closing the top menu passes the flag down: with A, B open, closing B activates A, while
    // closing A leaves the flags alone. Done before the erase, which invalidates the iterator.
    if (it + 1 == openMenu.end() && openMenu.size() >= 2) (*(it - 1))->IsActive = true;
    openMenu.erase(it);
}

// Closes menus up to and including the given type, from the bottom when before is set, else from
// the top. With Home, Mode, Play open and Mode given, the first leaves Play and the second leaves
// Home. If the type is not met, the first still keeps one menu while the second closes them all.
// No IsActive flag is set here.
void UiManager::CloseAllMenu(MenuType activateBeforeType, bool before) {
    auto remove = [this](UiParent* menu) {
        if (auto it = std::find(openMenu.begin(), openMenu.end(), menu); it != openMenu.end())
            openMenu.erase(it);
    };
    if (before) {
        while (openMenu.size() > 1) {
            UiParent* menu = openMenu.front();
            menu->CloseThis();
            remove(menu);
            if (menu->ThisType() == activateBeforeType) break;
        }
    } else {
        while (!openMenu.empty()) {
            UiParent* menu = openMenu.back();
            menu->CloseThis();
            remove(menu);
            if (menu->ThisType() == activateBeforeType) break;
        }
    }
}

std::int32_t UiManager::LastCanvasOrder() const {
    std::int32_t result = 0;
    for (const UiParent* menu : openMenu) {
        const platform::Canvas* canvas = menu->GetCanvas();
        if (canvas == nullptr) continue;
        // One above the highest order among the open menus: orders 0 and 3 give 4. With none open,
        // or only negative orders, the result is 0.
        if (canvas->sortingOrder >= result) result = canvas->sortingOrder + 1;
    }
    return result;
}

void UiManager::LaunchTransition(MenuType MT, TokenRef Source) {
    // Stored before the transition starts, since SpawnTransition may run the callback at once.
    // There is one slot, so a later launch replaces a request still waiting.
    saveMT = MT;
    saveSource = std::move(Source);
    if (getTrans == nullptr) {
        engine().log().Error("No screen transition is set: the menu opens at once");
        spawnAfterTrans();
        return;
    }
    getTrans->SpawnTransition([this] { spawnAfterTrans(); });
}

void UiManager::spawnAfterTrans() {
    // The token is passed on without being moved out, so saveSource holds it until the next
    // launch.
    DisplayMenu(saveMT, saveSource);
}

void UiManager::UpdateScaleChild(platform::Transform& thisParent) {
    // Scales direct children only; deeper nodes are not touched.
    for (platform::Transform* child : thisParent.children()) child->localScale = RatioScreen;
}

void UiManager::LauchMusique() {
    playRandom(MusicOnMenu, loadedMusic, AudioType::Menu, true);
}

void UiManager::LaunchSelectAudio() {
    playRandom(MenuSelect, loadedSelect, AudioType::Sound, false);
}

void UiManager::playRandom(const std::vector<std::string>& refs,
                           std::vector<platform::ClipRef>& loaded, AudioType type, bool loop) {
    if (refs.empty()) return;
    auto index =
        static_cast<std::size_t>(engine().random().Range(0, static_cast<int>(refs.size())));
    // Loaded on first play and kept, so a button press does not decode the same sound again.
    loaded.resize(refs.size());
    // An empty slot means not loaded yet. A failed load leaves it empty, so the next time this
    // sound is picked it is tried again.
    if (!loaded[index]) {
        try {
            loaded[index] = engine().clips().Load(refs[index]);
        } catch (const platform::AssetError& e) {
            engine().log().Error(std::string("Menu sound not played: ") + e.what());
            return;
        }
    }
    // Without an audio manager the clip is kept but nothing plays.
    if (AudioManager* audio = Manager::Aud()) audio->LaunchAudio(loaded[index], type, loop, 1);
}

}  // namespace lanefall
