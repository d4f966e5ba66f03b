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
#include "platform/draw/AnimationCurve.hpp"
#include "platform/audio/AudioClip.hpp"
#include "platform/input/Input.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Math.hpp"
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
class PracticeLoop;

// The play screen: lanes, obstacles on the song's beats, the marker, hits, scoring and the
// road from song to song and level to level until the result goes to the game-over menu.
class PlayMenu : public UiParent {
  public:
    struct infoObs {
        platform::GameObject* ThisObj = nullptr;
        ObsData* ThisData = nullptr;
        platform::Vector3 StartPos{};
    };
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
        return (paused && countdownFrames == 0) || continueOffered;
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
    bool paused = false;
    // Frames left of the count before time runs again (0: none running).
    std::int32_t countdownFrames = 0;
    platform::GameObject* PausePanel = nullptr;
    platform::Text* PauseCount = nullptr;
    std::vector<platform::Transform*> PauseButtons;

    // Authored.
    bool autoValidate = false;
    float SpeedLine = 2000;
    float SpeedTarget = 3000;
    float timePlacement = 0.5f;
    float PourcWaitLine = 50;
    std::vector<platform::Transform*> BckGround;
    std::vector<platform::Transform*> LinePos;
    std::vector<platform::Transform*> TargetPos;
    std::vector<platform::Color> ColorLine;
    // A slot no lane of the level uses: its column in this colour, its target shrunk away.
    platform::Color ColorUnusedLine{0.045f, 0.045f, 0.06f, 1};
    float timeSlotFade = 0.3f;
    std::vector<platform::ClipRef> RandomClip;
    // Each hit sound's gain, which brings them all to the loudness of the quietest.
    std::vector<float> RandomClipGain;
    bool hitSounds = false;
    platform::GameObject* GameOverReplay = nullptr;
    platform::AnimationCurve CurveTarget = platform::AnimationCurve::Linear();
    platform::Transform* Target = nullptr;
    platform::Transform* PosLineStart = nullptr;
    platform::Transform* parentObs = nullptr;
    const platform::Json* prefabParticle = nullptr;
    const platform::Json* prefabObs = nullptr;
    float timeTargetSize = 0;
    float SizePourcentage = 1;
    float SizePourcentageButton = 1;
    std::int32_t setStartLvl = 0;
    std::vector<keyCodeInfo> allKeyCode;
    // Says "Practice" over a practice game (optional).
    platform::Text* PracticeLabel = nullptr;

    // Run time.
    std::vector<infoParticle> garbageParticle;
    std::vector<platform::GameObject*> otherGarbagePart;
    std::vector<infoObs> garbageObs;
    std::vector<infoObs> allObj;
    std::vector<std::string> catNameMusic;
    std::vector<std::string> getCatName;
    std::vector<std::string> getMusic;
    std::vector<std::int32_t> listScore;
    std::vector<std::int32_t> listCurrScore;
    std::vector<platform::Color> saveColor;
    std::vector<platform::Transform*> removeLine;
    std::vector<LineController*> currentLines;
    std::vector<std::int32_t> getPoints;
    std::vector<platform::Vector3> savePos;
    infoObs lastSpawn;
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
    platform::Image* lastColor = nullptr;
    platform::Camera* cam = nullptr;
    platform::Vector2 posCheck{};
    float timeDest = 0;
    float pourDistSameColor = 0;
    float maxFrequence = 0;
    float currFrequence = 0;
    float currTime = 0;
    float rectImg = 0;
    float waitTime = 0;
    std::int32_t waveLvlUp = 0;
    std::int32_t currWave = 0;
    std::int32_t currLvl = 0;
    std::int32_t currNbrElem = 0;
    std::int32_t maxElementCount = 0;
    std::int32_t lastLine = 0;
    std::int32_t posTarget = 2;
    std::int32_t currMove = 0;
    std::int32_t nbrToSpawn = 0;
    // How far past its beat's due time the next beat spawn comes: its obstacle starts that much
    // further along, so it reaches its target on the beat, not on the frame after it.
    float spawnLead = 0;
    std::int32_t checkRdy = 0;
    std::int32_t lastIntColor = 0;
    std::int32_t nbrReplay = 0;
    bool spawnRandom = false;
    bool isMoving = false;
    bool checkShortDist = false;
    bool checkLastTarget = false;
    bool checkGameOver = false;
    bool checkPerfect = false;
    bool gameOver = false;
    bool customMusic = false;
    bool canMove = false;
    std::vector<std::uint8_t> data;
    // The beats of an imported song, read from data at launch.
    std::vector<std::int32_t> customDelays;
    // The frame of the press that the latest hit was judged at.
    std::uint64_t judgedFrame = 0;
    // What the heads-up display shows: the tally of the hits that count (a continued song's
    // are dropped, as at the game's end), and the hits in a row in this game.
    std::int32_t runningScore = 0;
    std::int32_t combo = 0;
    std::int32_t bestCombo = 0;
    PlayHud* hud = nullptr;
    // A practice game's section loop (optional).
    PracticeLoop* sectionLoop = nullptr;
    // The song playing, for its progress.
    platform::AudioSource* songSource = nullptr;
    bool check = false;
    // A practice game: its speed in percent (0: a game that counts), whether it plays on after
    // a miss, and the misses so far.
    std::int32_t practice = 0;
    bool practiceGoesOn = false;
    std::int32_t practiceMisses = 0;
    // No fail: a miss is counted and the song goes on; nothing is recorded.
    bool noFail = false;
    // Presses with nothing in reach, in a game that plays on after a miss.
    std::int32_t strayPresses = 0;
    // Each hit's timing error in milliseconds of song time (positive: late), parallel to
    // listCurrScore and listScore.
    std::vector<float> listCurrError;
    std::vector<float> listError;
    // The combo as the song in play began: a continue drops that song's hits, and its combo.
    std::int32_t comboAtSong = 0;
    std::int32_t bestComboAtSong = 0;
    // The continue panel has grown and takes presses.
    bool continueOffered = false;
    // How the latest game ended, and for how long a loss is shown before the panel.
    GameEnd endCause = GameEnd::Quit;
    float lossTime = 0.4f;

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
    void startGame();
    void nextLvl();
    void setSpawner(int nbrSpawner);
    void checkLine(int nbrSpawner);
    void checkUpdateRdy();
    platform::Routine waitRdy();

    // Spawning.
    void newSpawn();
    void spawnStep(float deltaTime);
    void spawnObs();
    // Obstacles made ahead, so a game in play never makes one.
    void stockObstacles(std::size_t count);
    void drawFreshColor(platform::Image* image);
    void drawLine();

    // Marker control.
    void serveQueue();
    void autoPlay(float deltaTime);
    void readKeys();
    void setMoveTarget(bool goRight, int nbrMove);
    void movingTarget(bool Back, int nbrMove);
    void movePoint(int point, bool save);
    void slideTo(int point);
    void autoMove(std::uint32_t ticket);
    bool shiftHeld() const;

    // Hits, scoring and progression.
    // The hit action as pressed at that game time: a hit scores the distance it had then.
    void hitAt(double pressTime, std::uint64_t pressFrame);
    // Where an obstacle stands (stood) at a game time of this frame or an earlier one.
    platform::Vector3 positionAt(const infoObs& obs, double when) const;
    void checkScore(float distance);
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
    void takeOff(const infoObs& obs);
    void clearObstacles();
    void endOfGame();

    void showSong();
    void showProgress();
    bool canPause() const;
    void showPauseButtons(bool shown);
    void stepPause();
    void endPause();
    // Ends the game in play at once: no loss shown, no continue, nothing recorded.
    void abandonGame();
    // What ended the game, shown before the continue panel: false while it is still shown.
    bool showLoss(float deltaTime);
    void startLoss();
    void endLoss();

    platform::GameObject* hudNode = nullptr;
    platform::GameObject* loopNode = nullptr;
    // Steps the section loop in play; at its end what is in flight goes.
    void loopSection();
    // The loss being shown: the missed obstacle flashing at its target, or the marker shaking.
    struct lossShow {
        bool started = false;
        float left = 0;
        ObsData* missed = nullptr;
        platform::Image* look = nullptr;
        platform::Color color{};
        platform::Vector3 markerAt{};
    };
    lossShow loss;
    // Counts games: a song's end callback from an abandoned game is ignored.
    std::uint32_t gameRun = 0;
    // The level a restart starts from (below -1: the authored start).
    std::int32_t restartLvl = -2;
    std::string prefabObsRef;
    std::string prefabParticleRef;
    // How each slot is shown: a lane in use (its column lit, its target grown, presses taken)
    // or a slot the level leaves out. Stepped on game time, without a tween's allocations.
    struct slotShow {
        bool used = true;
        float lit = 1;    // 1: the column in its lane colour, 0: dimmed
        float grown = 0;  // the target's scale
        platform::Color laneColor{};
    };
    std::vector<slotShow> slotShows;
    void showLanes();
    void stepLanes(float deltaTime);
    // The operations a key may invoke, by the names the buttons use.
    std::map<std::string, std::function<void()>, std::less<>> bindable;
    // The pause before the next song, stopped by a loss that comes while it runs.
    platform::RoutineHandle pendingRdy;
    // A marker slide in flight and the press that started it: a hit at its end is judged as of
    // that press. Slides can overlap (a direct move during another), hence a few; a ticket
    // tells a slide its own record from a later one that took the same place.
    struct slidePress {
        std::uint32_t ticket = 0;
        double pressTime = 0;
        std::uint64_t pressFrame = 0;
        ObsData* aimed = nullptr;
    };
    std::array<slidePress, 8> slidePresses{};
    std::uint32_t lastTicket = 0;
    // While readKeys hands a key press on: how long before this frame it was made.
    float keyEarly = 0;
};

}  // namespace lanefall
