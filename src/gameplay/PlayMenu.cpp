/*
 * Runs the play screen from opening to restart or quit, steering the lanes, marker, spawner,
 * scoring and pause parts. OpenThis resets the game and starts the columns; once they cover the
 * screen, gameLaunch reads the token, picks songs and level, and lets the marker move. nextLvl
 * sends the lanes to their slots, and their ready callback starts waitRdy, which leads to
 * nextMusic. OnUpdate then steps the parts every frame. gameOver and checkGameOver tell play, a
 * loss being shown and an abandoned game apart, while gameRun lets song callbacks of an earlier
 * game recognise that they are stale.
 */
#include "gameplay/PlayMenu.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/EventManager.hpp"
#include "core/GameEvent.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "midi/DelayFile.hpp"
#include "platform/Backend.hpp"
#include "platform/Engine.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/store/SettingsStore.hpp"
#include "ui/MenuToken.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

// Gives every clip a gain that brings its root mean square level down to that of the quietest one,
// so no gain exceeds 1 and none can push samples into clipping. Levels of 1000 and 2000 give gains
// of 1 and 0.5. Silent or empty clips are left out of the search for the quietest, which would
// otherwise be zero, and keep a gain of 1. The result has one entry per clip, in the same order.
std::vector<float> PlayMenu::MatchedGains(const std::vector<platform::ClipRef>& clips) {
    std::vector<double> rms;
    for (const platform::ClipRef& clip : clips) {
        double sum = 0;
        const std::vector<std::int16_t>& samples = clip->samples();
        for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
        rms.push_back(samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size())));
    }
    double quietest = 0;
    for (double r : rms)
        if (r > 0 && (quietest == 0 || r < quietest)) quietest = r;
    std::vector<float> gains;
    for (double r : rms) gains.push_back(r > 0 ? static_cast<float>(quietest / r) : 1.0f);
    return gains;
}

PlayMenu::PlayMenu() {
    // Each operation is stored twice under one name: in bindable, where ConfigureMenu finds the
    // actions for keys, and with the base class. The copy into bindable has to come first, since
    // the second line moves both name and function away.
    auto add = [this](std::string name, std::function<void()> op) {
        bindable[name] = op;
        RegisterOperation(std::move(name), std::move(op));
    };
    // The argument is part of the name, so a key binding must spell it out in full, for example
    // MoveTarget(true) or TapLane(3).
    for (bool right : {false, true}) {
        std::string arg = right ? "(true)" : "(false)";
        add("MoveTarget" + arg, [this, right] { MoveTarget(right); });
        add("MoveTargetDouble" + arg, [this, right] { MoveTargetDouble(right); });
    }
    for (int slot = 0; slot < 5; ++slot) {
        add("MoveTargetPoint(" + std::to_string(slot) + ")",
            [this, slot] { MoveTargetPoint(slot); });
        add("TapLane(" + std::to_string(slot) + ")", [this, slot] { TapLane(slot); });
    }
    add("UseButton", [this] { UseButton(); });
    add("replayMusic", [this] { replayMusic(); });
    add("PauseGame", [this] { PauseGame(); });
    add("ResumeGame", [this] { ResumeGame(); });
    add("RestartGame", [this] { RestartGame(); });
    add("QuitGame", [this] { QuitGame(); });
    add("QuickRestart", [this] { QuickRestart(); });
    add("stopPlay", [this] { stopPlay(); });
}

void PlayMenu::ConfigureMenu(const platform::ComponentConfig& config) {
    platform::Engine& eng = config.engine();
    marker_.Configure(config);
    config.Read("timePlacement", timePlacement);
    config.Read("PourcWaitLine", PourcWaitLine);
    lanes_.Configure(config);
    std::vector<std::string> clips;
    config.Read("RandomClip", clips);
    RandomClip.clear();
    for (const std::string& ref : clips) {
        try {
            RandomClip.push_back(eng.clips().Load(ref));
        } catch (const std::exception& e) {
            config.Fail(e.what());
        }
    }
    // Computed after the whole list is loaded, because the gain of one clip depends on all the
    // others and is matched to its clip by index.
    RandomClipGain = MatchedGains(RandomClip);
    std::string ref;
    if (config.Read("GameOverReplay", ref)) GameOverReplay = &config.Node(ref);
    hudNode = config.Read("Hud", ref) ? &config.Node(ref) : nullptr;
    loopNode = config.Read("Loop", ref) ? &config.Node(ref) : nullptr;
    pause_.Configure(config);
    spawner_.Configure(config);
    if (!config.Read("prefabParticle", prefabParticleRef)) config.Fail("needs prefabParticle");
    try {
        prefabParticle = &eng.assets().Load(prefabParticleRef);
    } catch (const std::exception& e) {
        config.Fail(e.what());
    }
    config.Read("timeTargetSize", timeTargetSize);
    config.Read("SizePourcentage", SizePourcentage);
    config.Read("SizePourcentageButton", SizePourcentageButton);
    config.Read("setStartLvl", setStartLvl);
    if (config.Has("PracticeLabel"))
        PracticeLabel = &config.RequiredElement<platform::Text>("PracticeLabel", "text");
    allKeyCode.clear();
    if (config.Has("allKeyCode")) {
        const platform::Json& keys = config.Values().at("allKeyCode");
        if (!keys.is_array()) config.Fail("allKeyCode must be an array");
        for (const platform::Json& entry : keys) {
            std::string keyName = entry.value("thisKey", "");
            std::string op = entry.value("MoveDirection", "");
            // Both lookups are dereferenced a few lines on, so the code relies on Fail not
            // returning.
            std::optional<platform::Key> key = platform::KeyNamed(keyName);
            if (!key) config.Fail("allKeyCode: unknown key '" + keyName + "'");
            auto action = bindable.find(op);
            if (action == bindable.end()) config.Fail("allKeyCode: unknown operation '" + op + "'");
            allKeyCode.push_back({*key, action->second});
        }
    }
}

void PlayMenu::InitializeUi() {
    UiManager& ui = *Manager::UI();
    garbageParticle.clear();
    otherGarbagePart.clear();
    catNameMusic.clear();
    getCatName.clear();
    getMusic.clear();
    // The routine's handle is kept so that abandonGame can stop a level start that is still
    // waiting.
    lanes_.Initialize([this] { pendingRdy = StartRoutine(waitRdy()); });
    spawner_.Initialize(ui.AllColor.size());
    marker_.Initialize({[this] { return gameOver; }, [this] { return pause_.view().paused; },
                        [this](double when, std::uint64_t frame) { hitAt(when, frame); }});
    scoring_.Initialize();
    // Room for 512 names is taken once here; clear() on a vector keeps its capacity, so later
    // games refill the lists without growing them.
    for (auto* names : {&catNameMusic, &getCatName, &getMusic}) names->reserve(512);
    currCustoMusic = {};
    thisAudio = {};
    waitSec = platform::Seconds{1.5f};
    // PourcWaitLine is a percentage of the placement time: 25 of a 2 second placement gives half a
    // second.
    waitStart = platform::Seconds{timePlacement * (PourcWaitLine / 100)};
    overTok = std::make_shared<GameOverToken>();
    thisAudio.ThisType = AudioType::MBG;
    thisAudio.MidiActSpawn = [this] { spawner_.newSpawn(); };
    thisAudio.LoopAudio = false;
    thisAudio.AudioAct = AudioAction::Renew;
    gameMode = GameType::Standard;
    cam = ui.GetCam;
    buttonReplay(false);  // the panel's buttons wait until it has grown
    hud = hudNode != nullptr ? hudNode->GetComponent<PlayHud>() : nullptr;
    if (hudNode != nullptr && hud == nullptr)
        engine().log().Error("The play screen's Hud has no PlayHud");
    sectionLoop = loopNode != nullptr ? loopNode->GetComponent<PracticeLoop>() : nullptr;
    if (loopNode != nullptr && sectionLoop == nullptr)
        engine().log().Error("The play screen's Loop has no PracticeLoop");
    spawner_.FollowLoop(sectionLoop);
    if (EventManager* bus = Manager::Event())
        bus->Register<GameTypeEvent>(this, &PlayMenu::onGameType);
}

// Quit is the one cause that may be replaced here, and only if an obstacle was missed. A cause
// already named, such as SongCleared, survives the event.
void PlayMenu::onGameType(GameTypeEvent&) {
    gameOver = true;
    const GameManger* game = Manager::Game();
    if (pause_.view().endCause == GameEnd::Quit && game != nullptr &&
        game->obsMover.lastMissed != nullptr)
        pause_.Blame(GameEnd::MissedBeat);
}

void PlayMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    setButton(false, lanes_.view().BckGround);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    if (AudioManager* aud = Manager::Aud()) aud->CloseAudio(AudioType::Menu, 1, true);
    getCatName.clear();
    getMusic.clear();
    GetLastTok = std::move(GetTok);
    nbrReplay = 0;
    // From here on the end-of-song callbacks made by chooseSongs for an earlier game find a
    // different number and do nothing.
    ++gameRun;
    pause_.End();
    // A restart asks for its level through restartLvl. Since -1 is a level of its own, -2 means
    // that nothing was asked for and setStartLvl applies. The request is used up at once, so the
    // next ordinary opening does not inherit it.
    currLvl = restartLvl >= -1 ? restartLvl : setStartLvl;
    restartLvl = -2;
    scoring_.NewGame();
    pause_.NewGame();
    // A miss left over from the last game would make onGameType blame this one on a missed beat.
    if (GameManger* game = Manager::Game()) game->obsMover.lastMissed = nullptr;
    songSource = nullptr;
    if (hud != nullptr) hud->Reset();
    const std::vector<platform::Transform*>& targets = lanes_.view().TargetPos;
    // Integer division picks the centre of an odd number of slots: five targets give slot 2.
    const int middle = static_cast<int>(targets.size()) / 2;
    // The marker is drawn on the middle slot, so that is where it stands.
    marker_.Open(middle);
    spawner_.OpenGame();
    showField(false);
    lanes_.Open(timePlacement, [this] { gameLaunch(); });
    ui.UiPosition(marker_.view().Target, targets[static_cast<std::size_t>(middle)]->localPosition,
                  timePlacement);
}

void PlayMenu::showField(bool shown) {
    for (platform::Transform* part : {marker_.view().Target, lanes_.view().parentObs})
        if (part != nullptr) part->gameObject().SetActive(shown);
    if (hudNode != nullptr) hudNode->SetActive(shown);
    // The targets grow from nothing once the columns cover the screen (stepLanes, as the game
    // runs), only those of the level's lanes.
    if (!shown) lanes_.HideTargets();
}

// The marker is launched last, once the token has been read and the level chosen. Its canMove flag
// also gates pausing, the lane steps and the section loop in OnUpdate, so none of these run on a
// half prepared game.
void PlayMenu::gameLaunch() {
    showField(true);
    setButton(true, lanes_.view().BckGround);
    launchGame(GetLastTok);
    marker_.Launch();
}

void PlayMenu::launchGame(const std::shared_ptr<MenuTokenAbstract>& GetTok) {
    auto token = std::dynamic_pointer_cast<PlayModeToken>(GetTok);
    if (!token) {
        // Every opener hands a play token; without one there is no game to set up.
        engine().log().Error("The play screen needs a PlayModeToken");
        token = std::make_shared<PlayModeToken>();
    }
    gameMode = token->ThisMode;
    // nextLvl reads the level of a custom song from this token, so it must be in place before
    // startGame at the end.
    overTok->playToke = token;
    customMusic = token->CustomMusique;
    saveCustomClip = token->ThisClip;
    thisAudio.CustomPath = token->CustomPath;
    if (!token->CategorieName.empty()) currCustoMusic.CategorieName = token->CategorieName.front();
    if (!token->MusicName.empty()) currCustoMusic.MusicName = token->MusicName.front();
    // A practice game records nothing.
    overTok->searchData = !token->CustomPath && token->Practice == 0;
    scoring_.SetPractice(token->Practice, token->PracticeGoesOn, token->NoFail);
    // Zero means no practice game; any other value is a speed in percent. A value of 75 gives a
    // tempo of 0.75, and the engine's time scale gets the same number.
    const std::int32_t practice = scoring_.view().practice;
    // No fail keeps no record either: a song played through its misses is no best.
    if (token->NoFail) overTok->searchData = false;
    // Everything of a practice game, the song included, runs at its speed: beats, obstacles
    // and the marker keep their timing against the slowed song.
    thisAudio.Tempo = practice != 0 ? static_cast<float>(practice) / 100.0f : 1.0f;
    engine().SetTimeScale(thisAudio.Tempo);
    showPractice();
    if (sectionLoop != nullptr) sectionLoop->Reset(practice != 0);
    if (GameManger* game = Manager::Game())
        game->forgiveMiss = [this](ObsData& missed) { return forgiveMiss(&missed); };
    currWave = 0;
    spawner_.DropPending();
    gameOver = false;
    checkGameOver = false;
    // The delays are parsed out of data, so the token's bytes have to be copied before
    // readCustomDelays runs.
    data = token->data;
    readCustomDelays(token->CustomPath);
    platform::SettingsStore& store = engine().settings();
    // Reading with a default that is also the value compared against makes a setting never stored
    // count the same as one still at its default. In either case a standard game starts at level
    // -1, even if a restart asked for another.
    if (SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtStart) ==
            SettingsKeys::TutoDefaultAtStart &&
        gameMode == GameType::Standard)
        currLvl = -1;
    chooseSongs(*token);
    spawner_.NewGame(gameMode == GameType::Infini);
    hitSounds = SettingsKeys::HitSoundsIn(store, gameMode);
    thisAudio.LoopAudio = gameMode == GameType::Infini;
    // Every lane the mode's levels will ask for, made now rather than at a level change.
    if (GameManger* game = Manager::Game()) {
        game->StockLines(game->MostLines(gameMode));
        spawner_.stockObstacles(game->MostInFlight(gameMode));
    }
    startGame();
}

// Decides what the end of a song means. A custom choice ends the game when its song does;
// otherwise the next song is awaited. Both callbacks capture the number of their run, so one that
// fires after a restart or an abandoned game has no effect.
void PlayMenu::chooseSongs(const PlayModeToken& token) {
    if (customMusic) {
        getMusic.insert(getMusic.end(), token.MusicName.begin(), token.MusicName.end());
        getCatName.insert(getCatName.end(), token.CategorieName.begin(), token.CategorieName.end());
        thisAudio.ThisAct = [this, run = gameRun] {
            if (run != gameRun) return;
            // The cause is named before gameOver(), and only if none other than Quit stands. Once
            // it is SongCleared, onGameType no longer turns misses that were played through into a
            // MissedBeat.
            if (pause_.view().endCause == GameEnd::Quit) pause_.Blame(GameEnd::SongCleared);
            if (GameManger* game = Manager::Game()) game->gameOver();
        };
    } else {
        thisAudio.ThisAct = [this, run = gameRun] {
            if (run == gameRun) waitNextMusic();
        };
    }
}

void PlayMenu::readCustomDelays(bool imported) {
    // Cleared before anything can fail or return, so a song that is not imported, or whose file is
    // refused, plays with no delays rather than those of the song before.
    customDelays.clear();
    if (!imported) return;
    // The import menu read this file already; a token from elsewhere may carry anything.
    try {
        customDelays = ParseDelayFile(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const DelayFileError& e) {
        engine().log().Error(std::string("The imported song's delays are refused: ") + e.what());
    }
}

void PlayMenu::startGame() {
    Manager::UI()->CloseMenu(1);
    nextLvl();
}

void PlayMenu::nextLvl() {
    currWave = 0;
    catNameMusic.clear();
    // A custom song brings its level in the token; currLvl counts only for the other games.
    const std::int32_t level = customMusic ? overTok->playToke->Level : currLvl;
    GameManger& game = *Manager::Game();
    currLI = game.GetLevel(level, gameMode);
    if (currLI == nullptr) {
        // No level has been found yet: fall back on the mode's lowest one rather than none.
        engine().log().Error("No level " + std::to_string(level) + " for this mode");
        auto table = game.orderScriptable.find(gameMode);
        if (table != game.orderScriptable.end() && !table->second.empty())
            currLI = table->second.begin()->second;
    }
    if (currLI == nullptr) {
        stopPlay();
        return;
    }
    platform::SettingsStore& store = engine().settings();
    // Reaching level 0 of a standard game while the setting is still at its level default marks
    // the tutorial as done.
    if (currLvl == 0 &&
        SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtLevel) ==
            SettingsKeys::TutoDefaultAtLevel &&
        gameMode == GameType::Standard)
        SettingsKeys::WriteTutoOk(store);
    const LvlInfo& info = currLI->InfoLevel;
    spawner_.SetLevel(info, currLI->MaxFrequence);
    waveLvlUp = info.WaveLvlUP;
    if (hud != nullptr) hud->ShowLevel(level, false);
    // Comes last because the lanes may report ready from here on, and the routine that follows
    // relies on the level already handed to the spawner.
    setSpawner(info.NbrSpawner);
}

void PlayMenu::setSpawner(int nbrSpawner) {
    lanes_.setSpawner(nbrSpawner);
}

// The first wave of a level waits for waitF, later ones for the 1.5 seconds of waitSec. gameOver
// is tested only before the wait; a game abandoned during it is covered by stopping the routine.
platform::Routine PlayMenu::waitRdy() {
    if (gameOver) co_return;
    if (currWave <= 0) {
        co_await waitF;
    } else {
        co_await waitSec;
    }
    nextMusic();
}

// The branches that pause, stop or step the pause return at once, so one key press is not acted on
// twice in a frame. The continue offer is tested before pausing because both listen to the same
// key. Losing the window's focus pauses as well.
void PlayMenu::OnUpdate() {
    if (!IsActive) return;
    if (pause_.view().paused) {
        if (sectionLoop != nullptr) sectionLoop->Step(false);
        stepPause();
        return;
    }
    const platform::Input& keys = engine().input();
    // Esc declines the continue, as the way back of every other panel.
    if (continueOffered && keys.GetActionDown(platform::Action::Pause)) {
        stopPlay();
        return;
    }
    if (canPause() &&
        (keys.GetActionDown(platform::Action::Pause) || !engine().backend().HasFocus())) {
        PauseGame();
        return;
    }
    if (sectionLoop != nullptr && marker_.view().canMove && !gameOver && !checkGameOver)
        loopSection();
    const float dt = engine().DeltaTime();
    spawner_.Tick(dt);
    if (marker_.view().canMove) lanes_.stepLanes(dt);
    showProgress();
    // A queued move goes before autoplay: serveQueue sets the marker's check flag, which keeps
    // autoPlay from choosing another lane in the same frame.
    marker_.serveQueue();
    marker_.autoPlay(dt);
    readKeys();
    // While a game runs, and also after it was abandoned, obstacles are stepped. Only gameOver
    // without checkGameOver is a loss on show, and endOfGame follows once showLoss reports true.
    if (!gameOver || checkGameOver) {
        spawner_.spawnStep(dt);
    } else if (pause_.showLoss(dt, marker_.view().Target, spawner_)) {
        endOfGame();
    }
}

// Needs a sectionLoop, which OnUpdate checks. It runs ahead of the spawner's steps, so a section
// that starts again is emptied before anything new is spawned in that frame.
void PlayMenu::loopSection() {
    const AudioManager* aud = Manager::Aud();
    // TimeWaitMidi is in milliseconds and a negative value counts as none: 250 takes 0.25 seconds
    // off the song's start, -40 takes off nothing.
    const double waitMidi = aud != nullptr ? std::max(aud->TimeWaitMidi, 0) * 0.001 : 0.0;
    sectionLoop->Follow(songSource, thisAudio.WaitStart - waitMidi, spawner_.view().timeDest);
    const bool again = sectionLoop->Step(true);
    // Drilling a section plays on through its misses, counting them.
    if (sectionLoop->Looping() && !scoring_.view().practiceGoesOn) {
        scoring_.PlayOn();
        showPractice();
    }
    // The section from its start: what was in flight goes, neither hit nor missed.
    if (again) spawner_.StartOver();
}

void PlayMenu::showSong() {
    if (hud == nullptr) return;
    // A song of the player's goes by its title, not the path it was opened from.
    auto* token = dynamic_cast<const PlayModeToken*>(GetLastTok.get());
    if (token != nullptr && token->CustomPath && !token->Title.empty())
        hud->ShowSong(token->Title);
    else
        hud->ShowSong(getMusic.empty() ? std::string_view() : std::string_view(getMusic.back()));
}

void PlayMenu::showProgress() {
    if (hud == nullptr || songSource == nullptr || gameOver) return;
    const platform::ClipRef& clip = songSource->clip();
    // Before the song starts after its wait, and once it has stopped, the bar stays.
    if (clip == nullptr || !songSource->isPlaying() || clip->length() <= 0) return;
    // A share of the song from 0 to 1: 30 seconds into a clip of 120 gives 0.25. The length test
    // above keeps the division from meeting zero.
    hud->ShowProgress(songSource->time() / clip->length());
}

bool PlayMenu::canPause() const {
    return IsActive && marker_.view().canMove && !gameOver && !checkGameOver &&
           pause_.view().PausePanel != nullptr;
}

void PlayMenu::PauseGame() {
    if (pause_.view().paused || !canPause()) return;
    pause_.Pause();
}

void PlayMenu::ResumeGame() {
    pause_.Resume(engine().TargetFrameRate());
}

void PlayMenu::stepPause() {
    // As long as Count returns true the pause keys are ignored, so a resume that is counting down
    // cannot be started again or turned into a restart.
    if (pause_.Count(engine().TargetFrameRate())) return;
    const platform::Input& keys = engine().input();
    if (keys.GetActionDown(platform::Action::Pause)) ResumeGame();
    if (keys.GetActionDown(platform::Action::QuickRestart)) RestartGame();
}

// Shared by both restarts and by quitting. It leaves the next level and menu to the caller, which
// must save currLvl first if it wants the same level back.
void PlayMenu::abandonGame() {
    pause_.End();
    // Raised before the audio is closed, so an end-of-song callback set off by closing it already
    // counts as stale and cannot end the game a second time.
    ++gameRun;
    // Both flags are set together: gameOver refuses marker moves, and checkGameOver keeps OnUpdate
    // from showing this as a loss and calling endOfGame.
    gameOver = true;
    checkGameOver = true;
    pause_.Blame(GameEnd::Quit);
    if (AudioManager* aud = Manager::Aud()) {
        aud->CloseAudio(AudioType::MBG, 2, true);
        if (aud->GetMidi != nullptr) aud->GetMidi->StopSong();
    }
    if (pendingRdy) StopRoutine(pendingRdy);
    spawner_.clearObstacles();
    spawner_.DropPending();
    lanes_.Retire();
    scoring_.Drop();
    catNameMusic.clear();
}

void PlayMenu::RestartGame() {
    // Works only from a pause that is not yet counting down, whereas QuickRestart also works
    // straight from play.
    if (!pause_.view().paused || pause_.view().countdownFrames > 0) return;
    const std::int32_t level = currLvl;
    abandonGame();
    // Set after abandonGame and before the menu is shown, since OpenThis reads the request when
    // the screen opens again with the same token.
    restartLvl = level;
    Manager::UI()->DisplayMenu(MenuType::Play, GetLastTok);
}

void PlayMenu::QuickRestart() {
    // Not while a loss is shown or handed over: the continue panel and the results decide.
    if (!IsActive || !marker_.view().canMove || gameOver || checkGameOver ||
        pause_.view().countdownFrames > 0)
        return;
    const std::int32_t level = currLvl;
    abandonGame();
    restartLvl = level;
    Manager::UI()->DisplayMenu(MenuType::Play, GetLastTok);
}

void PlayMenu::QuitGame() {
    if (!pause_.view().paused || pause_.view().countdownFrames > 0) return;
    abandonGame();
    // OnUpdate stops from this point, while the play menu itself is closed by the action carried
    // in the home menu's token.
    IsActive = false;
    UiManager& ui = *Manager::UI();
    auto home = std::make_shared<MenuToken>();
    home->ThisAction = [] { Manager::UI()->CloseMenu(MenuType::Play); };
    ui.LauchMusique();
    ui.LaunchTransition(MenuType::Home, home);
}

}  // namespace lanefall
