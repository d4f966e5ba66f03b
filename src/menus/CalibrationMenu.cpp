#include "menus/CalibrationMenu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "audio/AudioManager.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

constexpr int kRate = 44100;
constexpr int kBeatsPerBar = 4;

// A bar of clicks, the first one higher so the player hears where the bar starts; looped,
// it is a steady click track of any length.
platform::ClipRef makeClicks(float interval) {
    const auto beat = static_cast<std::size_t>(std::lround(interval * kRate));
    std::vector<std::int16_t> samples(beat * kBeatsPerBar, 0);
    const std::size_t click = kRate / 40;  // 25 ms, a woodblock's knock
    for (int b = 0; b < kBeatsPerBar; ++b) {
        const double pitch = b == 0 ? 2400.0 : 1600.0;
        for (std::size_t i = 0; i < click && i < beat; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Full from its first sample: the click is heard where it is written.
            const double v =
                0.7 * std::exp(-t * 160.0) * std::sin(2 * std::numbers::pi * pitch * t);
            samples[static_cast<std::size_t>(b) * beat + i] = static_cast<std::int16_t>(v * 32767);
        }
    }
    return std::make_shared<platform::AudioClip>("Calibration", 1, kRate, std::move(samples));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

CalibrationMenu::CalibrationMenu() {
    RegisterOperation("Tap", [this] { Tap(); });
    RegisterOperation("Keep", [this] { Keep(); });
    RegisterOperation("Discard", [this] { Discard(); });
    RegisterOperation("Again", [this] { Again(); });
    RegisterOperation("CloseThisMenu", [this] { Discard(); });
}

void CalibrationMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("clickInterval", clickInterval);
    config.Read("taps", taps);
    // Clicks far enough apart that a tap is never nearer the next one, close enough to keep
    // a beat; offsets up to half the interval either way can be measured.
    if (!(clickInterval >= 0.3f && clickInterval <= 2.0f))
        config.Fail("clickInterval must be from 0.3 to 2 seconds");
    if (taps < 1 || taps > 100) config.Fail("taps must be from 1 to 100");
    TapPad = &config.RequiredNode("TapPad").transform();
    Prompt = &config.RequiredElement<platform::Text>("Prompt", "text");
    Count = &config.RequiredElement<platform::Text>("Count", "text");
    Result = &config.RequiredElement<platform::Text>("Result", "text");
    ResultButtons = config.Transforms("ResultButtons");
    BackButton = &config.RequiredNode("BackButton").transform();
}

void CalibrationMenu::InitializeUi() {
    clicks_ = makeClicks(clickInterval);
    source_ = &gameObject().AddComponent<platform::AudioSource>(engine().backend().Audio());
    source_->SetLoop(true);
    source_->SetClip(clicks_);
}

void CalibrationMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    // Options goes once this screen covers it.
    if (auto token = std::dynamic_pointer_cast<MenuToken>(GetTok)) {
        if (token->ThisAction) token->ThisAction();
        Manager::Garbage()->AddGarbageClass(token);
    }
    IsActive = true;
    quietMenuMusic(true);
    offsets_.clear();
    found_.reset();
    startClicks();
}

void CalibrationMenu::startClicks() {
    // The clicks stand for the songs, and are sounds: heard if either channel is up.
    auto volume = [this](AudioType type) {
        AudioManager* aud = Manager::Aud();
        return aud != nullptr ? aud->ChannelVolume(type)
                              : SettingsKeys::ReadVolume(engine().settings(), type);
    };
    source_->SetVolume(std::max(volume(AudioType::Sound), volume(AudioType::MBG)));
    source_->Play();
    // No offset of the player's: the measure is of the sound as the device says it is heard.
    engine().FollowSong(*source_, 0);
    listening_ = true;
    showResult(false);
    showCount();
}

void CalibrationMenu::stopClicks() {
    listening_ = false;
    engine().StopFollowingSong(source_);
    source_->Stop();
}

void CalibrationMenu::OnUpdate() {
    if (!listening_ || !IsActive) return;
    const platform::Input& input = engine().input();
    if (input.GetKeyDown(platform::Key::Space) || input.GetActionDown(platform::Action::Hit))
        Tap(std::max(input.KeyDownEarly(platform::Key::Space),
                     input.ActionDownEarly(platform::Action::Hit)));
}

void CalibrationMenu::Tap(float early) {
    if (!listening_ || !IsActive) return;
    // Only while the clicks are what time follows (the device may have been lost meanwhile).
    if (engine().FollowedSong() != source_) return;
    const double at = engine().PressTime(early) - engine().songClock().Start();
    const double nearest = std::round(at / clickInterval) * clickInterval;
    offsets_.push_back(at - nearest);
    if (static_cast<std::int32_t>(offsets_.size()) >= taps) {
        finish();
        return;
    }
    showCount();
}

void CalibrationMenu::finish() {
    stopClicks();
    const auto ms = static_cast<std::int32_t>(std::lround(median(offsets_) * 1000));
    found_ = std::clamp(ms, -SettingsKeys::MaxAudioOffset, SettingsKeys::MaxAudioOffset);
    char line[96];
    std::snprintf(line, sizeof line, "Your offset: %+d ms", static_cast<int>(*found_));
    Result->text = line;
    // What the device says it adds, which the game already allows for: the offset is the rest.
    if (const double reported = engine().SoundDelay(0); reported > 0) {
        std::snprintf(line, sizeof line, " (device: %d ms)",
                      static_cast<int>(std::lround(reported * 1000)));
        Result->text += line;
    }
    Prompt->text = *found_ > 0   ? "You hear the sound late: keep it to move the beats later"
                   : *found_ < 0 ? "You tap ahead of the sound: keep it to move the beats earlier"
                                 : "Right on the beat";
    showResult(true);
}

void CalibrationMenu::showCount() {
    Prompt->text = "Tap on each click: Space, a click or a touch";
    char line[32];
    std::snprintf(line, sizeof line, "%d / %d", static_cast<int>(offsets_.size()),
                  static_cast<int>(taps));
    Count->text = line;
}

void CalibrationMenu::showResult(bool shown) {
    Result->gameObject().SetActive(shown);
    Count->gameObject().SetActive(!shown);
    for (platform::Transform* button : ResultButtons) button->gameObject().SetActive(shown);
    // The pad takes no more taps once the offset is found.
    if (auto* pad = TapPad->gameObject().GetComponent<platform::Image>()) {
        pad->raycastTarget = !shown;
        pad->color.a = shown ? 0.35f : 1.0f;
    }
    if (auto* word = TapPad->gameObject().GetComponent<platform::Text>())
        word->text = shown ? "Done" : "TAP";
}

void CalibrationMenu::Keep() {
    if (!IsActive || !found_) return;
    SettingsKeys::WriteAudioOffset(engine().settings(), *found_);
    backToOptions();
}

void CalibrationMenu::Discard() {
    if (!IsActive) return;
    backToOptions();
}

void CalibrationMenu::Again() {
    if (!IsActive || listening_) return;
    offsets_.clear();
    found_.reset();
    startClicks();
}

void CalibrationMenu::backToOptions() {
    IsActive = false;
    stopClicks();
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    auto token = Manager::Garbage()->GetGarbaClass<MenuToken>(typeid(MenuToken));
    token->ThisAction = [] { Manager::UI()->CloseMenu(MenuType::Calibration); };
    ui.LaunchTransition(MenuType::Options, token);
}

void CalibrationMenu::quietMenuMusic(bool quiet) {
    if (AudioManager* aud = Manager::Aud()) aud->DuckChannel(AudioType::Menu, quiet ? 0.0f : 1.0f);
}

void CalibrationMenu::CloseThis() {
    if (listening_) stopClicks();
    quietMenuMusic(false);
    IsActive = false;
    UiParent::CloseThis();
}

}  // namespace lanefall
