/*
 * Holds the game behind the pause panel, counts it back in, and shows the player what lost the
 * game. Pause stops obstacles, songs and beats together; Resume only starts the countdown, which
 * Count steps until End lifts those holds. Apart from that, showLoss is called repeatedly until it
 * returns true, playing the effect that endCause selects.
 */
#include "gameplay/PlayPause.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlaySpawner.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall {

void PlayPause::Configure(const platform::ComponentConfig& config) {
    std::string ref;
    if (config.Read("PausePanel", ref)) {
        PausePanel = &config.Node(ref);
        PauseCount = &config.RequiredElement<platform::Text>("PauseCount", "text");
        PauseButtons = config.Transforms("PauseButtons");
    }
}

// Quit stands for no loss yet: startLoss gives it no showing time.
void PlayPause::NewGame() {
    endCause = GameEnd::Quit;
    loss = {};
}

// Pausing during a countdown cancels it and brings the buttons back.
void PlayPause::Pause() {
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

// The game stays paused while the count runs. False means it was not paused or is already
// counting, so a second press cannot restart the count.
bool PlayPause::Resume(int fps) {
    if (!paused || countdownFrames > 0) return false;
    countdownFrames = 3 * std::max(fps, 1);
    showPauseButtons(false);
    PauseCount->gameObject().SetActive(true);
    PauseCount->text = "3";
    return true;
}

void PlayPause::showPauseButtons(bool shown) {
    // Not the menu's setButton: that would switch the whole screen's updates off.
    for (platform::Transform* button : PauseButtons) {
        button->gameObject().SetActive(shown);
        if (auto* image = button->gameObject().GetComponent<platform::Image>())
            image->raycastTarget = shown;
    }
}

bool PlayPause::Count(int fps) {
    // Counted in frames: while the song is held, game time may stand still with it.
    if (countdownFrames <= 0) return false;
    --countdownFrames;
    fps = std::max(fps, 1);
    // At 60 fps, 180 frames are set: the first step leaves 179, and 179 / 60 = 2 gives "3"; 119
    // gives "2" and 59 gives "1". This needs the same fps that Resume was given.
    const char count[2] = {static_cast<char>('1' + countdownFrames / fps), '\0'};
    PauseCount->text = count;
    if (countdownFrames == 0) End();
    return true;
}

void PlayPause::End() {
    const bool was = paused;
    paused = false;
    countdownFrames = 0;
    if (PausePanel != nullptr) PausePanel->SetActive(false);
    // Without a pause to end, the holds on obstacles and songs are left as they are.
    if (!was) return;
    if (GameManger* game = Manager::Game()) game->obsMover.paused = false;
    if (AudioManager* aud = Manager::Aud()) {
        aud->PauseSongs(false);
        if (aud->GetMidi != nullptr) aud->GetMidi->held = false;
    }
}

bool PlayPause::showLoss(float deltaTime, platform::Transform* marker, PlaySpawner& spawner) {
    if (!loss.started) startLoss(marker, spawner);
    loss.left -= deltaTime;
    if (loss.left <= 0) {
        endLoss(marker);
        return true;
    }
    const float shown = lossTime - loss.left;
    if (loss.look != nullptr) {
        // Visible for the first 0.06 of every 0.1 seconds, so the missed obstacle blinks.
        loss.look->enabled = std::fmod(shown, 0.1f) < 0.06f;
    } else if (endCause == GameEnd::StrayPress && marker != nullptr) {
        // The marker shakes 14 times a second, up to 16 units aside, fading to nothing: halfway
        // through, the reach is 8.
        constexpr float kTwoPi = 6.2831853f;
        marker->localPosition.x =
            loss.markerAt.x + 16 * std::sin(shown * kTwoPi * 14) * (loss.left / lossTime);
    }
    return false;
}

void PlayPause::startLoss(platform::Transform* marker, PlaySpawner& spawner) {
    loss = {};
    loss.started = true;
    const bool lost = endCause == GameEnd::MissedBeat || endCause == GameEnd::StrayPress;
    // Other causes get no time, so showLoss ends in its first call.
    loss.left = lost ? lossTime : 0;
    if (marker != nullptr) loss.markerAt = marker->localPosition;
    // Everything stops where it was while the player sees what happened.
    spawner.Freeze();
    const GameManger* game = Manager::Game();
    if (endCause != GameEnd::MissedBeat || game == nullptr) return;
    for (const infoObs& obs : spawner.view().allObj) {
        if (obs.ThisData != game->obsMover.lastMissed) continue;
        // The missed obstacle is put back on its target point, where it should have been hit.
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

// Undoes the effect: the blink may have stopped while hidden, and the shake off centre. The reset
// comes last because the lines before it read the saved values.
void PlayPause::endLoss(platform::Transform* marker) {
    if (loss.look != nullptr) {
        loss.look->color = loss.color;
        loss.look->enabled = true;
    }
    if (endCause == GameEnd::StrayPress && marker != nullptr) marker->localPosition = loss.markerAt;
    loss = {};
}

}  // namespace lanefall
