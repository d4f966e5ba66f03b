#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"
#include "platform/base/Math.hpp"

namespace lanefall {

namespace platform {
class ComponentConfig;
class Engine;
class GameObject;
class Image;
}  // namespace platform

class ObsData;
class PlayLanes;
class PracticeLoop;
struct LvlInfo;

// An obstacle of the screen: its object and its data.
struct infoObs {
    platform::GameObject* ThisObj = nullptr;
    ObsData* ThisData = nullptr;
    platform::Vector3 StartPos{};
};

// What the spawner holds: the obstacles in play and idle, and the chain and colour draws.
struct PlaySpawnerState {
    const platform::Json* prefabObs = nullptr;
    std::string prefabObsRef;

    std::vector<infoObs> garbageObs;
    // Oldest first: the hit and the autoplay act on the first.
    std::vector<infoObs> allObj;
    std::vector<platform::Color> saveColor;
    infoObs lastSpawn;
    platform::Image* lastColor = nullptr;
    float timeDest = 0;
    float pourDistSameColor = 0;
    float maxFrequence = 0;
    float currFrequence = 0;
    float currTime = 0;
    float rectImg = 0;
    std::int32_t currNbrElem = 0;
    std::int32_t maxElementCount = 0;
    std::int32_t lastLine = 0;
    std::int32_t nbrToSpawn = 0;
    // How far past its beat's due time the next beat spawn comes: its obstacle starts that much
    // further along, so it reaches its target on the beat, not on the frame after it.
    float spawnLead = 0;
    std::int32_t lastIntColor = 0;
    bool spawnRandom = false;
    bool checkShortDist = false;
    bool checkLastTarget = false;
};

// Turns the song's beats into obstacles on the lanes in use, and keeps the obstacles, in play
// and idle, so that a game in play never makes one.
class PlaySpawner : private PlaySpawnerState {
  public:
    explicit PlaySpawner(const PlayLanes& lanes) : lanes_(lanes) {}
    void Configure(const platform::ComponentConfig& config);
    // Once, when the screen is set up: room for a game's obstacles.
    void Initialize(std::size_t paletteSize);
    const PlaySpawnerState& view() const { return *this; }

    // The screen opens for a game: no obstacle has been spawned in it yet.
    void OpenGame() { checkLastTarget = false; }
    // A new game: Infini spawns at random on its beats.
    void NewGame(bool infini);
    // A level's spacing, chains and pace.
    void SetLevel(const LvlInfo& info, float maxFrequence);
    // A song starts: its first beat counts as soon as any time has passed.
    void SongStarts() { currFrequence = maxFrequence; }
    // Each song on the top level past its count comes faster.
    void Quicken();
    void Tick(float deltaTime) { currFrequence += deltaTime; }
    // Beats accepted but not spawned yet are dropped.
    void DropPending() { nbrToSpawn = 0; }
    // While a section of the song loops, only its beats spawn (null: no loop).
    void FollowLoop(const PracticeLoop* loop) { loop_ = loop; }

    // The beat callback of the song: counts it unless it comes too soon after the last.
    void newSpawn();
    void spawnStep(float deltaTime);
    void spawnObs();
    void stockObstacles(std::size_t count);
    // Back to the idle obstacles.
    void takeOff(const infoObs& obs);
    void clearObstacles();
    // The song went back: nothing in flight or pending stays.
    void StartOver();
    // The oldest obstacle leaves play (hit).
    void TakeOldest();
    // That obstacle leaves play, wherever it is in the queue.
    void Remove(const ObsData* obs);
    // Everything stops where it is.
    void Freeze();

  private:
    friend struct PlayMenuAccess;

    void drawFreshColor(platform::Image* image);
    void drawLine();

    const PlayLanes& lanes_;
    platform::Engine* eng_ = nullptr;
    const PracticeLoop* loop_ = nullptr;
};

}  // namespace lanefall
