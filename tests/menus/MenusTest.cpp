#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "menus/CalibrationMenu.hpp"
#include "menus/CreditsMenu.hpp"
#include "menus/HelpMenu.hpp"
#include "menus/HomeMenu.hpp"
#include "menus/OptionsMenu.hpp"
#include "menus/ScoreMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/DrawList.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Transform.hpp"
#include "support/TestEngine.hpp"
#include "support/TestGame.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {
namespace {

using platform::Vector2;
using platform::Vector3;

// Where the buttons of the real templates sit, in the reference layout.
constexpr Vector2 kPlay{0, 220}, kHelp{0, 20}, kCredits{0, -160}, kScore{0, -340};
constexpr Vector2 kHelpPrev{-300, -540}, kHelpNext{300, -540}, kHelpClose{0, -540};
constexpr Vector2 kCreditsBack{0, -840}, kScoreBack{0, -620};

// The game's first scene from the real assets, driven by pointer presses.
struct MenusTest : ::testing::Test {
    void SetUp() override {
        testing::LoadGameScene(t);
        t.Frames(1);
    }
    void press(Vector2 at) {
        t.backend.PressPointerAt(t.engine.FrameCount() + 1, at);
        t.Frames(1);
    }
    UiManager& ui() { return *Manager::UI(); }
    template <typename T>
    T& menu(MenuType type) {
        auto* m = dynamic_cast<T*>(ui().GetMenu(type));
        if (m == nullptr) throw std::runtime_error("menu missing");
        return *m;
    }
    std::vector<MenuType> open() {
        std::vector<MenuType> types;
        for (UiParent* m : ui().OpenMenus()) types.push_back(m->ThisType());
        return types;
    }
    // Runs frames until the open menus change, at most two seconds.
    void untilOpenChanges() {
        auto before = open();
        for (int i = 0; i < 120 && open() == before; ++i) t.Frames(1);
    }
    std::vector<int> activeSlides() {
        std::vector<int> shown;
        auto& help = menu<HelpMenu>(MenuType::Help);
        for (std::size_t i = 0; i < help.AllHelp.size(); ++i)
            if (help.AllHelp[i]->activeSelf()) shown.push_back(static_cast<int>(i));
        return shown;
    }

    std::size_t soundsPlaying() {
        return Manager::Aud()->AllMusics[AudioType::Sound].MusicRunning.size();
    }

    testing::TestEngine t;
};

using Open = std::vector<MenuType>;

TEST_F(MenusTest, FreshInstallPlayShowsHelpOnceThenGoesOnToTheModes) {
    ASSERT_EQ(open(), Open{MenuType::Home});
    auto& home = menu<HomeMenu>(MenuType::Home);
    EXPECT_TRUE(home.IsActive);
    EXPECT_EQ(SettingsKeys::ReadOKTuto(t.store), 0);

    press(kPlay);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Help}));
    EXPECT_EQ(SettingsKeys::ReadOKTuto(t.store), 1);
    press(kCredits);  // home is covered and inactive: nothing opens
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Help}));

    t.Frames(30);
    press(kHelpClose);
    untilOpenChanges();
    // Where the player was heading: the mode choice, with no second press of Play.
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Mode}));
    EXPECT_FALSE(home.IsActive);
    untilOpenChanges();
    EXPECT_EQ(open(), Open{MenuType::Mode});

    // Help opened from its own button closes back to home.
    ui().DisplayMenu(MenuType::Home);
    ui().CloseMenu(MenuType::Mode);
    t.Frames(1);
    press(kHelp);
    t.Frames(30);
    press(kHelpClose);
    untilOpenChanges();
    EXPECT_EQ(open(), Open{MenuType::Home});
    EXPECT_TRUE(home.IsActive);

    press(kPlay);  // the slides have been seen: play leads straight to the mode choice
    EXPECT_EQ(SettingsKeys::ReadOKTuto(t.store), 1);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Mode}));
    EXPECT_FALSE(home.IsActive);
}

// A run that cannot keep the player's progress says so where the player looks: on Home.
TEST_F(MenusTest, HomeSaysWhyProgressCannotBeSaved) {
    auto& home = menu<HomeMenu>(MenuType::Home);
    ASSERT_NE(home.Notice, nullptr);
    EXPECT_EQ(home.Notice->text, "");
    t.store.saveProblem = "another game is running on the data folder";
    ui().DisplayMenu(MenuType::Home);  // as a menu coming home does
    EXPECT_EQ(home.Notice->text,
              "Progress cannot be saved: another game is running on the data folder");
}

TEST_F(MenusTest, MenuMusicLoopsOnTheMenuChannelFromTheStart) {
    const auto& menu = Manager::Aud()->AllMusics[AudioType::Menu].MusicRunning;
    ASSERT_EQ(menu.size(), 1u);
    const platform::AudioSource& music = *menu[0].ThisAudio;
    EXPECT_TRUE(music.loop());
    ASSERT_NE(music.clip(), nullptr);
    const std::string name = music.clip()->name();
    EXPECT_TRUE(name.find("MenuDawn") != std::string::npos ||
                name.find("MenuDusk") != std::string::npos)
        << name;
    EXPECT_TRUE(Manager::Aud()->AllMusics[AudioType::MBG].MusicRunning.empty());
}

// The menus that open with the select sound, and those that open without it.
TEST_F(MenusTest, WhichMenusOpenWithTheSelectSound) {
    const auto& sounds = Manager::Aud()->AllMusics[AudioType::Sound].MusicRunning;
    for (const auto& [type, plays] :
         std::vector<std::pair<MenuType, bool>>{{MenuType::Help, false},
                                                {MenuType::Credit, true},
                                                {MenuType::Score, true},
                                                {MenuType::Bonus, true},
                                                {MenuType::Mode, true},
                                                {MenuType::Home, false}}) {
        SCOPED_TRACE(std::string(MenuTypeName(type)));
        const std::size_t before = sounds.size();
        ui().DisplayMenu(type);
        EXPECT_EQ(sounds.size(), before + (plays ? 1 : 0));
        ui().CloseMenu(type);
        t.Frames(120);  // the sound ends and its source goes back
    }
}

TEST_F(MenusTest, HomeRunsAReceivedTokenOnceAndNothingWithout) {
    int ran = 0;
    auto token = std::make_shared<MenuToken>();
    token->ThisAction = [&ran] { ++ran; };
    ui().DisplayMenu(MenuType::Home, token);
    EXPECT_EQ(ran, 1);
    ui().DisplayMenu(MenuType::Home);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(menu<HomeMenu>(MenuType::Home).IsActive);

    press(kCredits);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Credit}));
    press(kScore);  // one press opens one menu
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Credit}));
}

TEST_F(MenusTest, HelpSlidesStopAtBothEndsAndRestartAtTheFirst) {
    auto& help = menu<HelpMenu>(MenuType::Help);
    const int last = static_cast<int>(help.AllHelp.size()) - 1;
    ASSERT_GE(last, 2);
    EXPECT_EQ(help.SliderHelp->maxValue(), static_cast<float>(last));

    press(kHelp);
    t.Frames(30);
    const Vector3 grown = help.transform().children().front()->localScale;
    EXPECT_EQ((Vector2{grown.x, grown.y}), (Vector2{1, 1}));
    EXPECT_EQ(activeSlides(), std::vector<int>{0});
    // No way back from the first slide, none onward from the last.
    ASSERT_NE(help.Previous, nullptr);
    ASSERT_NE(help.Next, nullptr);
    EXPECT_FALSE(help.Previous->activeSelf());
    EXPECT_TRUE(help.Next->activeSelf());
    press(kHelpPrev);
    EXPECT_EQ(activeSlides(), std::vector<int>{0});
    EXPECT_EQ(help.SliderHelp->value(), 0.f);
    press(kHelpNext);
    press(kHelpNext);
    EXPECT_EQ(activeSlides(), std::vector<int>{2});
    EXPECT_EQ(help.SliderHelp->value(), 2.f);
    EXPECT_TRUE(help.Previous->activeSelf());
    EXPECT_TRUE(help.Next->activeSelf());
    for (int i = 0; i < last + 2; ++i) press(kHelpNext);
    EXPECT_EQ(activeSlides(), std::vector<int>{last});
    EXPECT_EQ(help.SliderHelp->value(), static_cast<float>(last));
    EXPECT_TRUE(help.Previous->activeSelf());
    EXPECT_FALSE(help.Next->activeSelf());

    press(kHelpClose);
    untilOpenChanges();
    EXPECT_EQ(activeSlides(), std::vector<int>{});
    press(kHelp);
    EXPECT_EQ(activeSlides(), std::vector<int>{0});
    EXPECT_EQ(help.SliderHelp->value(), 0.f);
}

// The slides name the keys the player bound, at every opening.
TEST_F(MenusTest, HelpNamesThePlayersKeys) {
    auto& help = menu<HelpMenu>(MenuType::Help);
    auto said = [&help] {
        std::string all;
        for (platform::GameObject* slide : help.AllHelp)
            for (platform::Text* line : slide->GetComponentsInChildren<platform::Text>(true))
                all += line->text + "\n";
        return all;
    };
    press(kHelp);
    t.Frames(30);
    EXPECT_NE(said().find("press Space or tap it"), std::string::npos) << said();
    EXPECT_NE(said().find("Esc or P pauses, R restarts."), std::string::npos) << said();
    press(kHelpClose);
    untilOpenChanges();

    platform::KeyBindings keys;
    keys.Bind(platform::Action::Hit, platform::Key::J);
    keys.Bind(platform::Action::QuickRestart, platform::Key::K);
    t.engine.input().SetBindings(keys);
    press(kHelp);
    t.Frames(30);
    EXPECT_NE(said().find("press J or tap it"), std::string::npos) << said();
    EXPECT_NE(said().find("K restarts"), std::string::npos) << said();
    EXPECT_EQ(said().find('{'), std::string::npos) << said();
}

TEST_F(MenusTest, HelpDoubleCloseLeavesHomeOpen) {
    press(kHelp);
    t.Frames(30);
    press(kHelpClose);
    press(kHelpClose);
    t.Frames(60);
    EXPECT_EQ(open(), Open{MenuType::Home});
    EXPECT_TRUE(menu<HomeMenu>(MenuType::Home).gameObject().activeSelf());
    press(kHelp);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Help})) << "home still takes presses";
}

TEST_F(MenusTest, CreditsFlyInThenBackReturnsHomeOnce) {
    auto& credits = menu<CreditsMenu>(MenuType::Credit);
    auto& home = menu<HomeMenu>(MenuType::Home);
    const Vector2 screen = ui().RectScreenSize;
    const std::set<std::pair<float, float>> starts{
        {screen.x, 0}, {0, screen.y}, {screen.x, screen.y}};
    std::set<std::pair<float, float>> seen;

    for (int round = 0; round < 6; ++round) {
        // Opened as the credits button does, read before the first tween step.
        ui().DisplayMenu(MenuType::Credit);
        ASSERT_EQ(open().back(), MenuType::Credit) << "round " << round;
        Vector3 start = credits.TextTransform->localPosition;
        seen.insert({start.x, start.y});
        t.Frames(1);
        press(kCreditsBack);  // still flying: ignored
        t.Frames(40);
        EXPECT_EQ(open(), Open{MenuType::Credit}) << "home hidden when the text lands";
        EXPECT_EQ(credits.TextTransform->localPosition, (Vector3{0, 0, 0}));

        // The second press finds the way home taken: one select sound, one transition.
        const std::size_t sounds = soundsPlaying();
        press(kCreditsBack);
        press(kCreditsBack);
        EXPECT_EQ(soundsPlaying(), sounds + 1) << "round " << round;
        untilOpenChanges();
        EXPECT_EQ(open(), (Open{MenuType::Credit, MenuType::Home}));
        EXPECT_FALSE(credits.gameObject().activeSelf());
        EXPECT_TRUE(home.IsActive);
        t.Frames(60);
        EXPECT_EQ(open(), (Open{MenuType::Credit, MenuType::Home})) << "one transition only";
    }
    for (const auto& s : seen) EXPECT_TRUE(starts.count(s)) << s.first << ", " << s.second;
    EXPECT_GE(seen.size(), 2u) << "the direction is drawn again at each opening";
}

// Options from Home: each press changes and stores one setting; the volumes apply at once to
// what plays (the menu music here), the offset stays within a second each way.
TEST_F(MenusTest, OptionsChangeAndStoreEachSettingAndVolumesApplyLive) {
    auto& options = menu<OptionsMenu>(MenuType::Options);
    press({0, -700});
    t.Frames(60);
    ASSERT_EQ(open(), Open{MenuType::Options}) << "home hidden once the panel is in";
    AllInfo& music = Manager::Aud()->AllMusics.at(AudioType::Menu);
    ASSERT_FALSE(music.MusicRunning.empty()) << "the menu music plays";
    platform::AudioSource& playing = *music.MusicRunning.front().ThisAudio;
    const float full = playing.volume();
    ASSERT_GT(full, 0.0f);

    for (int i = 0; i < 3; ++i) options.ChangeMusic(-1);
    EXPECT_NEAR(SettingsKeys::ReadVolume(t.store, AudioType::Menu), 0.7f, 1e-4);
    EXPECT_NEAR(SettingsKeys::ReadVolume(t.store, AudioType::MBG), 0.7f, 1e-4);
    EXPECT_NEAR(options.MusicSlider->value(), 0.7f, 1e-4);
    EXPECT_NEAR(playing.volume(), full * 0.7f, 1e-4) << "live";
    for (int i = 0; i < 20; ++i) options.ChangeSound(-1);
    EXPECT_EQ(SettingsKeys::ReadVolume(t.store, AudioType::Sound), 0.0f);
    EXPECT_EQ(options.SoundSlider->value(), 0.0f);

    options.ChangeOffset(2);
    EXPECT_EQ(SettingsKeys::ReadAudioOffset(t.store), 10);
    EXPECT_EQ(options.OffsetText->text, "+10 ms");
    for (int i = 0; i < 400; ++i) options.ChangeOffset(-1);
    EXPECT_EQ(SettingsKeys::ReadAudioOffset(t.store), -SettingsKeys::MaxAudioOffset);
    EXPECT_EQ(options.OffsetText->text, "-1000 ms");

    std::vector<std::int32_t> cycle;
    for (int i = 0; i < 3; ++i) {
        options.NextHitSounds();
        cycle.push_back(SettingsKeys::ReadHitSounds(t.store));
    }
    EXPECT_EQ(cycle, (std::vector<std::int32_t>{SettingsKeys::HitSoundsAlways,
                                                SettingsKeys::HitSoundsNever,
                                                SettingsKeys::HitSoundsEndless}));
    EXPECT_EQ(options.HitSoundsText->text, "Hit sounds: Endless");

    // Esc works its back button, as on the other menus.
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
    t.Frames(2);
    untilOpenChanges();
    EXPECT_EQ(open(), (Open{MenuType::Options, MenuType::Home}));
    EXPECT_TRUE(t.log->Errors().empty());
}

// Where the Options template puts its buttons once the panel is in.
constexpr Vector2 kOptionsButton{0, -700}, kFullscreen{-195, 68}, kTextSize{195, 68};
constexpr Vector2 kCalibrate{0, 268}, kErrorBar{0, -32};
constexpr Vector2 kBindHit{230, -376}, kBindPause{230, -464}, kBindRestart{230, -552};
constexpr Vector2 kResetKeys{0, -650};

// Full screen goes to the backend at once and is stored; a key row waits for a key and binds
// it (swapping a key another action held), refuses the keys that would lock the player out,
// gives up on Esc without leaving the menu, and resets; the pause key is the menus' way back.
TEST_F(MenusTest, OptionsSwitchFullScreenAndBindKeysByPressingThem) {
    auto& options = menu<OptionsMenu>(MenuType::Options);
    press(kOptionsButton);
    t.Frames(60);
    ASSERT_EQ(open(), Open{MenuType::Options});
    const platform::Input& input = t.engine.input();
    auto key = [this](platform::Key k) {
        t.backend.PressAt(t.engine.FrameCount() + 1, k);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, k);
        t.Frames(2);
    };

    press(kFullscreen);
    EXPECT_TRUE(t.backend.Fullscreen());
    EXPECT_TRUE(SettingsKeys::ReadFullscreen(t.store));
    EXPECT_EQ(options.FullscreenText->text, "Full screen: on");
    press(kFullscreen);
    EXPECT_FALSE(t.backend.Fullscreen());
    EXPECT_FALSE(SettingsKeys::ReadFullscreen(t.store));

    // The hit-error bar in play: shown until switched off here.
    ASSERT_NE(options.ErrorBarText, nullptr);
    EXPECT_EQ(options.ErrorBarText->text, "Hit-error bar: on");
    press(kErrorBar);
    EXPECT_FALSE(SettingsKeys::ReadHitErrorBar(t.store));
    EXPECT_EQ(options.ErrorBarText->text, "Hit-error bar: off");
    press(kErrorBar);
    EXPECT_TRUE(SettingsKeys::ReadHitErrorBar(t.store));

    // Text size: 125, 150, back to 100 %, kept and handed to whatever draws the scene.
    for (int percent : {125, 150, 100}) {
        press(kTextSize);
        EXPECT_EQ(SettingsKeys::ReadTextSize(t.store), percent);
        EXPECT_FLOAT_EQ(t.engine.scene().TextScale(), static_cast<float>(percent) / 100);
        ASSERT_NE(options.TextSizeText, nullptr);
        EXPECT_EQ(options.TextSizeText->text, "Text: " + std::to_string(percent) + " %");
    }

    press(kBindHit);
    ASSERT_EQ(options.Waiting(), platform::Action::Hit);
    EXPECT_EQ(options.BindingTexts[2]->text, "...");
    key(platform::Key::F11);
    EXPECT_EQ(options.Waiting(), platform::Action::Hit) << "refused: still waiting";
    EXPECT_EQ(options.KeysMessage->text, "F11 switches full screen: press another key");
    key(platform::Key::Escape);  // gives up, and stays on Options
    t.Frames(60);
    EXPECT_EQ(options.Waiting(), std::nullopt);
    EXPECT_EQ(open(), Open{MenuType::Options});
    EXPECT_EQ(input.Bindings()[platform::Action::Hit], platform::Key::Space);

    press(kBindHit);
    t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::LeftShift);  // with J, as typed
    t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::LeftShift);
    key(platform::Key::J);
    EXPECT_EQ(input.Bindings()[platform::Action::Hit], platform::Key::J);
    EXPECT_EQ(t.store.GetString("KeyHit"), "J");
    EXPECT_EQ(options.BindingTexts[2]->text, "J");
    press(kBindPause);
    key(platform::Key::J);  // hit's key: hit takes P
    EXPECT_EQ(input.Bindings()[platform::Action::Pause], platform::Key::J);
    EXPECT_EQ(input.Bindings()[platform::Action::Hit], platform::Key::P);
    EXPECT_EQ(options.KeysMessage->text, "Hit now takes P");
    EXPECT_EQ(t.store.GetString("KeyHit"), "P");

    // With the focus ring shown, the key typed for a row is its binding, not a press of the
    // focused button nor a move of the ring.
    key(platform::Key::Tab);
    const float music = options.MusicSlider->value();
    options.WaitForKey(platform::Action::Hit);
    key(platform::Key::Return);
    EXPECT_EQ(options.Waiting(), std::nullopt);
    EXPECT_EQ(input.Bindings()[platform::Action::Hit], platform::Key::Return);
    EXPECT_EQ(options.MusicSlider->value(), music);
    EXPECT_EQ(open(), Open{MenuType::Options});

    // Quick restart works on the pause panel and the results too: like pause it cannot take a
    // key the menus press with, and it swaps as any other.
    press(kBindRestart);
    ASSERT_EQ(options.Waiting(), platform::Action::QuickRestart);
    EXPECT_EQ(options.BindingTexts[4]->text, "...");
    key(platform::Key::Space);
    EXPECT_EQ(options.KeysMessage->text, "The menus move with Space: press another key");
    key(platform::Key::J);  // pause's key: pause takes R
    EXPECT_EQ(input.Bindings()[platform::Action::QuickRestart], platform::Key::J);
    EXPECT_EQ(input.Bindings()[platform::Action::Pause], platform::Key::R);
    EXPECT_EQ(options.KeysMessage->text, "Pause / back now takes R");
    EXPECT_EQ(t.store.GetString("KeyQuickRestart"), "J");
    EXPECT_EQ(options.BindingTexts[4]->text, "J");

    press(kResetKeys);
    EXPECT_EQ(input.Bindings(), platform::KeyBindings{});
    EXPECT_EQ(t.store.GetString("KeyPause"), "P");
    EXPECT_EQ(t.store.GetString("KeyQuickRestart"), "R");

    press(kBindPause);
    key(platform::Key::K);
    key(platform::Key::K);  // the way back, as Esc is
    untilOpenChanges();
    EXPECT_EQ(open(), (Open{MenuType::Options, MenuType::Home}));
    EXPECT_TRUE(t.log->Errors().empty());
}

// A key row started by Return on its focused button waits for the next key: the Return that
// started the wait is not the key bound.
TEST_F(MenusTest, TheKeyThatStartsAWaitIsNotTheKeyBound) {
    auto& options = menu<OptionsMenu>(MenuType::Options);
    press(kOptionsButton);
    t.Frames(60);
    ASSERT_EQ(open(), Open{MenuType::Options});
    auto key = [this](platform::Key k) {
        t.backend.PressAt(t.engine.FrameCount() + 1, k);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, k);
        t.Frames(2);
    };
    key(platform::Key::Tab);
    for (int i = 0; i < 30; ++i) {
        const platform::Button* focused = ui().FocusedButton();
        if (focused != nullptr && focused->operation() == "Bind(Hit)") break;
        key(platform::Key::Tab);
    }
    ASSERT_NE(ui().FocusedButton(), nullptr);
    ASSERT_EQ(ui().FocusedButton()->operation(), "Bind(Hit)");
    key(platform::Key::Return);
    EXPECT_EQ(options.Waiting(), platform::Action::Hit);
    EXPECT_EQ(t.engine.input().Bindings()[platform::Action::Hit], platform::Key::Space);
    key(platform::Key::J);
    EXPECT_EQ(options.Waiting(), std::nullopt);
    EXPECT_EQ(t.engine.input().Bindings()[platform::Action::Hit], platform::Key::J);
}

// The stored full screen and keys hold from the first frame.
TEST(OptionsAtStartUp, TheStoredFullScreenAndKeysApplyBeforeTheFirstFrame) {
    testing::TestEngine t;
    t.store.SetInt("Fullscreen", 1);
    t.store.SetString("KeyHit", "J");
    testing::LoadGameScene(t);
    EXPECT_TRUE(t.backend.Fullscreen());
    EXPECT_EQ(t.engine.input().Bindings()[platform::Action::Hit], platform::Key::J);
}

// The calibration screen from Options: a player who taps N ms after each click they hear is
// told N (within a frame), by key or by touch; keeping it stores the audio offset, discarding
// it leaves the one stored.
TEST_F(MenusTest, CalibrationFindsTheDelayOfTheTapsAndKeepsOrDiscardsIt) {
    auto& calibration = menu<CalibrationMenu>(MenuType::Calibration);
    constexpr Vector2 kPad{0, 100}, kKeep{-200, -380}, kDiscard{200, -380};
    constexpr double kFrame = 1.0 / 60;
    struct Row {
        int lateMs;
        bool touch;
        bool keep;
    };
    for (const Row row : {Row{0, false, true}, Row{45, false, true}, Row{130, true, true},
                          Row{-80, false, true}, Row{60, true, false}}) {
        SCOPED_TRACE(row.lateMs);
        SettingsKeys::WriteAudioOffset(t.store, 25);
        if (open().back() != MenuType::Options) {
            press(kOptionsButton);
            t.Frames(60);
        }
        ASSERT_EQ(open().back(), MenuType::Options);
        press(kCalibrate);
        for (int i = 0; i < 120 && !calibration.IsActive; ++i) t.Frames(1);
        ASSERT_TRUE(calibration.IsActive);
        ASSERT_NE(t.engine.FollowedSong(), nullptr) << "time follows the clicks";
        const double start = t.engine.songClock().Start();
        for (int click = 1; click <= calibration.taps; ++click) {
            const double due = start + click * static_cast<double>(calibration.clickInterval) +
                               row.lateMs / 1000.0;
            // The first frame at or after the tap's moment takes it.
            while (t.engine.Time() + kFrame < due - 1e-9) t.Frames(1);
            if (row.touch) {
                press(kPad);
            } else {
                t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Space);
                t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::Space);
                t.Frames(1);
            }
            // One tap a click: Space is not also a press of a focused button.
            if (click < calibration.taps) {
                ASSERT_EQ(calibration.Offsets().size(), static_cast<std::size_t>(click));
            }
        }
        ASSERT_TRUE(calibration.Found().has_value());
        EXPECT_GE(*calibration.Found(), row.lateMs);
        EXPECT_LE(*calibration.Found(), row.lateMs + 17);
        if (row.lateMs != 0) {
            EXPECT_EQ(calibration.Prompt->text,
                      row.lateMs > 0
                          ? "You hear the sound late: keep it to move the beats later"
                          : "You tap ahead of the sound: keep it to move the beats earlier");
        }
        EXPECT_EQ(t.engine.FollowedSong(), nullptr) << "the clicks stop";
        press(row.keep ? kKeep : kDiscard);
        EXPECT_EQ(SettingsKeys::ReadAudioOffset(t.store), row.keep ? *calibration.Found() : 25);
        for (int i = 0; i < 180 && open().back() != MenuType::Options; ++i) t.Frames(1);
        t.Frames(60);
        EXPECT_EQ(open(), Open{MenuType::Options});
    }
    EXPECT_TRUE(t.log->Errors().empty());
}

// Calibration counts a tap only while time follows its clicks, and what it finds stays inside
// the offsets the game takes, however far from the clicks the taps come.
TEST_F(MenusTest, CalibrationTakesTapsOnlyOnItsClicksAndClampsWhatItFinds) {
    auto& calibration = menu<CalibrationMenu>(MenuType::Calibration);
    calibration.clickInterval = 3;  // room for taps more than a second late
    press(kOptionsButton);
    t.Frames(60);
    press(kCalibrate);
    for (int i = 0; i < 120 && !calibration.IsActive; ++i) t.Frames(1);
    ASSERT_TRUE(calibration.IsActive);
    const double start = t.engine.songClock().Start();
    auto tapAt = [&](double due) {
        while (t.engine.Time() + 1.0 / 60 < due - 1e-9) t.Frames(1);
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Space);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::Space);
        t.Frames(2);
    };
    tapAt(start + 3 + 1.3);
    ASSERT_EQ(calibration.Offsets().size(), 1u);
    // Time that no longer follows the clicks (the device lost): the tap is not timed by them.
    const platform::AudioSource* clicks = t.engine.FollowedSong();
    ASSERT_NE(clicks, nullptr);
    t.engine.StopFollowingSong();
    tapAt(t.engine.Time() + 0.5);
    EXPECT_EQ(calibration.Offsets().size(), 1u);
    t.engine.FollowSong(*clicks, 0);
    for (int click = 2; click <= calibration.taps; ++click)
        tapAt(t.engine.songClock().Start() + click * 3.0 + 1.3);
    ASSERT_TRUE(calibration.Found().has_value());
    EXPECT_EQ(*calibration.Found(), SettingsKeys::MaxAudioOffset);
}

TEST_F(MenusTest, EscapeWorksTheBackButtonOfTheMenuOnTop) {
    auto escape = [this] {
        t.backend.PressAt(t.engine.FrameCount() + 1, platform::Key::Escape);
        t.backend.ReleaseAt(t.engine.FrameCount() + 2, platform::Key::Escape);
        t.Frames(2);
    };
    escape();  // home has no way back
    EXPECT_EQ(open(), Open{MenuType::Home});

    press(kHelp);
    escape();
    untilOpenChanges();
    EXPECT_EQ(open(), Open{MenuType::Home});

    press(kCredits);
    escape();  // still flying in: the back button's own guard holds
    t.Frames(60);
    EXPECT_EQ(open(), Open{MenuType::Credit});
    escape();
    untilOpenChanges();
    EXPECT_EQ(open(), (Open{MenuType::Credit, MenuType::Home}));

    t.Frames(60);  // the transition uncovers home
    press(kPlay);  // past the slides, to the mode menu, whose way back is backHome
    // Esc while it flies in, its back button not yet pressable, does nothing (it used to go
    // home behind the fly-in, whose end then closed home: a blank screen).
    escape();
    t.Frames(60);
    ASSERT_EQ(open().back(), MenuType::Mode);
    EXPECT_TRUE(ui().GetMenu(MenuType::Mode)->gameObject().activeInHierarchy());
    escape();
    untilOpenChanges();
    EXPECT_EQ(open().back(), MenuType::Home);
}

// Arrows and Tab show a focus ring and move it between the buttons of the menu on top;
// Return and Space press the focused one; a pointer press hides the ring.
TEST_F(MenusTest, KeysMoveAVisibleFocusAndReturnPressesIt) {
    auto key = [this](platform::Key k, bool shift = false) {
        const std::uint64_t next = t.engine.FrameCount() + 1;
        if (shift) t.backend.PressAt(next, platform::Key::LeftShift);
        t.backend.PressAt(next, k);
        t.backend.ReleaseAt(next + 1, k);
        if (shift) t.backend.ReleaseAt(next + 1, platform::Key::LeftShift);
        t.Frames(2);
    };
    auto focused = [this]() -> std::string {
        const platform::Button* b = ui().FocusedButton();
        return b != nullptr ? b->operation() : "";
    };
    // The ring as drawn: eight bars (light outside, dark inside) on the canvas of the menu on
    // top, round the button.
    auto ring = [this] {
        platform::DrawList list;
        list.Build(t.engine.scene());
        float left = 1e9f, right = -1e9f, top = -1e9f, bottom = 1e9f;
        int bars = 0;
        for (const platform::DrawList::Item& item : list.Items()) {
            if (item.element->gameObject().Name() != "Ring") continue;
            EXPECT_EQ(item.canvas, ui().OpenMenus().back()->GetCanvas());
            ++bars;
            left = std::min(left, item.centre.x - item.size.x / 2);
            right = std::max(right, item.centre.x + item.size.x / 2);
            top = std::max(top, item.centre.y + item.size.y / 2);
            bottom = std::min(bottom, item.centre.y - item.size.y / 2);
        }
        return std::make_pair(bars, Vector2{(left + right) / 2, (top + bottom) / 2});
    };

    EXPECT_EQ(focused(), "") << "no ring before a key is used";
    EXPECT_EQ(ring().first, 0);
    key(platform::Key::Down);  // shows the focus on the first button
    EXPECT_EQ(focused(), "PlayButton");
    EXPECT_EQ(ring(), std::make_pair(8, kPlay));
    key(platform::Key::Down);
    key(platform::Key::Down);
    EXPECT_EQ(focused(), "CreditButton");
    EXPECT_EQ(ring(), std::make_pair(8, kCredits));
    key(platform::Key::Up);
    EXPECT_EQ(focused(), "HelpButton");
    key(platform::Key::Tab);
    EXPECT_EQ(focused(), "CreditButton");
    key(platform::Key::Tab, true);
    key(platform::Key::Tab, true);
    EXPECT_EQ(focused(), "PlayButton");
    key(platform::Key::Tab, true);  // Tab goes round
    EXPECT_EQ(focused(), "OptionsButton");
    key(platform::Key::Tab);
    key(platform::Key::Down);

    key(platform::Key::Return);  // Help, whose way back is the first of its buttons shown
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Help}));
    t.Frames(30);
    EXPECT_EQ(focused(), "CloseThisMenu");
    key(platform::Key::Right);
    EXPECT_EQ(focused(), "MoveSlide(true)");
    key(platform::Key::Space);
    EXPECT_EQ(activeSlides(), std::vector<int>{1});

    press({0, 900});  // a pointer press, on nothing: the ring goes
    EXPECT_EQ(focused(), "");
    EXPECT_EQ(ring().first, 0);
    key(platform::Key::Return);  // shows it again rather than pressing blind
    EXPECT_EQ(activeSlides(), std::vector<int>{1});
    EXPECT_NE(focused(), "");
    EXPECT_TRUE(t.log->Errors().empty());
}

// A mouse over a button lights it, holding it down darkens it, and it acts when let go there.
TEST_F(MenusTest, AButtonShowsHoverAndPressAndActsOnRelease) {
    using K = platform::InputEvent::Kind;
    auto pointer = [this](K kind, Vector2 at) {
        t.backend.PointerAt(t.engine.FrameCount() + 1, kind, at);
        t.Frames(1);
    };
    // The shade as drawn over a button of the menu on top: where, and light or dark.
    auto shade = [this]() -> std::string {
        platform::DrawList list;
        list.Build(t.engine.scene());
        for (const platform::DrawList::Item& item : list.Items())
            if (item.element->gameObject().Name() == "Shade") {
                EXPECT_EQ(item.canvas, ui().OpenMenus().back()->GetCanvas());
                const bool light = item.image().color.r > 0.5f;
                return std::string(light ? "light" : "dark") + " at " +
                       std::to_string(static_cast<int>(item.centre.y));
            }
        return "none";
    };
    EXPECT_EQ(shade(), "none");
    pointer(K::PointerMove, kCredits);
    EXPECT_EQ(shade(), "light at -160");
    pointer(K::PointerDown, kCredits);
    EXPECT_EQ(shade(), "dark at -160");
    EXPECT_EQ(open(), Open{MenuType::Home}) << "nothing acts while held";
    pointer(K::PointerMove, kScore);  // off it: letting go here does nothing
    EXPECT_EQ(shade(), "none");
    pointer(K::PointerUp, kScore);
    EXPECT_EQ(open(), Open{MenuType::Home});
    EXPECT_EQ(shade(), "light at -340");
    pointer(K::PointerDown, kCredits);
    pointer(K::PointerUp, kCredits);
    EXPECT_EQ(open(), (Open{MenuType::Home, MenuType::Credit}));
    pointer(K::PointerLeave, {});
    EXPECT_EQ(shade(), "none");
}

TEST_F(MenusTest, ScoreShowsTheThreeBestTotals) {
    auto& score = menu<ScoreMenu>(MenuType::Score);
    auto labels = [&score] {
        return std::vector<std::string>{score.ScoreType[0]->text, score.ScoreType[1]->text,
                                        score.ScoreType[2]->text};
    };
    press(kScore);
    EXPECT_EQ(labels(), (std::vector<std::string>{"0", "0", "0"}));

    t.store.SetInt("Standard", 120);
    t.store.SetInt("GodMode", 45);
    t.store.SetInt("Infini", 7);
    t.store.SetInt("BlackWhith", 999);
    ui().DisplayMenu(MenuType::Score);
    EXPECT_EQ(labels(), (std::vector<std::string>{"120", "45", "7"}));
}

TEST_F(MenusTest, ScoreSlidesInSidewaysAndReturnsHomeWithItsOwnToken) {
    auto& score = menu<ScoreMenu>(MenuType::Score);
    auto& home = menu<HomeMenu>(MenuType::Home);
    const auto token = score.thisMenu;
    const float width = score.getRect.x;
    ASSERT_GT(width, 0.f);
    int left = 0, right = 0;

    for (int round = 0; round < 6; ++round) {
        ui().DisplayMenu(MenuType::Score);
        ASSERT_EQ(open().back(), MenuType::Score);
        for (std::size_t i = 0; i < score.AllButton.size(); ++i) {
            Vector3 at = score.AllButton[i]->localPosition;
            Vector3 rest = score.getPos[i];
            EXPECT_EQ(at.y, rest.y);
            EXPECT_EQ(std::abs(at.x - rest.x), width) << "element " << i;
            (at.x < rest.x ? left : right)++;
        }
        t.Frames(1);
        press(kScoreBack);  // during the slide: ignored
        t.Frames(40);
        EXPECT_EQ(open(), Open{MenuType::Score});

        const std::size_t sounds = soundsPlaying();
        press(kScoreBack);
        press(kScoreBack);
        EXPECT_EQ(soundsPlaying(), sounds + 1) << "round " << round << ": one way home";
        untilOpenChanges();
        EXPECT_EQ(open(), (Open{MenuType::Score, MenuType::Home}));
        EXPECT_FALSE(score.gameObject().activeSelf());
        EXPECT_TRUE(home.IsActive);
        EXPECT_EQ(score.thisMenu, token);
        EXPECT_TRUE(score.thisMenu->ThisAction) << "handing it back did not empty it";
        t.Frames(60);
        EXPECT_EQ(open(), (Open{MenuType::Score, MenuType::Home}));
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

}  // namespace
}  // namespace lanefall
