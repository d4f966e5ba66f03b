/*
 * Lets the player change volumes, audio offset, hit sounds, text size, full screen and key
 * bindings from one panel. A settings handler first gives up any key wait, changes its value and
 * then calls show(), which reads every label again from its source. Binding takes several frames:
 * WaitForKey marks the awaited action in waiting_, OnUpdate looks for a key on later frames, and
 * bindKey applies and stores it or keeps waiting after a refusal. InitializeUi puts the stored
 * full screen, text size and keys to work before the menu is ever opened.
 */
#include "menus/OptionsMenu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "audio/AudioManager.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

// Music is the songs and the menus' music; sound is every effect.
constexpr AudioType kMusic[] = {AudioType::MBG, AudioType::Menu};
// The channels of a group are set together, and the first one stands for the group whenever its
// level is read.
constexpr AudioType kSound[] = {AudioType::Sound, AudioType::FX};

// Indexed by the value of platform::Action, so the order must follow that enum. The assertion
// below compares only the number of entries.
constexpr const char* kActionLabels[] = {"Move left", "Move right", "Hit", "Pause / back",
                                         "Quick restart"};
static_assert(std::size(kActionLabels) == platform::KeyBindings::kActions);

std::string actionLabel(platform::Action action) {
    return kActionLabels[static_cast<std::size_t>(action)];
}

// Why the action cannot have the key, as the player reads it.
std::string refusal(platform::Action action, platform::Key key) {
    using platform::Key;
    switch (key) {
        case Key::Escape:
            return "Esc always pauses and goes back";
        case Key::F11:
            return "F11 switches full screen";
        case Key::LeftShift:
            return "Left Shift doubles a move";
        default:
            break;
    }
    // An empty answer means the key itself is allowed; bindKey then blames the action that already
    // holds it.
    if (!platform::KeyBindings::Allowed(action, key))
        return "The menus move with " + OptionsMenu::KeyLabel(key);
    return "";
}

}  // namespace

OptionsMenu::OptionsMenu() {
    RegisterOperation("MusicDown", [this] { ChangeMusic(-1); });
    RegisterOperation("MusicUp", [this] { ChangeMusic(1); });
    RegisterOperation("SoundDown", [this] { ChangeSound(-1); });
    RegisterOperation("SoundUp", [this] { ChangeSound(1); });
    RegisterOperation("OffsetDown", [this] { ChangeOffset(-1); });
    RegisterOperation("OffsetUp", [this] { ChangeOffset(1); });
    RegisterOperation("NextHitSounds", [this] { NextHitSounds(); });
    RegisterOperation("SwitchErrorBar", [this] { SwitchErrorBar(); });
    RegisterOperation("NextFullscreen", [this] { NextFullscreen(); });
    RegisterOperation("NextTextSize", [this] { NextTextSize(); });
    // One operation per action, its name built from ActionName. The action is captured by value,
    // since it is gone when the loop moves on.
    for (std::size_t i = 0; i < platform::KeyBindings::kActions; ++i) {
        const auto action = static_cast<platform::Action>(i);
        RegisterOperation("Bind(" + std::string(platform::ActionName(action)) + ")",
                          [this, action] { WaitForKey(action); });
    }
    RegisterOperation("ResetKeys", [this] { ResetKeys(); });
    RegisterOperation("Calibrate", [this] { OpenCalibration(); });
    RegisterOperation("BackHome", [this] { BackHome(); });
}

std::string OptionsMenu::KeyLabel(platform::Key key) {
    switch (key) {
        case platform::Key::Escape:
            return "Esc";
        case platform::Key::LeftShift:
            return "Left Shift";
        case platform::Key::RightShift:
            return "Right Shift";
        default:
            return std::string(platform::KeyName(key));
    }
}

void OptionsMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    config.Read("volumeStep", volumeStep);
    config.Read("offsetStep", offsetStep);
    Panel = &config.RequiredNode("Panel").transform();
    BackButton = &config.RequiredNode("BackButton").transform();
    MusicSlider = &config.RequiredElement<platform::Slider>("MusicSlider", "slider");
    SoundSlider = &config.RequiredElement<platform::Slider>("SoundSlider", "slider");
    OffsetText = &config.RequiredElement<platform::Text>("OffsetText", "text");
    HitSoundsText = &config.RequiredElement<platform::Text>("HitSoundsText", "text");
    FullscreenText = &config.RequiredElement<platform::Text>("FullscreenText", "text");
    // Optional labels stay null when the configuration lacks them, and show() skips them.
    if (config.Has("ErrorBarText"))
        ErrorBarText = &config.RequiredElement<platform::Text>("ErrorBarText", "text");
    if (config.Has("TextSizeText"))
        TextSizeText = &config.RequiredElement<platform::Text>("TextSizeText", "text");
    // show() turns the index in this list into an action, so a missing or extra text would pair
    // rows with the wrong keys or none.
    BindingTexts = config.Elements<platform::Text>("BindingTexts", "text");
    if (BindingTexts.size() != platform::KeyBindings::kActions)
        config.Fail("BindingTexts needs one text per action (" +
                    std::to_string(platform::KeyBindings::kActions) + ")");
    KeysMessage = &config.RequiredElement<platform::Text>("KeysMessage", "text");
}

void OptionsMenu::InitializeUi() {
    setButton(false, BackButton);
    // The player's last choices, before the first frame is drawn.
    const platform::SettingsStore& store = engine().settings();
    // Full screen is only ever switched on here; a stored "off" leaves the window as the backend
    // started it.
    if (SettingsKeys::ReadFullscreen(store)) engine().backend().SetFullscreen(true);
    // The setting is a percentage and the scene takes a factor: 125 becomes 1.25.
    engine().scene().SetTextScale(static_cast<float>(SettingsKeys::ReadTextSize(store)) / 100);
    engine().input().SetBindings(SettingsKeys::ReadKeyBindings(store));
}

void OptionsMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    UiManager& ui = *Manager::UI();
    // Back from the calibration screen: it goes once this menu covers it.
    if (auto token = std::dynamic_pointer_cast<MenuToken>(GetTok)) {
        // The action may be empty, hence the test before the call.
        if (token->ThisAction) token->ThisAction();
        Manager::Garbage()->AddGarbageClass(token);
    }
    // With no action awaited, show() below writes the bound keys instead of "...".
    waiting_.reset();
    KeysMessage->text = "Esc always pauses and goes back";
    ui.LaunchSelectAudio();
    show();
    ui.randPos(Panel, ui.RectScreenSize, false, false, false);
    // The back button works only once this callback has run, so the player cannot leave while the
    // panel is still sliding in.
    ui.UiPosition(Panel, platform::Vector3{}, timePlacement, [this] { enableButton(); });
    ui.MenuColors(Panel, timePlacement);
}

// Home is closed here and not in OpenThis, so it stays open behind the panel until the slide hands
// over.
void OptionsMenu::enableButton() {
    Manager::UI()->CloseMenu(MenuType::Home);
    setButton(true, BackButton);
}

// Takes no hint of what changed and refreshes everything, so a handler must make its change before
// calling it.
void OptionsMenu::show() {
    AudioManager* aud = Manager::Aud();
    const platform::SettingsStore& store = engine().settings();
    // Without an audio manager the sliders fall back on the stored volume.
    auto volume = [&](AudioType type) {
        return aud != nullptr ? aud->ChannelVolume(type) : SettingsKeys::ReadVolume(store, type);
    };
    MusicSlider->SetValue(volume(kMusic[0]));
    SoundSlider->SetValue(volume(kSound[0]));
    char line[32];
    // The plus flag writes the sign for positive values too: 5 gives "+5 ms" and 0 gives "+0 ms".
    std::snprintf(line, sizeof line, "%+d ms",
                  static_cast<int>(SettingsKeys::ReadAudioOffset(store)));
    OffsetText->text = line;
    switch (SettingsKeys::ReadHitSounds(store)) {
        case SettingsKeys::HitSoundsAlways:
            HitSoundsText->text = "Hit sounds: always";
            break;
        case SettingsKeys::HitSoundsNever:
            HitSoundsText->text = "Hit sounds: never";
            break;
        // Covers Endless and also any stored value that is neither of the other two, matching the
        // way NextHitSounds treats them.
        default:
            HitSoundsText->text = "Hit sounds: Endless";
            break;
    }
    // Asks the backend and not the settings, so the label tells the window's actual state.
    FullscreenText->text = engine().backend().Fullscreen() ? "Full screen: on" : "Full screen: off";
    if (ErrorBarText != nullptr)
        ErrorBarText->text =
            SettingsKeys::ReadHitErrorBar(store) ? "Hit-error bar: on" : "Hit-error bar: off";
    if (TextSizeText != nullptr)
        TextSizeText->text =
            "Text: " + std::to_string(SettingsKeys::ReadTextSize(engine().settings())) + " %";
    const platform::KeyBindings& keys = engine().input().Bindings();
    for (std::size_t i = 0; i < BindingTexts.size(); ++i) {
        const auto action = static_cast<platform::Action>(i);
        // An empty waiting_ equals no action, so without a wait every row shows its key.
        BindingTexts[i]->text = waiting_ == action ? "..." : KeyLabel(keys[action]);
    }
}

// Without an audio manager the press does no more than end a key wait. With a step of 0.1, one
// press down from 0.34 computes 3.4 - 1 = 2.4, rounds it to 2 and sets 0.2.
void OptionsMenu::ChangeMusic(int steps) {
    stopWaiting();
    AudioManager* aud = Manager::Aud();
    if (aud == nullptr) return;
    // Kept on the steps, so ten presses down always reach silence.
    const float to =
        std::round(aud->ChannelVolume(kMusic[0]) / volumeStep + static_cast<float>(steps)) *
        volumeStep;
    for (AudioType type : kMusic) aud->SetChannelVolume(type, to);
    show();
}

void OptionsMenu::ChangeSound(int steps) {
    stopWaiting();
    AudioManager* aud = Manager::Aud();
    if (aud == nullptr) return;
    const float to =
        std::round(aud->ChannelVolume(kSound[0]) / volumeStep + static_cast<float>(steps)) *
        volumeStep;
    // The new level comes from the first channel alone, so the other one takes it over even if it
    // stood elsewhere.
    for (AudioType type : kSound) aud->SetChannelVolume(type, to);
    show();
}

void OptionsMenu::ChangeOffset(int steps) {
    stopWaiting();
    platform::SettingsStore& store = engine().settings();
    // Steps are added without rounding to a grid, so a measured 12 ms goes to 17 with a step of 5.
    // At either limit a further press leaves the value there.
    const std::int32_t to = std::clamp(SettingsKeys::ReadAudioOffset(store) + steps * offsetStep,
                                       -SettingsKeys::MaxAudioOffset, SettingsKeys::MaxAudioOffset);
    SettingsKeys::WriteAudioOffset(store, to);
    show();
}

void OptionsMenu::NextHitSounds() {
    stopWaiting();
    platform::SettingsStore& store = engine().settings();
    // The cycle is Endless, Always, Never, Endless. Starting from Endless lets Never and any
    // unknown value fall through to it.
    std::int32_t next = SettingsKeys::HitSoundsEndless;
    switch (SettingsKeys::ReadHitSounds(store)) {
        case SettingsKeys::HitSoundsEndless:
            next = SettingsKeys::HitSoundsAlways;
            break;
        case SettingsKeys::HitSoundsAlways:
            next = SettingsKeys::HitSoundsNever;
            break;
        default:
            break;
    }
    SettingsKeys::WriteHitSounds(store, next);
    show();
}

void OptionsMenu::SwitchErrorBar() {
    stopWaiting();
    platform::SettingsStore& store = engine().settings();
    SettingsKeys::WriteHitErrorBar(store, !SettingsKeys::ReadHitErrorBar(store));
    show();
}

void OptionsMenu::NextTextSize() {
    stopWaiting();
    platform::SettingsStore& store = engine().settings();
    const std::int32_t now = SettingsKeys::ReadTextSize(store);
    // 100 goes to 125, then 150, then back to 100; a stored value above 150 also returns to 100.
    const std::int32_t next = now >= 150 ? 100 : now + 25;
    SettingsKeys::WriteTextSize(store, next);
    engine().scene().SetTextScale(static_cast<float>(next) / 100);
    show();
}

void OptionsMenu::NextFullscreen() {
    stopWaiting();
    platform::Backend& backend = engine().backend();
    // Flips what the backend reports, so the press has a visible effect even if the stored choice
    // differs from the window.
    const bool on = !backend.Fullscreen();
    backend.SetFullscreen(on);
    SettingsKeys::WriteFullscreen(engine().settings(), on);
    show();
}

void OptionsMenu::WaitForKey(platform::Action action) {
    // Count is refused because the action later indexes kActionLabels.
    if (!IsActive || action >= platform::Action::Count) return;
    // Pressing another row during a wait moves the wait to that row; the first one keeps its key.
    waiting_ = action;
    waitingSince_ = engine().FrameCount();
    // Esc gives up the wait instead of leaving the menu.
    backPressable(false);
    KeysMessage->text = "Press a key for " + actionLabel(action) + " (Esc: keep it)";
    show();
}

void OptionsMenu::OnUpdate() {
    if (!waiting_ || !IsActive) return;
    const platform::Input& input = engine().input();
    // The key or press that asked for the wait is not the answer.
    if (engine().FrameCount() == waitingSince_) return;
    // Handled before the search below, so Esc never reaches bindKey from here.
    if (input.GetKeyDown(platform::Key::Escape)) {
        stopWaiting();
        return;
    }
    // A key that can be bound wins over one pressed with it that cannot (Shift and a letter).
    std::optional<platform::Key> pressed;
    // The first allowed key in enum order wins. If none of the pressed keys is allowed, the last
    // one is kept so that bindKey can tell the player why it was refused.
    for (std::size_t k = 0; k < static_cast<std::size_t>(platform::Key::Count); ++k) {
        const auto key = static_cast<platform::Key>(k);
        if (!input.GetKeyDown(key)) continue;
        if (!pressed || !platform::KeyBindings::Allowed(*waiting_, *pressed)) pressed = key;
    }
    if (pressed) bindKey(*pressed);
}

// Needs a wait in progress, since waiting_ is dereferenced at once.
void OptionsMenu::bindKey(platform::Key key) {
    const platform::Action action = *waiting_;
    // Works on a copy: the live bindings stay untouched until SetBindings, so a refusal has
    // nothing to undo.
    platform::KeyBindings keys = engine().input().Bindings();
    // The old key and the key's present holder are read before Bind, which changes the answers to
    // both.
    const platform::Key before = keys[action];
    const std::optional<platform::Action> holder = keys.ActionOf(key);
    switch (keys.Bind(action, key)) {
        case platform::KeyBindings::Bound::Refused: {
            std::string why = refusal(action, key);
            if (why.empty() && holder)  // the other action cannot take this one's key
                why = KeyLabel(key) + " is " + actionLabel(*holder) + ", which cannot take " +
                      KeyLabel(before);
            KeysMessage->text = why + ": press another key";
            // Leaves before anything is stored and with waiting_ still set, so the next key
            // pressed is tried for the same action.
            return;  // still waiting
        }
        // The two actions trade keys. If Move left has A and Hit has K, giving K to Move left
        // hands A to Hit.
        case platform::KeyBindings::Bound::Swapped:
            KeysMessage->text = actionLabel(*holder) + " now takes " + KeyLabel(before);
            break;
        case platform::KeyBindings::Bound::Bound:
            KeysMessage->text = actionLabel(action) + ": " + KeyLabel(key);
            break;
    }
    engine().input().SetBindings(keys);
    SettingsKeys::WriteKeyBindings(engine().settings(), keys);
    // Must come before show(), which would otherwise still write "..." in this row.
    waiting_.reset();
    backPressable(true);
    show();
}

void OptionsMenu::ResetKeys() {
    // Comes first because it writes its own hint into KeysMessage, which would replace the message
    // set below.
    stopWaiting();
    engine().input().SetBindings(platform::KeyBindings{});
    SettingsKeys::WriteKeyBindings(engine().settings(), platform::KeyBindings{});
    KeysMessage->text = "Keys as they were at first";
    show();
}

void OptionsMenu::stopWaiting() {
    // Returning early lets handlers call this without checking, and keeps the message of the last
    // binding on screen when no key is awaited.
    if (!waiting_) return;
    waiting_.reset();
    backPressable(true);
    KeysMessage->text = "Esc always pauses and goes back";
    show();
}

void OptionsMenu::backPressable(bool pressable) {
    if (auto* image = BackButton->gameObject().GetComponent<platform::Image>())
        image->raycastTarget = pressable;
}

void OptionsMenu::OpenCalibration() {
    if (!IsActive) return;
    stopWaiting();
    UiManager& ui = *Manager::UI();
    // Checked before IsActive is cleared, so without a calibration screen this menu simply stays
    // usable.
    if (ui.GetMenu(MenuType::Calibration) == nullptr) return;
    IsActive = false;
    ui.LaunchSelectAudio();
    auto token = Manager::Garbage()->GetGarbaClass<MenuToken>(typeid(MenuToken));
    // Closing this menu is left to the token's action, so it stays open until the next screen runs
    // it, just as OpenThis does on the way back.
    token->ThisAction = [] { Manager::UI()->CloseMenu(MenuType::Options); };
    ui.LaunchTransition(MenuType::Calibration, token);
}

void OptionsMenu::BackHome() {
    if (!IsActive) return;
    stopWaiting();
    returnHome();
}

void OptionsMenu::CloseThis() {
    UiParent::CloseThis();
    // Reset directly and not through stopWaiting, which would make the back button pressable again
    // and redraw the labels.
    waiting_.reset();
    setButton(false, BackButton);
}

}  // namespace lanefall
