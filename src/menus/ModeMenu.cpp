/*
 * Offers the game modes as buttons and shows or hides the song panels through OpenDetailMenu. An
 * opening settles the locks and flies the buttons in, and Home closes when they land. A locked
 * mode goes by way of a rewarded ad, whose answer may come after the menu has closed; closings_
 * tells such late answers apart. Practice choices are held here and copied into each panel's
 * token, while launchGame sends the menu's own token.
 */
#include "menus/ModeMenu.hpp"

#include <string>
#include <tuple>

#include "ads/AdsManager.hpp"
#include "core/Manager.hpp"
#include "menus/ContainerDetail.hpp"
#include "platform/Backend.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/scene/Transform.hpp"
#include "ui/MenuToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {
bool earlier(const ModeMenu::infoDate& a, const ModeMenu::infoDate& b) {
    // The year decides first, then the month, then the day, so 30 April comes before 1 May
    // although its day is larger. Equal dates are not earlier.
    return std::tie(a.Year, a.Month, a.Day) < std::tie(b.Year, b.Month, b.Day);
}
}  // namespace

ModeMenu::ModeMenu() {
    RegisterOperation("Standard", [this] { Standard(); });
    RegisterOperation("GodMode", [this] { GodMode(); });
    RegisterOperation("WhiteBlack", [this] { WhiteBlack(); });
    RegisterOperation("OpenDetailMenu", [this] { OpenDetailMenu(); });
    RegisterOperation("backHome", [this] { backHome(); });
    RegisterOperation("NextPracticeSpeed", [this] { NextPracticeSpeed(); });
    RegisterOperation("SwitchPracticeMiss", [this] { SwitchPracticeMiss(); });
    RegisterOperation("SwitchNoFail", [this] { SwitchNoFail(); });
}

void ModeMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    config.Read("timePlacement", timePlacement);
    config.Read("ValideImg", ValideImg);
    config.Read("BackImg", BackImg);
    ContainerImg = &config.RequiredElement<platform::Image>("ContainerImg", "image");
    AllButton = config.Transforms("AllButton");
    if (AllButton.empty()) config.Fail("AllButton needs at least one element");
    LockMode = config.Nodes("LockMode");
    // GodMode and WhiteBlack each look up their own lock.
    if (LockMode.size() < 2) config.Fail("LockMode needs the GodMode and WhiteBlack locks");
    AllContainer = config.Elements<ContainerDetail>("AllContainer", "ContainerDetail");
    std::string path;
    if (config.Read("PracticeStrip", path)) PracticeStrip = &config.Node(path);
    if (config.Has("PracticeSpeedText"))
        PracticeSpeedText = &config.RequiredElement<platform::Text>("PracticeSpeedText", "text");
    if (config.Read("PracticeMiss", path)) PracticeMiss = &config.Node(path);
    if (config.Has("Title")) {
        Title = &config.RequiredElement<platform::Text>("Title", "text");
        // The authored title is kept because OpenDetailMenu overwrites it and needs it back when
        // the lists close.
        modesTitle_ = Title->text;
    }
    config.Read("ListsTitle", ListsTitle);
    if (config.Has("PracticeMissText"))
        PracticeMissText = &config.RequiredElement<platform::Text>("PracticeMissText", "text");
    if (config.Read("NoFailButton", path)) NoFailButton = &config.Node(path);
    if (config.Has("NoFailText"))
        NoFailText = &config.RequiredElement<platform::Text>("NoFailText", "text");
    if (config.Read("PracticeSpeed", path)) PracticeSpeed = &config.Node(path);
}

void ModeMenu::InitializeUi() {
    getPos.assign(AllButton.size(), {});
    setToken = std::make_shared<PlayModeToken>();
    currDate = {};
    saveDates.clear();
    // One date for each lock, in the same order, so one index serves both lists in checkDate and
    // unlockMode.
    for (std::size_t i = 0; i < LockMode.size(); ++i)
        saveDates.push_back(
            SettingsKeys::ReadUnlockDate(engine().settings(), static_cast<std::int32_t>(i)));
    getRect = {AllButton[0]->sizeDelta.x, AllButton[0]->sizeDelta.y};
    // The rest positions are taken before an opening scatters the buttons; the fly-in aims at them
    // and CloseThis goes back to them.
    for (std::size_t i = 0; i < AllButton.size(); ++i) getPos[i] = AllButton[i]->localPosition;
    setButton(false, AllButton);
    // Has to come before showPractice, which writes into the token that InitContainer creates in
    // each panel.
    for (ContainerDetail* panel : AllContainer) panel->InitContainer();
    showPractice();
    if (PracticeStrip != nullptr) PracticeStrip->SetActive(false);
    if (preview_ == nullptr) preview_ = std::make_unique<SongPreview>(gameObject());
}

const AllAudio* ModeMenu::pointedSong() const {
    UiManager& ui = *Manager::UI();
    const platform::Button* on = ui.FocusedButton();
    // The pointer counts only when no button has focus. A focused button that is not a song row
    // therefore gives null, even with the pointer over a song.
    if (on == nullptr) on = engine().pointerButtons().Hovered();
    for (const ContainerDetail* panel : AllContainer)
        if (const AllAudio* song = panel->SongOn(on)) return song;
    return nullptr;
}

void ModeMenu::OnUpdate() {
    if (preview_ == nullptr) return;
    UiManager& ui = *Manager::UI();
    // Only over the lists at rest, with this menu on top and taking presses: never while it
    // flies in, slides its panels or hands over to another screen.
    bool allowed =
        checkContainer && IsActive && !ui.OpenMenus().empty() && ui.OpenMenus().back() == this;
    // A panel is at rest within half a unit of NewPos, which avoids comparing floats exactly. One
    // panel still on its way is enough to forbid the preview.
    for (const ContainerDetail* panel : AllContainer)
        allowed = allowed && platform::Vector3::Distance(panel->transform().localPosition,
                                                         panel->NewPos) < 0.5f;
    // Called when not allowed too, with no song, so the preview is told that its time is over.
    preview_->Step(engine().DeltaTime(), allowed ? pointedSong() : nullptr, allowed);
}

void ModeMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    checkDate();
    ui.randPos(AllButton, getRect);
    ui.MenuColors(AllButton, timePlacement);
    flyIn_ = ui.UisPosition(AllButton, getPos, timePlacement, [this] { enableButton(); });
}

void ModeMenu::enableButton() {
    Manager::UI()->CloseMenu(MenuType::Home);
    setButton(true, AllButton);
}

// A lock is lifted while today is before its stored date; on that date itself it stays.
void ModeMenu::checkDate() {
    const auto today = engine().calendar().Today();
    currDate = {static_cast<std::int32_t>(static_cast<int>(today.year())),
                static_cast<std::int32_t>(static_cast<unsigned>(today.month())),
                static_cast<std::int32_t>(static_cast<unsigned>(today.day()))};
    // Only lifts locks: one shown stays shown until the next run.
    for (std::size_t j = 0; j < LockMode.size(); ++j)
        if (earlier(currDate, saveDates[j])) LockMode[j]->SetActive(false);
}

void ModeMenu::Standard() {
    if (!IsActive) return;
    IsActive = false;
    launchGame(GameType::Standard);
}

void ModeMenu::GodMode() {
    lockButton(0, GameType::GodMode);
}

void ModeMenu::WhiteBlack() {
    lockButton(1, GameType::Infini);
}

// Whether the lock object is active decides whether the mode is locked. Presses stop on both
// paths: the ad path gives them back through waitActive or failUnLock, the game path does not.
void ModeMenu::lockButton(std::int32_t lock, GameType mode) {
    if (!IsActive) return;
    IsActive = false;
    if (LockMode[static_cast<std::size_t>(lock)]->activeSelf())
        RewardUnlock(lock);
    else
        launchGame(mode);
}

void ModeMenu::launchGame(GameType thisType) {
    setToken->ThisMode = thisType;
    IsActive = false;
    Manager::UI()->DisplayMenu(MenuType::Play, setToken);
}

void ModeMenu::RewardUnlock(std::int32_t thisMode) {
    IsActive = false;
    saveIDLock = thisMode;
    // Notes which opening asked for the ad. If closings_ is 2 now and the menu closes before the
    // answer, it is 3 by then, and the answer no longer switches presses on.
    adOpening_ = closings_;
    AdsManager* ads = Manager::ADS();
    if (ads == nullptr) {
        failUnLock();
        return;
    }
    ads->ShowRewardedAd([this] { unlockMode(); }, [this] { failUnLock(); });
}

void ModeMenu::unlockMode() {
    platform::SettingsStore& store = engine().settings();
    SettingsKeys::WriteAdCount(store);
    const auto lock = static_cast<std::size_t>(saveIDLock);
    // The new date goes into saveDates as well, so a later checkDate in this run agrees with the
    // store. The unlock is kept even if the menu has closed meanwhile; only the return of presses
    // depends on the opening.
    saveDates[lock] = SettingsKeys::WriteUnlockDate(store, saveIDLock, engine().calendar().Today());
    LockMode[lock]->SetActive(false);
    waitActive(this, alive_, adOpening_);
}

platform::Task<> ModeMenu::waitActive(ModeMenu* self, std::weak_ptr<const char> life,
                                      std::uint32_t opening) {
    co_await platform::Delay(self->engine().scheduler(), 50);
    // The menu may be gone after the delay, so life has to be tested first: the second test
    // already reads self.
    if (life.expired() || self->closings_ != opening) co_return;
    self->IsActive = true;
}

void ModeMenu::failUnLock() {
    // After a close, the next opening's fly-in decides when presses count again.
    if (closings_ != adOpening_) return;
    IsActive = true;
}

void ModeMenu::OpenDetailMenu(bool instant) {
    Manager::UI()->LaunchSelectAudio();
    const bool wasShown = checkContainer;
    checkContainer = !checkContainer;
    ContainerImg->sprite = wasShown ? ValideImg : BackImg;
    for (ContainerDetail* panel : AllContainer) panel->UseContainer(checkContainer, instant);
    if (Title != nullptr) Title->text = checkContainer ? ListsTitle : modesTitle_;
    // Practice slows the song too: offered only where the sound can follow. No fail needs
    // no slower song.
    const bool slows = engine().backend().Audio().StretchesTempo();
    if (PracticeStrip != nullptr)
        PracticeStrip->SetActive(checkContainer && (slows || NoFailButton != nullptr));
    if (PracticeSpeed != nullptr) PracticeSpeed->SetActive(slows);
    // A speed chosen earlier cannot stand where the sound cannot follow, so it is dropped and the
    // panels' tokens are written again.
    if (!slows && practiceSpeed != 0) {
        practiceSpeed = 0;
        showPractice();
    }
}

void ModeMenu::NextPracticeSpeed() {
    if (!IsActive) return;
    Manager::UI()->LaunchSelectAudio();
    // Off goes to 50, then up in steps of 5 to 100, then back to off, so twelve presses come full
    // circle.
    practiceSpeed = practiceSpeed == 0 ? 50 : practiceSpeed >= 100 ? 0 : practiceSpeed + 5;
    showPractice();
}

void ModeMenu::SwitchPracticeMiss() {
    if (!IsActive) return;
    Manager::UI()->LaunchSelectAudio();
    practiceGoesOn = !practiceGoesOn;
    showPractice();
}

void ModeMenu::SwitchNoFail() {
    if (!IsActive) return;
    Manager::UI()->LaunchSelectAudio();
    noFail = !noFail;
    showPractice();
}

// Brings the panels' tokens and the labels into line with the three choices, so a change to one of
// them has to end here. A game started from a list takes its settings from the panel's token, not
// from these fields.
void ModeMenu::showPractice() {
    for (ContainerDetail* panel : AllContainer) {
        panel->setToken->Practice = practiceSpeed;
        panel->setToken->PracticeGoesOn = practiceGoesOn;
        panel->setToken->NoFail = noFail;
    }
    if (NoFailText != nullptr) NoFailText->text = noFail ? "No fail: on" : "No fail: off";
    if (PracticeSpeedText != nullptr)
        PracticeSpeedText->text = practiceSpeed == 0
                                      ? "Practice: off"
                                      : "Practice " + std::to_string(practiceSpeed) + " %";
    if (PracticeMiss != nullptr) PracticeMiss->SetActive(practiceSpeed != 0);
    if (PracticeMissText != nullptr)
        PracticeMissText->text = practiceGoesOn ? "Miss: play on" : "Miss: ends it";
}

void ModeMenu::CloseThis() {
    UiParent::CloseThis();
    if (preview_ != nullptr) preview_->Stop();
    // Makes answers still due to an ad from this opening too late to switch presses on.
    ++closings_;
    UiManager& ui = *Manager::UI();
    // A close in the middle of the fly-in must not switch the buttons on afterwards.
    if (flyIn_) ui.StopRoutine(flyIn_);
    ContainerImg->sprite = ValideImg;
    IsActive = false;
    // OpenDetailMenu flips the state, so calling it with the lists hidden would show them.
    if (checkContainer) OpenDetailMenu(true);
    // A stopped fly-in leaves the buttons partway, so they are put back at rest here.
    for (std::size_t i = 0; i < AllButton.size(); ++i) AllButton[i]->localPosition = getPos[i];
    setButton(false, AllButton);
}

void ModeMenu::backHome() {
    IsActive = false;
    // Home's background lets the swarm show through: this screen closes once Home covers it,
    // as every other menu going home does, rather than staying listed and drawn beneath.
    auto token = std::make_shared<MenuToken>();
    // HomeMenu::OpenThis runs this action after switching its own buttons on.
    token->ThisAction = [] { Manager::UI()->CloseMenu(MenuType::Mode); };
    Manager::UI()->LaunchTransition(MenuType::Home, token);
}

}  // namespace lanefall
