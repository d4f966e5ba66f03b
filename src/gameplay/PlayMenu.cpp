#include "gameplay/PlayMenu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/AudioManager.hpp"
#include "midi/DelayFile.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/EventManager.hpp"
#include "core/GameEvent.hpp"
#include "core/Manager.hpp"
#include "core/SettingsKeys.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/Backend.hpp"
#include "platform/draw/Button.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/draw/Image.hpp"
#include "platform/input/Input.hpp"
#include "platform/store/SettingsStore.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/draw/Text.hpp"
#include "ui/MenuToken.hpp"
#include "ui/PlayModeToken.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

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
    auto add = [this](std::string name, std::function<void()> op) {
        bindable[name] = op;
        RegisterOperation(std::move(name), std::move(op));
    };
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
    config.Read("autoValidate", autoValidate);
    config.Read("SpeedLine", SpeedLine);
    config.Read("SpeedTarget", SpeedTarget);
    config.Read("timePlacement", timePlacement);
    config.Read("PourcWaitLine", PourcWaitLine);
    BckGround = config.Transforms("BckGround");
    LinePos = config.Transforms("LinePos");
    TargetPos = config.Transforms("TargetPos");
    if (LinePos.empty() || LinePos.size() != TargetPos.size())
        config.Fail("LinePos and TargetPos need the same number of slots, at least one");
    config.Read("ColorLine", ColorLine);
    config.Read("ColorUnusedLine", ColorUnusedLine);
    config.Read("timeSlotFade", timeSlotFade);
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
    RandomClipGain = MatchedGains(RandomClip);
    std::string ref;
    if (config.Read("GameOverReplay", ref)) GameOverReplay = &config.Node(ref);
    hudNode = config.Read("Hud", ref) ? &config.Node(ref) : nullptr;
    loopNode = config.Read("Loop", ref) ? &config.Node(ref) : nullptr;
    if (config.Read("PausePanel", ref)) {
        PausePanel = &config.Node(ref);
        PauseCount = &config.RequiredElement<platform::Text>("PauseCount", "text");
        PauseButtons = config.Transforms("PauseButtons");
    }
    if (config.Read("CurveTarget", ref)) {
        try {
            CurveTarget = platform::AnimationCurve::FromJson(eng.assets().Load(ref));
        } catch (const std::exception& e) {
            config.Fail(e.what());
        }
    }
    auto single = [&config](std::string_view key) -> platform::Transform* {
        std::string path;
        if (!config.Read(key, path)) config.Fail("needs " + std::string(key));
        return &config.Node(path).transform();
    };
    Target = single("Target");
    PosLineStart = single("PosLineStart");
    parentObs = single("parentObs");
    auto prefab = [&config, &eng](std::string_view key, std::string& refOut) {
        if (!config.Read(key, refOut)) config.Fail("needs " + std::string(key));
        try {
            return &eng.assets().Load(refOut);
        } catch (const std::exception& e) {
            config.Fail(e.what());
        }
    };
    prefabObs = prefab("prefabObs", prefabObsRef);
    prefabParticle = prefab("prefabParticle", prefabParticleRef);
    auto comps = prefabObs->find("components");
    if (comps == prefabObs->end() || !comps->contains("ObsData"))
        config.Fail("obstacle template " + prefabObsRef + " needs an ObsData");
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
    currentLines.clear();
    removeLine.clear();
    otherGarbagePart.clear();
    catNameMusic.clear();
    getCatName.clear();
    getMusic.clear();
    garbageObs.clear();
    listScore.clear();
    listCurrScore.clear();
    listError.clear();
    listCurrError.clear();
    getPoints.clear();
    allObj.clear();
    saveColor.clear();
    saveColor.reserve(ui.AllColor.size());
    // Spawning and hits run every frame: room for them now, not mid-game.
    allObj.reserve(64);
    garbageObs.reserve(64);
    getPoints.reserve(16);
    // A game's records grow with it: room for a long game (hours of hits, hundreds of songs),
    // kept from game to game, so that neither a hit nor a song change allocates.
    listScore.reserve(1 << 15);
    listCurrScore.reserve(1 << 12);
    listError.reserve(1 << 15);
    listCurrError.reserve(1 << 12);
    for (auto* names : {&catNameMusic, &getCatName, &getMusic}) names->reserve(512);
    currCustoMusic = {};
    thisAudio = {};
    waitSec = platform::Seconds{1.5f};
    waitStart = platform::Seconds{timePlacement * (PourcWaitLine / 100)};
    overTok = std::make_shared<GameOverToken>();
    thisAudio.ThisType = AudioType::MBG;
    thisAudio.MidiActSpawn = [this] { newSpawn(); };
    thisAudio.LoopAudio = false;
    thisAudio.AudioAct = AudioAction::Renew;
    rectImg = 0;
    if (auto rect = prefabObs->find("rect"); rect != prefabObs->end() && rect->contains("size"))
        rectImg = rect->at("size").at(1).get<float>();
    gameMode = GameType::Standard;
    cam = ui.GetCam;
    savePos.clear();
    for (platform::Transform* t : BckGround) {
        savePos.push_back(t->localPosition);
        // A tap on a lane is timed like a key press.
        if (auto* lane = t->gameObject().GetComponent<platform::Button>()) lane->actOnDown = true;
    }
    slotShows.assign(TargetPos.size(), slotShow{});
    buttonReplay(false);  // the panel's buttons wait until it has grown
    hud = hudNode != nullptr ? hudNode->GetComponent<PlayHud>() : nullptr;
    if (hudNode != nullptr && hud == nullptr)
        engine().log().Error("The play screen's Hud has no PlayHud");
    sectionLoop = loopNode != nullptr ? loopNode->GetComponent<PracticeLoop>() : nullptr;
    if (loopNode != nullptr && sectionLoop == nullptr)
        engine().log().Error("The play screen's Loop has no PracticeLoop");
    if (EventManager* bus = Manager::Event())
        bus->Register<GameTypeEvent>(this, &PlayMenu::onGameType);
}

void PlayMenu::onGameType(GameTypeEvent&) {
    gameOver = true;
    const GameManger* game = Manager::Game();
    if (endCause == GameEnd::Quit && game != nullptr && game->obsMover.lastMissed != nullptr)
        endCause = GameEnd::MissedBeat;
}

void PlayMenu::OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) {
    UiParent::OpenThis(GetTok);
    setButton(false, BckGround);
    UiManager& ui = *Manager::UI();
    ui.LaunchSelectAudio();
    if (AudioManager* aud = Manager::Aud()) aud->CloseAudio(AudioType::Menu, 1, true);
    getCatName.clear();
    getMusic.clear();
    getPoints.clear();
    GetLastTok = std::move(GetTok);
    nbrReplay = 0;
    checkLastTarget = false;
    ++gameRun;
    endPause();
    currLvl = restartLvl >= -1 ? restartLvl : setStartLvl;
    restartLvl = -2;
    checkPerfect = true;
    canMove = false;
    runningScore = 0;
    endCause = GameEnd::Quit;
    if (GameManger* game = Manager::Game()) game->obsMover.lastMissed = nullptr;
    loss = {};
    combo = 0;
    bestCombo = 0;
    comboAtSong = 0;
    bestComboAtSong = 0;
    songSource = nullptr;
    if (hud != nullptr) hud->Reset();
    const int middle = static_cast<int>(TargetPos.size()) / 2;
    // The marker is drawn on the middle slot, so that is where it stands.
    posTarget = middle;
    showField(false);
    if (!BckGround.empty()) {
        platform::Vector2 size = BckGround[0]->sizeDelta;
        ui.randPos(BckGround, size, false, false, false);
    }
    ui.ChangeColor(
        BckGround, timePlacement, [this] { gameLaunch(); }, 100, {}, ColorLine);
    ui.UisPosition(BckGround, savePos, timePlacement);
    // Every column takes a lane colour now; the targets grow once the level says which
    // slots its lanes take.
    for (std::size_t slot = 0; slot < slotShows.size(); ++slot) {
        slotShows[slot] = {};
        TargetPos[slot]->localScale = {0, 0, 1};
    }
    ui.UiPosition(Target, TargetPos[static_cast<std::size_t>(middle)]->localPosition,
                  timePlacement);
}

void PlayMenu::showField(bool shown) {
    for (platform::Transform* part : {Target, parentObs})
        if (part != nullptr) part->gameObject().SetActive(shown);
    if (hudNode != nullptr) hudNode->SetActive(shown);
    // The targets grow from nothing once the columns cover the screen (stepLanes, as the game
    // runs), only those of the level's lanes.
    if (!shown)
        for (platform::Transform* target : TargetPos) target->localScale = {0, 0, 1};
}

void PlayMenu::gameLaunch() {
    showField(true);
    setButton(true, BckGround);
    launchGame(GetLastTok);
    canMove = true;
    currMove = 0;
}

void PlayMenu::launchGame(const std::shared_ptr<MenuTokenAbstract>& GetTok) {
    auto token = std::dynamic_pointer_cast<PlayModeToken>(GetTok);
    if (!token) {
        // Every opener hands a play token; without one there is no game to set up.
        engine().log().Error("The play screen needs a PlayModeToken");
        token = std::make_shared<PlayModeToken>();
    }
    gameMode = token->ThisMode;
    overTok->playToke = token;
    customMusic = token->CustomMusique;
    saveCustomClip = token->ThisClip;
    thisAudio.CustomPath = token->CustomPath;
    if (!token->CategorieName.empty()) currCustoMusic.CategorieName = token->CategorieName.front();
    if (!token->MusicName.empty()) currCustoMusic.MusicName = token->MusicName.front();
    // A practice game records nothing.
    overTok->searchData = !token->CustomPath && token->Practice == 0;
    practice = token->Practice;
    practiceGoesOn = practice != 0 && token->PracticeGoesOn;
    noFail = token->NoFail;
    // No fail keeps no record either: a song played through its misses is no best.
    if (noFail) overTok->searchData = false;
    practiceMisses = 0;
    strayPresses = 0;
    // Everything of a practice game, the song included, runs at its speed: beats, obstacles
    // and the marker keep their timing against the slowed song.
    thisAudio.Tempo = practice != 0 ? static_cast<float>(practice) / 100.0f : 1.0f;
    engine().SetTimeScale(thisAudio.Tempo);
    showPractice();
    if (sectionLoop != nullptr) sectionLoop->Reset(practice != 0);
    if (GameManger* game = Manager::Game())
        game->forgiveMiss = [this](ObsData& missed) { return forgiveMiss(&missed); };
    currWave = 0;
    nbrToSpawn = 0;
    gameOver = false;
    checkGameOver = false;
    data = token->data;
    customDelays.clear();
    if (token->CustomPath) {
        // The import menu read this file already; a token from elsewhere may carry anything.
        try {
            customDelays = ParseDelayFile(
                std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        } catch (const DelayFileError& e) {
            engine().log().Error(std::string("The imported song's delays are refused: ") +
                                 e.what());
        }
    }
    platform::SettingsStore& store = engine().settings();
    if (SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtStart) ==
            SettingsKeys::TutoDefaultAtStart &&
        gameMode == GameType::Standard)
        currLvl = -1;
    if (customMusic) {
        getMusic.insert(getMusic.end(), token->MusicName.begin(), token->MusicName.end());
        getCatName.insert(getCatName.end(), token->CategorieName.begin(),
                          token->CategorieName.end());
        thisAudio.ThisAct = [this, run = gameRun] {
            if (run != gameRun) return;
            if (endCause == GameEnd::Quit) endCause = GameEnd::SongCleared;
            if (GameManger* game = Manager::Game()) game->gameOver();
        };
    } else {
        thisAudio.ThisAct = [this, run = gameRun] {
            if (run == gameRun) waitNextMusic();
        };
    }
    spawnRandom = gameMode == GameType::Infini;
    hitSounds = SettingsKeys::HitSoundsIn(store, gameMode);
    thisAudio.LoopAudio = gameMode == GameType::Infini;
    // Every lane the mode's levels will ask for, made now rather than at a level change.
    if (GameManger* game = Manager::Game()) {
        game->StockLines(game->MostLines(gameMode));
        stockObstacles(game->MostInFlight(gameMode));
    }
    startGame();
}

void PlayMenu::stockObstacles(std::size_t count) {
    if (prefabObs == nullptr || parentObs == nullptr) return;
    while (garbageObs.size() + allObj.size() < count) {
        platform::GameObject& made =
            engine().templates().Instantiate(*prefabObs, parentObs, prefabObsRef);
        infoObs obs;
        obs.ThisObj = &made;
        obs.ThisData = made.GetComponent<ObsData>();
        takeOff(obs);
    }
}

void PlayMenu::startGame() {
    Manager::UI()->CloseMenu(1);
    nextLvl();
}

void PlayMenu::nextLvl() {
    currWave = 0;
    catNameMusic.clear();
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
    maxFrequence = currLI->MaxFrequence;
    platform::SettingsStore& store = engine().settings();
    if (currLvl == 0 &&
        SettingsKeys::ReadTuto(store, SettingsKeys::TutoDefaultAtLevel) ==
            SettingsKeys::TutoDefaultAtLevel &&
        gameMode == GameType::Standard)
        SettingsKeys::WriteTutoOk(store);
    const LvlInfo& info = currLI->InfoLevel;
    timeDest = info.TimeToDestination;
    waveLvlUp = info.WaveLvlUP;
    currNbrElem = info.MaxSameColor;
    checkShortDist = info.SameColorShortSpace;
    pourDistSameColor = info.PourcDistSameCol;
    if (hud != nullptr) hud->ShowLevel(level, false);
    setSpawner(info.NbrSpawner);
}

void PlayMenu::setSpawner(int nbrSpawner) {
    checkLine(nbrSpawner);
    if (checkRdy == 0) {
        checkRdy = -1;
        checkUpdateRdy();
    }
}

void PlayMenu::checkUpdateRdy() {
    const std::int32_t old = checkRdy;
    ++checkRdy;
    if (old == -1) pendingRdy = StartRoutine(waitRdy());
}

void PlayMenu::checkLine(int nbrSpawner) {
    UiManager& ui = *Manager::UI();
    GameManger& game = *Manager::Game();
    const int slots = static_cast<int>(LinePos.size());
    // More lanes than slots cannot be placed.
    const int n = std::clamp(nbrSpawner, 1, slots);
    auto slide = [this, &ui](platform::Transform* lane, platform::Vector3 to) {
        --checkRdy;
        float time = platform::Vector3::Distance(lane->localPosition, to) / SpeedLine;
        ui.UiPosition(lane, to, time, [this] { checkUpdateRdy(); });
    };
    if (static_cast<int>(currentLines.size()) < n) {
        platform::Vector3 s = PosLineStart->localPosition - LinePos[0]->localPosition;
        int k = n;
        while (static_cast<int>(currentLines.size()) < n) {
            platform::GameObject* lane = game.GetRandomLine();
            auto* line = lane != nullptr ? lane->GetComponent<LineController>() : nullptr;
            if (line == nullptr) {
                engine().log().Error("No lane to place");
                break;
            }
            lane->transform().SetParent(parentObs);
            lane->transform().localScale = {1, 1, 1};
            lane->transform().localPosition =
                PosLineStart->localPosition + s * static_cast<float>(k);
            currentLines.push_back(line);
            --k;
        }
        int f = n / 2;
        if (f + n > slots) f = slots - n;
        posCheck = {static_cast<float>(f), static_cast<float>(f + n)};
        showLanes();
        for (std::size_t i = 0; i < currentLines.size(); ++i) {
            LineController* line = currentLines[i];
            line->Line = f + static_cast<std::int32_t>(i);
            slide(&line->transform(), LinePos[static_cast<std::size_t>(line->Line)]->localPosition);
        }
    } else {
        while (static_cast<int>(currentLines.size()) > n) {
            platform::Transform* lane = &currentLines.back()->transform();
            currentLines.pop_back();
            removeLine.push_back(lane);
            slide(lane, PosLineStart->localPosition);
        }
        // The lanes left keep their slots from the first one.
        posCheck.y = posCheck.x + static_cast<float>(n);
        showLanes();
    }
}

void PlayMenu::showLanes() {
    for (std::size_t slot = 0; slot < slotShows.size(); ++slot) {
        slotShow& show = slotShows[slot];
        const auto at = static_cast<float>(slot);
        const bool used = posCheck.x <= at && at < posCheck.y;
        auto* column = slot < BckGround.size()
                           ? BckGround[slot]->gameObject().GetComponent<platform::Image>()
                           : nullptr;
        // A slot without a lane takes no press: a tap there does nothing.
        if (column != nullptr) column->raycastTarget = used;
        if (used == show.used) continue;
        // The lane colour it had, to come back to if a later level uses the slot.
        if (!used && column != nullptr && show.lit >= 1) show.laneColor = column->color;
        show.used = used;
    }
}

void PlayMenu::stepLanes(float deltaTime) {
    const float step = timeSlotFade > 0 ? deltaTime / timeSlotFade : 1;
    auto toward = [step](float& value, float goal) {
        if (value == goal) return false;
        value = goal > value ? std::min(goal, value + step) : std::max(goal, value - step);
        return true;
    };
    for (std::size_t slot = 0; slot < slotShows.size(); ++slot) {
        slotShow& show = slotShows[slot];
        const float goal = show.used ? 1.0f : 0.0f;
        if (toward(show.grown, goal)) TargetPos[slot]->localScale = {show.grown, show.grown, 1};
        if (!toward(show.lit, goal) || slot >= BckGround.size()) continue;
        if (auto* column = BckGround[slot]->gameObject().GetComponent<platform::Image>())
            column->color =
                platform::Color::LerpUnclamped(ColorUnusedLine, show.laneColor, show.lit);
    }
}

platform::Routine PlayMenu::waitRdy() {
    if (gameOver) co_return;
    if (currWave <= 0) {
        co_await waitF;
    } else {
        co_await waitSec;
    }
    nextMusic();
}

void PlayMenu::OnUpdate() {
    if (!IsActive) return;
    if (paused) {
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
    if (sectionLoop != nullptr && canMove && !gameOver && !checkGameOver) loopSection();
    const float dt = engine().DeltaTime();
    currFrequence += dt;
    if (canMove) stepLanes(dt);
    showProgress();
    serveQueue();
    autoPlay(dt);
    readKeys();
    if (!gameOver || checkGameOver) {
        spawnStep(dt);
    } else if (showLoss(dt)) {
        endOfGame();
    }
}

void PlayMenu::loopSection() {
    const AudioManager* aud = Manager::Aud();
    const double waitMidi = aud != nullptr ? std::max(aud->TimeWaitMidi, 0) * 0.001 : 0.0;
    sectionLoop->Follow(songSource, thisAudio.WaitStart - waitMidi, timeDest);
    const bool again = sectionLoop->Step(true);
    // Drilling a section plays on through its misses, counting them.
    if (sectionLoop->Looping() && !practiceGoesOn) {
        practiceGoesOn = true;
        showPractice();
    }
    if (!again) return;
    // The section from its start: what was in flight goes, neither hit nor missed.
    clearObstacles();
    nbrToSpawn = 0;
    spawnLead = 0;
}

bool PlayMenu::showLoss(float deltaTime) {
    if (!loss.started) startLoss();
    loss.left -= deltaTime;
    if (loss.left <= 0) {
        endLoss();
        return true;
    }
    const float shown = lossTime - loss.left;
    if (loss.look != nullptr) {
        loss.look->enabled = std::fmod(shown, 0.1f) < 0.06f;
    } else if (endCause == GameEnd::StrayPress && Target != nullptr) {
        constexpr float kTwoPi = 6.2831853f;
        Target->localPosition.x =
            loss.markerAt.x + 16 * std::sin(shown * kTwoPi * 14) * (loss.left / lossTime);
    }
    return false;
}

void PlayMenu::startLoss() {
    loss = {};
    loss.started = true;
    const bool lost = endCause == GameEnd::MissedBeat || endCause == GameEnd::StrayPress;
    loss.left = lost ? lossTime : 0;
    if (Target != nullptr) loss.markerAt = Target->localPosition;
    // Everything stops where it was while the player sees what happened.
    for (const infoObs& obs : allObj) obs.ThisData->IsActive = false;
    const GameManger* game = Manager::Game();
    if (endCause != GameEnd::MissedBeat || game == nullptr) return;
    for (const infoObs& obs : allObj) {
        if (obs.ThisData != game->obsMover.lastMissed) continue;
        obs.ThisObj->transform().localPosition = obs.ThisData->Destination;
        loss.missed = obs.ThisData;
        loss.look = obs.ThisObj->GetComponent<platform::Image>();
        if (loss.look != nullptr) {
            loss.color = loss.look->color;
            loss.look->color = platform::Color{1, 0.12f, 0.12f, 1};
        }
        break;
    }
}

void PlayMenu::endLoss() {
    if (loss.look != nullptr) {
        loss.look->color = loss.color;
        loss.look->enabled = true;
    }
    if (endCause == GameEnd::StrayPress && Target != nullptr) Target->localPosition = loss.markerAt;
    loss = {};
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
    hud->ShowProgress(songSource->time() / clip->length());
}

bool PlayMenu::canPause() const {
    return IsActive && canMove && !gameOver && !checkGameOver && PausePanel != nullptr;
}

void PlayMenu::PauseGame() {
    if (paused || !canPause()) return;
    paused = true;
    countdownFrames = 0;
    if (GameManger* game = Manager::Game()) game->obsMover.paused = true;
    if (AudioManager* aud = Manager::Aud()) {
        aud->PauseSongs(true);
        if (aud->GetMidi != nullptr) aud->GetMidi->held = true;
    }
    PausePanel->SetActive(true);
    PauseCount->gameObject().SetActive(false);
    showPauseButtons(true);
}

void PlayMenu::ResumeGame() {
    if (!paused || countdownFrames > 0) return;
    countdownFrames = 3 * std::max(engine().TargetFrameRate(), 1);
    showPauseButtons(false);
    PauseCount->gameObject().SetActive(true);
    PauseCount->text = "3";
}

void PlayMenu::showPauseButtons(bool shown) {
    // Not setButton: that would switch the whole screen's updates off.
    for (platform::Transform* button : PauseButtons) {
        button->gameObject().SetActive(shown);
        if (auto* image = button->gameObject().GetComponent<platform::Image>())
            image->raycastTarget = shown;
    }
}

void PlayMenu::stepPause() {
    // Counted in frames: while the song is held, game time may stand still with it.
    if (countdownFrames > 0) {
        --countdownFrames;
        const int fps = std::max(engine().TargetFrameRate(), 1);
        const char count[2] = {static_cast<char>('1' + countdownFrames / fps), '\0'};
        PauseCount->text = count;
        if (countdownFrames == 0) endPause();
        return;
    }
    const platform::Input& keys = engine().input();
    if (keys.GetActionDown(platform::Action::Pause)) ResumeGame();
    if (keys.GetActionDown(platform::Action::QuickRestart)) RestartGame();
}

void PlayMenu::endPause() {
    const bool was = paused;
    paused = false;
    countdownFrames = 0;
    if (PausePanel != nullptr) PausePanel->SetActive(false);
    if (!was) return;
    if (GameManger* game = Manager::Game()) game->obsMover.paused = false;
    if (AudioManager* aud = Manager::Aud()) {
        aud->PauseSongs(false);
        if (aud->GetMidi != nullptr) aud->GetMidi->held = false;
    }
}

void PlayMenu::abandonGame() {
    endPause();
    ++gameRun;
    gameOver = true;
    checkGameOver = true;
    endCause = GameEnd::Quit;
    if (AudioManager* aud = Manager::Aud()) {
        aud->CloseAudio(AudioType::MBG, 2, true);
        if (aud->GetMidi != nullptr) aud->GetMidi->StopSong();
    }
    if (pendingRdy) StopRoutine(pendingRdy);
    clearObstacles();
    nbrToSpawn = 0;
    for (auto it = currentLines.rbegin(); it != currentLines.rend(); ++it)
        removeLine.push_back(&(*it)->transform());
    currentLines.clear();
    listScore.clear();
    listCurrScore.clear();
    listError.clear();
    listCurrError.clear();
    catNameMusic.clear();
}

void PlayMenu::RestartGame() {
    if (!paused || countdownFrames > 0) return;
    const std::int32_t level = currLvl;
    abandonGame();
    restartLvl = level;
    Manager::UI()->DisplayMenu(MenuType::Play, GetLastTok);
}

void PlayMenu::QuickRestart() {
    // Not while a loss is shown or handed over: the continue panel and the results decide.
    if (!IsActive || !canMove || gameOver || checkGameOver || countdownFrames > 0) return;
    const std::int32_t level = currLvl;
    abandonGame();
    restartLvl = level;
    Manager::UI()->DisplayMenu(MenuType::Play, GetLastTok);
}

void PlayMenu::QuitGame() {
    if (!paused || countdownFrames > 0) return;
    abandonGame();
    IsActive = false;
    UiManager& ui = *Manager::UI();
    auto home = std::make_shared<MenuToken>();
    home->ThisAction = [] { Manager::UI()->CloseMenu(MenuType::Play); };
    ui.LauchMusique();
    ui.LaunchTransition(MenuType::Home, home);
}

}  // namespace lanefall
