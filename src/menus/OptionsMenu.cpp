#include "menus/OptionsMenu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"
#include "platform/Slider.hpp"
#include "platform/Templates.hpp"
#include "platform/Text.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

// Music is the songs and the menus' music; sound is every effect.
constexpr AudioType kMusic[] = {AudioType::MBG, AudioType::Menu};
constexpr AudioType kSound[] = {AudioType::Sound, AudioType::FX};

}  // namespace

OptionsMenu::OptionsMenu() {
    RegisterOperation("MusicDown", [this] { ChangeMusic(-1); });
    RegisterOperation("MusicUp", [this] { ChangeMusic(1); });
    RegisterOperation("SoundDown", [this] { ChangeSound(-1); });
    RegisterOperation("SoundUp", [this] { ChangeSound(1); });
    RegisterOperation("OffsetDown", [this] { ChangeOffset(-1); });
    RegisterOperation("OffsetUp", [this] { ChangeOffset(1); });
    RegisterOperation("NextHitSounds", [this] { NextHitSounds(); });
    RegisterOperation("BackHome", [this] { BackHome(); });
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
}

void OptionsMenu::InitializeUi() {
    setButton(false, BackButton);
}

void OptionsMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    show();
    ui.randPos(Panel, ui.RectScreenSize, false, false, false);
    ui.UiPosition(Panel, platform::Vector3{}, timePlacement, [this] { enableButton(); });
    ui.MenuColors(Panel, timePlacement);
}

void OptionsMenu::enableButton() {
    Manager::UI()->CloseMenu(MenuType::Home);
    setButton(true, BackButton);
}

void OptionsMenu::show() {
    AudioManager* aud = Manager::Aud();
    const platform::SettingsStore& store = engine().settings();
    auto volume = [&](AudioType type) {
        return aud != nullptr ? aud->ChannelVolume(type) : SettingsKeys::ReadVolume(store, type);
    };
    MusicSlider->SetValue(volume(kMusic[0]));
    SoundSlider->SetValue(volume(kSound[0]));
    char line[32];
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
        default:
            HitSoundsText->text = "Hit sounds: Endless";
            break;
    }
}

void OptionsMenu::ChangeMusic(int steps) {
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
    AudioManager* aud = Manager::Aud();
    if (aud == nullptr) return;
    const float to =
        std::round(aud->ChannelVolume(kSound[0]) / volumeStep + static_cast<float>(steps)) *
        volumeStep;
    for (AudioType type : kSound) aud->SetChannelVolume(type, to);
    show();
}

void OptionsMenu::ChangeOffset(int steps) {
    platform::SettingsStore& store = engine().settings();
    const std::int32_t to = std::clamp(SettingsKeys::ReadAudioOffset(store) + steps * offsetStep,
                                       -SettingsKeys::MaxAudioOffset, SettingsKeys::MaxAudioOffset);
    SettingsKeys::WriteAudioOffset(store, to);
    show();
}

void OptionsMenu::NextHitSounds() {
    platform::SettingsStore& store = engine().settings();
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

void OptionsMenu::BackHome() {
    if (IsActive) returnHome();
}

void OptionsMenu::CloseThis() {
    UiParent::CloseThis();
    setButton(false, BackButton);
}

}  // namespace lanefall
