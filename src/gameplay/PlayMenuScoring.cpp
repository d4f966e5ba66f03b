#include <algorithm>
#include <cmath>
#include <string>

#include "ads/AdsManager.hpp"
#include "audio/AudioManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void PlayMenu::UseButton(float early) {
    hitAt(engine().PressTime(early), engine().FrameCount());
}

// Moves the obstacle along its path from the time its position belongs to, forwards or back. Say
// the time is 10.000, the last frame took 0.016 s and the mover has not stepped: the position
// belongs to 9.984, so a press at 9.990 finds it 0.006 s further on. A press from before that time
// gives a negative lead and moves it back.
platform::Vector3 PlayMenu::positionAt(const infoObs& obs, double when) const {
    const ObsData& o = *obs.ThisData;
    const platform::Vector3 at = obs.ThisObj->transform().localPosition;
    if (!o.IsActive) return at;
    // Obstacles run at a steady speed; until the mover has stepped them in this frame they
    // stand where the last frame left them.
    const platform::Engine& eng = engine();
    const GameManger* game = Manager::Game();
    double standsAt = eng.Time();
    if (game == nullptr || !game->obsMover.SteppedThisFrame()) standsAt -= eng.DeltaTime();
    const float ahead = static_cast<float>(when - standsAt);
    return at + o.Direction * (ahead * o.MoveSpeed);
}

void PlayMenu::hitAt(double pressTime, std::uint64_t pressFrame) {
    const std::vector<infoObs>& allObj = spawner_.view().allObj;
    // Once lost, nothing is hit while the loss shows.
    if (!IsActive || gameOver || pause_.view().paused || allObj.empty()) return;
    infoObs oldest = allObj.front();
    ObsData& o = *oldest.ThisData;
    const platform::Vector3 at = positionAt(oldest, pressTime);
    // A press in the frame an obstacle enters its zone, before the mover has seen it there,
    // finds it in the zone all the same.
    const bool inZone = platform::Vector3::Distance(at, o.Destination) <= o.SizeTarget;
    if (o.CheckDetect || (o.IsActive && inZone)) {
        float dx = at.x - o.Destination.x;
        float dy = at.y - o.Destination.y;
        // Graded by distance; shown as the time the obstacle takes to cover it (past its
        // target point along its way: late).
        const platform::Vector3 past = at - o.Destination;
        const float along =
            past.x * o.Direction.x + past.y * o.Direction.y + past.z * o.Direction.z;
        const float errorMs = o.MoveSpeed > 0 ? along / o.MoveSpeed * 1000 : 0;
        const std::int32_t points = scoring_.Hit(std::sqrt(dx * dx + dy * dy), errorMs, pressFrame);
        if (hud != nullptr) {
            hud->ShowScore(scoring_.view().runningScore, scoring_.view().combo);
            hud->ShowJudgement(points, errorMs < 0);
            hud->ShowHitError(errorMs, o.MoveSpeed);
        }
        spawner_.TakeOldest();
        showHit(oldest);
    } else {
        // A game that plays on: the obstacle still comes and can be hit.
        if (forgiveMiss(nullptr)) return;
        scoring_.Blemish();
        pause_.Blame(GameEnd::StrayPress);
        Manager::Game()->gameOver();
    }
    o.CheckDetect = false;
    o.IsActive = false;
}

void PlayMenu::showHit(const infoObs& hit) {
    UiManager& ui = *Manager::UI();
    platform::Transform* Target = marker_.view().Target;
    if (targetScale) StopRoutine(targetScale);
    targetScale = ui.UiScale(Target, platform::Vector3{0.7f, 0.7f, 0.7f},
                             platform::Vector3{1, 1, 1}, 0.075f, {}, true);
    infoParticle particle;
    if (garbageParticle.empty()) {
        platform::GameObject& made = engine().templates().Instantiate(
            *prefabParticle, lanes_.view().parentObs, prefabParticleRef);
        particle = {&made, made.GetComponent<platform::ParticleEffect>()};
    } else {
        particle = garbageParticle.back();
        garbageParticle.pop_back();
        particle.ThisObj->SetActive(true);
    }
    otherGarbagePart.push_back(particle.ThisObj);
    if (particle.ThisParticle != nullptr) {
        // The burst takes the colour of what was hit, not of the newest obstacle.
        if (const auto* look = hit.ThisObj->GetComponent<platform::Image>())
            particle.ThisParticle->startColor = look->color;
        particle.ThisObj->transform().localPosition =
            Target->localPosition - platform::Vector3{0, 0, 1};
        StartRoutine(waitParticleGarbage(particle.ThisParticle->duration, particle.ThisObj));
        particle.ThisParticle->Play();
    }
    if (hitSounds && !RandomClip.empty()) {
        const auto pick = static_cast<std::size_t>(
            engine().random().Range(0, static_cast<int>(RandomClip.size())));
        if (AudioManager* aud = Manager::Aud())
            aud->LaunchAudio(RandomClip[pick], AudioType::Sound, false,
                             0.7f * RandomClipGain[pick]);
    }
}

bool PlayMenu::forgiveMiss(ObsData* missed) {
    if (!scoring_.Forgives() || gameOver || !IsActive) return false;
    scoring_.Blemish();
    showMiss();
    // A miss is no hit: it scores nothing and is counted on its own. A press with nothing in
    // reach is neither.
    if (missed == nullptr) {
        scoring_.CountStray();
        return true;
    }
    scoring_.CountMiss();
    spawner_.Remove(missed);
    missed->CheckDetect = false;
    missed->IsActive = false;
    showPractice();
    return true;
}

void PlayMenu::showMiss() {
    scoring_.BreakCombo();
    if (hud == nullptr) return;
    hud->ShowScore(scoring_.view().runningScore, scoring_.view().combo);
    hud->ShowMiss();
}

void PlayMenu::showPractice() {
    if (PracticeLabel == nullptr) return;
    const PlayScoringState& score = scoring_.view();
    const std::int32_t practice = score.practice;
    const bool noFail = score.noFail;
    const std::int32_t practiceMisses = score.practiceMisses;
    const bool shown = practice != 0 || noFail;
    PracticeLabel->gameObject().SetActive(shown);
    if (!shown) return;
    std::string text = practice != 0 ? "Practice " + std::to_string(practice) + " %" : "No fail";
    if (score.practiceGoesOn || noFail)
        text += practiceMisses == 1 ? " \u00b7 1 miss"
                                    : " \u00b7 " + std::to_string(practiceMisses) + " misses";
    PracticeLabel->text = std::move(text);
}

platform::Routine PlayMenu::waitParticleGarbage(float time, platform::GameObject* thisObj) {
    while (time > 0) {
        time -= engine().DeltaTime();
        co_await waitF;
    }
    // stopGame may have returned the burst already. It is then not in the list, and adding it
    // again would let two hits share one object.
    auto it = std::find(otherGarbagePart.begin(), otherGarbagePart.end(), thisObj);
    if (it != otherGarbagePart.end()) {
        otherGarbagePart.erase(it);
        garbageParticle.push_back({thisObj, thisObj->GetComponent<platform::ParticleEffect>()});
    }
}

void PlayMenu::waitNextMusic() {
    pendingRdy = StartRoutine(waitRdy());
}

void PlayMenu::nextMusic() {
    if (!IsActive) return;
    scoring_.SongDone();
    spawner_.SongStarts();
    spawner_.clearObstacles();
    if (currWave >= waveLvlUp) {
        if (currWave >= 1) marker_.StopAutoplay();
        GameManger& game = *Manager::Game();
        if (currLvl < game.MaxLvl) {
            ++currLvl;
            engine().log().Debug("lvl : " + std::to_string(currLvl));
            nextLvl();
            if (hud != nullptr) hud->ShowLevel(currLvl, true);
            currWave = 0;
            return;
        }
        spawner_.Quicken();
    }
    ++currWave;
    AudioManager& aud = *Manager::Aud();
    if (!customMusic && currLI != nullptr && !currLI->CategorieName.empty()) {
        int pick = engine().random().Range(0, static_cast<int>(currLI->CategorieName.size()));
        const std::string& category = currLI->CategorieName[static_cast<std::size_t>(pick)];
        getCatName.push_back(category);
        thisAudio.CategorieName = category;
        std::string name = aud.GetRandomMusic(thisAudio, catNameMusic);
        getMusic.push_back(name);
        catNameMusic.push_back(std::move(name));
    }
    thisAudio.CategorieName = getCatName.empty() ? std::string() : getCatName.back();
    thisAudio.ThisName = getMusic.empty() ? std::string() : getMusic.back();
    thisAudio.WaitStart = spawner_.view().timeDest;
    if (thisAudio.CustomPath) {
        // The player's own song: its clip, and its beats from the file that came with it.
        songSource = aud.OpenClip(thisAudio, saveCustomClip, customDelays);
        if (songSource == nullptr) engine().log().Error("The imported song has no clip to play");
        showSong();
        return;
    }
    songSource = aud.OpenAudio(thisAudio, true, false);
    showSong();
}

void PlayMenu::endOfGame() {
    checkGameOver = true;
    overTok->End = pause_.view().endCause;
    overTok->BestCombo = scoring_.view().bestCombo;
    stopGame();
    if (overTok->playToke) {
        overTok->playToke->MusicName = getMusic;
        overTok->playToke->CategorieName = getCatName;
    }
}

void PlayMenu::stopGame() {
    spawner_.clearObstacles();
    // A beat accepted just before the loss would still spawn under the continue panel, and
    // its obstacle, missed meanwhile, would end the continued game at once.
    spawner_.DropPending();
    // A loss during the pause after a song: no next song under the panel or the advert, and
    // none when a continue has replayed the lost one.
    if (pendingRdy) StopRoutine(pendingRdy);
    for (auto it = otherGarbagePart.rbegin(); it != otherGarbagePart.rend(); ++it)
        garbageParticle.push_back({*it, (*it)->GetComponent<platform::ParticleEffect>()});
    otherGarbagePart.clear();
    if (customMusic || spawner_.view().spawnRandom || nbrReplay != 0 || GameOverReplay == nullptr) {
        stopPlay();
        return;
    }
    nbrReplay = 1;
    GameOverReplay->SetActive(true);
    UiManager& ui = *Manager::UI();
    ui.UiScale(&GameOverReplay->transform(), platform::Vector3{1, 1, 1}, platform::Vector3{}, 0.5f,
               [this] { setUpReplay(); });
    ui.LauchMusique();
}

void PlayMenu::setUpReplay() {
    buttonReplay(true);
}

void PlayMenu::buttonReplay(bool isEnable) {
    continueOffered = isEnable && GameOverReplay != nullptr;
    // The pause button beside the panel pauses nothing: no focus or press goes to it.
    if (hud != nullptr && hud->view().PauseButton != nullptr)
        if (auto* pause = hud->view().PauseButton->gameObject().GetComponent<platform::Image>())
            pause->raycastTarget = !continueOffered;
    if (GameOverReplay == nullptr) return;
    for (auto* image : GameOverReplay->GetComponentsInChildren<platform::Image>(true))
        image->raycastTarget = isEnable;
}

void PlayMenu::replayMusic() {
    // Only while the continue is on offer, and once: the panel stops taking presses now.
    if (!checkGameOver || GameOverReplay == nullptr || !GameOverReplay->activeSelf()) return;
    buttonReplay(false);
    AdsManager* ads = Manager::ADS();
    if (ads == nullptr) {
        stopPlay();
        return;
    }
    // The first callback resumes the game, the second gives it up. Without an ad service the game
    // ends as if the continue had been declined.
    ads->ShowRewardedAd([this] { eventReplay(); }, [this] { stopPlay(); });
}

void PlayMenu::eventReplay() {
    // The lost song's points go, and with them what its hits added to the combo: the combo
    // counts the hits that are kept.
    scoring_.Continue();
    pause_.Blame(GameEnd::Quit);
    if (GameManger* game = Manager::Game()) game->obsMover.lastMissed = nullptr;
    if (hud != nullptr) {
        hud->ShowScore(scoring_.view().runningScore, scoring_.view().combo);
        hud->ShowProgress(0);
    }
    AudioManager& aud = *Manager::Aud();
    aud.CloseAudio(AudioType::Menu, 1, true);
    spawner_.DropPending();
    buttonReplay(false);
    if (GameOverReplay != nullptr)
        Manager::UI()->UiScale(&GameOverReplay->transform(), platform::Vector3{},
                               platform::Vector3{1, 1, 1}, 0.25f, [this] { disableReplay(); });
    songSource = aud.OpenAudio(thisAudio, true, true);
    checkGameOver = false;
    gameOver = false;
}

void PlayMenu::disableReplay() {
    if (GameOverReplay != nullptr) GameOverReplay->SetActive(false);
}

void PlayMenu::stopPlay() {
    engine().SetTimeScale(1);
    lanes_.Retire();
    buttonReplay(false);
    if (GameOverReplay != nullptr)
        Manager::UI()->UiScale(&GameOverReplay->transform(), platform::Vector3{},
                               platform::Vector3{1, 1, 1}, 0.25f, [this] { disableReplay(); });
    scoring_.Hand(*overTok);
    catNameMusic.clear();
    Manager::UI()->DisplayMenu(MenuType::Over, overTok);
}

void PlayMenu::CloseThis() {
    UiParent::CloseThis();
    engine().SetTimeScale(1);
    lanes_.GiveBack();
}

}  // namespace lanefall
