#pragma once

#include "gameplay/PlayMenu.hpp"

namespace lanefall {

// The private steps of the play screen that tests and benches drive directly, and its parts'
// state for a test to set up a situation that play would take long to reach.
struct PlayMenuAccess {
    static void checkScore(PlayMenu& m, float d) { m.scoring_.checkScore(d); }
    static void setSpawner(PlayMenu& m, int n) { m.setSpawner(n); }
    static void newSpawn(PlayMenu& m) { m.spawner_.newSpawn(); }
    static void spawnObs(PlayMenu& m) { m.spawner_.spawnObs(); }
    static void nextMusic(PlayMenu& m) { m.nextMusic(); }
    static void clearObstacles(PlayMenu& m) { m.spawner_.clearObstacles(); }
    static bool forgiveMiss(PlayMenu& m, ObsData* missed = nullptr) {
        return m.forgiveMiss(missed);
    }

    static PlayMenuState& flow(PlayMenu& m) { return m; }
    static PlayLanesState& lanes(PlayMenu& m) { return m.lanes_; }
    static PlaySpawnerState& spawns(PlayMenu& m) { return m.spawner_; }
    static PlayMarkerState& marker(PlayMenu& m) { return m.marker_; }
    static PlayScoringState& scoring(PlayMenu& m) { return m.scoring_; }
    static PlayPauseState& pauseLoss(PlayMenu& m) { return m.pause_; }
};

}  // namespace lanefall
