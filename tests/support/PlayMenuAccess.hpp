#pragma once

#include "gameplay/PlayMenu.hpp"

namespace lanefall {

// The private steps of the play screen that tests and benches drive directly.
struct PlayMenuAccess {
    static void checkScore(PlayMenu& m, float d) { m.checkScore(d); }
    static void setSpawner(PlayMenu& m, int n) { m.setSpawner(n); }
    static void newSpawn(PlayMenu& m) { m.newSpawn(); }
    static void spawnObs(PlayMenu& m) { m.spawnObs(); }
    static void nextMusic(PlayMenu& m) { m.nextMusic(); }
    static void clearObstacles(PlayMenu& m) { m.clearObstacles(); }
    static bool forgiveMiss(PlayMenu& m, ObsData* missed = nullptr) {
        return m.forgiveMiss(missed);
    }
};

}  // namespace lanefall
