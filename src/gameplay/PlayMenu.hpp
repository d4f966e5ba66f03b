#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioToken.hpp"
#include "core/GameType.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "gameplay/PlayLanes.hpp"
#include "gameplay/PlayMarker.hpp"
#include "gameplay/PlayPause.hpp"
#include "gameplay/PlayScoring.hpp"
#include "gameplay/PlaySpawner.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Math.hpp"
#include "platform/draw/AnimationCurve.hpp"
#include "platform/input/Input.hpp"
#include "platform/time/Routine.hpp"
#include "ui/GameOverToken.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

namespace platform {
class AudioSource;
class Camera;
class GameObject;
class Image;
class ParticleEffect;
class Text;
class Transform;
}  // namespace platform

class GameTypeEvent;
class LineController;
class ObsData;
class PlayHud;
class PlayModeToken;
class PracticeLoop;

// What the play screen itself holds: the road from song to song and level to level, the song
// request, the hit effects and the continue panel. Its parts hold the rest.
struct PlayMenuState {
    struct infoParticle {
        platform::GameObject* ThisObj = nullptr;
        platform::ParticleEffect* ThisParticle = nullptr;
    };
    struct keyCodeInfo {
        platform::Key thisKey = platform::Key::Space;
        std::function<void()> MoveDirection;
    };
    struct CustomMusic {
        const LevelScriptable* ThisLevelInfo = nullptr;
        std::string CategorieName;
        std::string MusicName;
    };

    // Authored.
    float timePlacement = 0.5f;
    float PourcWaitLine = 50;
    std::vector<platform::ClipRef> RandomClip;
    // Each hit sound's gain, which brings them all to the loudness of the quietest.
    std::vector<float> RandomClipGain;
    platform::GameObject* GameOverReplay = nullptr;
    const platform::Json* prefabParticle = nullptr;
    std::string prefabParticleRef;
    float timeTargetSize = 0;
    float SizePourcentage = 1;
    float SizePourcentageButton = 1;
    std::int32_t setStartLvl = 0;
    std::vector<keyCodeInfo> allKeyCode;
    // Says "Practice" over a practice game (optional).
    platform::Text* PracticeLabel = nullptr;
    platform::GameObject* hudNode = nullptr;
    platform::GameObject* loopNode = nullptr;

    // Run time.
    std::vector<infoParticle> garbageParticle;
    std::vector<platform::GameObject*> otherGarbagePart;
    std::vector<std::string> catNameMusic;
    std::vector<std::string> getCatName;
    std::vector<std::string> getMusic;
    CustomMusic currCustoMusic;
    const LevelScriptable* currLI = nullptr;
    platform::RoutineHandle thisTok;
    platform::RoutineHandle targetScale;
    std::shared_ptr<MenuTokenAbstract> GetLastTok;
    std::shared_ptr<GameOverToken> overTok;
    AudioToken thisAudio;
    platform::Seconds waitStart{};
    platform::Seconds waitSec{1.5f};
    platform::NextFrame waitF{};
    platform::ClipRef saveCustomClip;
    GameType gameMode = GameType::Standard;
    platform::Camera* cam = nullptr;
    std::int32_t waveLvlUp = 0;
    std::int32_t currWave = 0;
    std::int32_t currLvl = 0;
    std::int32_t nbrReplay = 0;
    bool hitSounds = false;
    bool gameOver = false;
    bool checkGameOver = false;
    bool customMusic = false;
    std::vector<std::uint8_t> data;
    // A game on the token's songs ends with its song; one through the levels goes on to the
    // next song.
    void chooseSongs(const PlayModeToken& token);
    // The beats of an imported song, read from data at launch.
    std::vector<std::int32_t> customDelays;
    PlayHud* hud = nullptr;
    // A practice game's section loop (optional).
    PracticeLoop* sectionLoop = nullptr;
    // The song playing, for its progress.
    platform::AudioSource* songSource = nullptr;
    // The continue panel has grown and takes presses.
    bool continueOffered = false;
    // Counts games: a song's end callback from an abandoned game is ignored.
    std::uint32_t gameRun = 0;
    // The level a restart starts from (below -1: the authored start).
    std::int32_t restartLvl = -2;
    // The operations a key may invoke, by the names the buttons use.
    std::map<std::string, std::function<void()>, std::less<>> bindable;
    // The pause before the next song, stopped by a loss that comes while it runs.
    platform::RoutineHandle pendingRdy;
};

// The play screen: lanes, obstacles on the song's beats, the marker, hits, scoring and the
// road from song to song and level to level until the result goes to the game-over menu.
// Each of those is a part that keeps its own state; the screen runs them in their order and
// carries the game from one song to the next.
class PlayMenu : public UiParent, private PlayMenuState {
  public:
    using PlayMenuState::CustomMusic;
    using PlayMenuState::infoParticle;
    using PlayMenuState::keyCodeInfo;
    using infoObs = lanefall::infoObs;

    PlayMenu();

    // Gains that bring clips to one loudness (RMS), that of the quietest: none is louder.
    static std::vector<float> MatchedGains(const std::vector<platform::ClipRef>& clips);

    MenuType ThisType() const override { return MenuType::Play; }
    void OpenThis(std::shared_ptr<MenuTokenAbstract> GetTok) override;
    void CloseThis() override;
    void OnUpdate() override;
    // The pause panel and the continue panel are worked by keys as any menu; play keeps them
    // otherwise.
    bool TakesMenuKeys() const override {
        return (pause_.view().paused && pause_.view().countdownFrames == 0) || continueOffered;
    }

    // Marker control.
    void MoveTarget(bool goRight);
    void MoveTargetDouble(bool goRight);
    void MoveTargetPoint(int point, bool save);
    void MoveTargetPoint(int point);
    // The hit action.
    // A press of the hit key `early` seconds before this frame read it (see Engine::PressTime).
    void UseButton(float early = 0);
    // A press on a lane's column: the hit action on the marker's own lane (so that a touch can
    // hit two beats in a row on one lane), a move to it otherwise.
    void TapLane(int point);
    // The continue panel.
    void replayMusic();
    void stopPlay();
    // Pause: everything on game time holds (obstacles, marker, beats, music) behind the pause
    // panel. Resuming counts 3-2-1 first; restarting plays the same mode and level as a new
    // game; quitting goes home. Neither of the last two records the game left.
    void PauseGame();
    void ResumeGame();
    void RestartGame();
    void QuitGame();
    // The same song again at once, from play as from the pause panel (the QuickRestart key).
    void QuickRestart();

    // What the screen and its parts hold, to read.
    const PlayMenuState& flow() const { return *this; }
    const PlayLanesState& lanes() const { return lanes_.view(); }
    const PlaySpawnerState& spawns() const { return spawner_.view(); }
    const PlayMarkerState& marker() const { return marker_.view(); }
    const PlayScoringState& scoring() const { return scoring_.view(); }
    const PlayPauseState& pauseLoss() const { return pause_.view(); }

  protected:
    void ConfigureMenu(const platform::ComponentConfig& config) override;
    void InitializeUi() override;

  private:
    friend struct PlayMenuAccess;  // the tests' view of the private steps

    void onGameType(GameTypeEvent& evnt);

    // Opening and level set-up.
    void gameLaunch();
    // The play field (lanes, marker, heads-up display) waits while the columns fly in over
    // the screen beneath, which still shows.
    void showField(bool shown);
    void launchGame(const std::shared_ptr<MenuTokenAbstract>& GetTok);
    // A game on the token's songs ends with its song; one through the levels goes on to the
    // next song.
    void chooseSongs(const PlayModeToken& token);
    // The beats of an imported song, from the delay file its token carries.
    void readCustomDelays(bool imported);
    void startGame();
    void nextLvl();
    void setSpawner(int nbrSpawner);
    platform::Routine waitRdy();

    void readKeys();

    // Hits, scoring and progression.
    // The hit action as pressed at that game time: a hit scores the distance it had then.
    void hitAt(double pressTime, std::uint64_t pressFrame);
    // Where an obstacle stands (stood) at a game time of this frame or an earlier one.
    platform::Vector3 positionAt(const infoObs& obs, double when) const;
    // The hit's burst and pulse on the marker, and its sound.
    void showHit(const infoObs& hit);
    // A miss that does not end the game: the combo breaks and the word says so.
    void showMiss();
    // A miss in a practice game that plays on: tallied as a hit of 0 points, the missed
    // obstacle taken off (none for a press with nothing to hit). False when the miss ends the
    // game.
    bool forgiveMiss(ObsData* missed);
    void showPractice();
    platform::Routine waitParticleGarbage(float time, platform::GameObject* thisObj);
    void waitNextMusic();
    void nextMusic();
    void stopGame();
    void eventReplay();
    void buttonReplay(bool isEnable);
    void setUpReplay();
    void disableReplay();
    void endOfGame();

    void showSong();
    void showProgress();
    bool canPause() const;
    void stepPause();
    // Steps the section loop in play; at its end what is in flight goes.
    void loopSection();
    // Ends the game in play at once: no loss shown, no continue, nothing recorded.
    void abandonGame();

    PlayLanes lanes_;
    PlaySpawner spawner_{lanes_};
    PlayMarker marker_{lanes_, spawner_};
    PlayScoring scoring_;
    PlayPause pause_;
};

}  // namespace lanefall
