#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "app/GameComponents.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/PlayMenuAccess.hpp"
#include "support/TestEngine.hpp"
#include "ui/UiManager.hpp"

namespace lanefall::testing {

// One press against one obstacle, and what it scored.
struct JudgedPress {
    float travelTime = 0;  // the obstacle's, which sets its speed
    int lanesAway = 0;     // from the marker to the obstacle's lane
    int earlyMs = 0;       // the press before the beat (negative: after it)
    float between = 0;     // seconds before the frame that reads it the press was made
    int points = -1;       // -1: no hit
    bool lost = false;     // the game ended
};

// The real play screen on five lanes, no song, 60 frames a second: one obstacle at a time runs
// down slot 3 at the speed of a travel time while the marker stands some lanes away, and a key
// is pressed as a player would (Space on the marker's own lane, the lane's number key
// otherwise) a chosen time before or after the obstacle reaches its target point, and some
// time before the frame that reads the press (a press between frames).
class JudgementRig {
  public:
    static constexpr float kFrameTime = 1.0f / 60;
    // The shortest travel time the top level comes down to, song after song.
    static constexpr float kShortestTravel = 1.0f;

    JudgedPress Press(float travelTime, int lanesAway, int earlyMs, float between = 0) {
        if (play == nullptr) build();
        constexpr int kLane = 3;
        constexpr int kFrames = 30;  // from the obstacle's placing to the press
        JudgedPress out{travelTime, lanesAway, earlyMs, between};
        PlayMenuAccess::scoring(*play).listCurrScore.clear();
        PlayMenuAccess::spawns(*play).timeDest = travelTime;
        PlayMenuAccess::spawnObs(*play);
        const PlayMenu::infoObs obs = play->spawns().allObj.back();
        play->lanes().currentLines[kLane]->SpawnThisObj(*obs.ThisData, travelTime);
        // kFrames steps less `between` bring it earlyMs short of its target point.
        obs.ThisObj->transform().localPosition.y =
            obs.ThisData->Destination.y +
            obs.ThisData->MoveSpeed *
                (kFrames * kFrameTime - between + static_cast<float>(earlyMs) / 1000);
        const int marker = kLane - lanesAway;
        PlayMenuAccess::marker(*play).posTarget = marker;
        play->marker().Target->localPosition =
            play->lanes().TargetPos[static_cast<std::size_t>(marker)]->localPosition;
        PlayMenuAccess::marker(*play).currMove = 0;
        PlayMenuAccess::marker(*play).isMoving = false;
        PlayMenuAccess::marker(*play).check = false;
        const platform::Key key =
            lanesAway == 0
                ? platform::Key::Space
                : static_cast<platform::Key>(static_cast<int>(platform::Key::Num1) + kLane);
        const std::uint64_t at = t->engine.FrameCount() + kFrames;
        t->backend.PressAt(at, key, between);
        t->backend.ReleaseAt(at + 1, key);
        t->Frames(kFrames + 40);
        if (play->scoring().listCurrScore.size() == 1)
            out.points = play->scoring().listCurrScore.front();
        out.lost = play->flow().gameOver;
        // Anything but a clean hit leaves the screen in a state the next press must not meet.
        if (out.lost || out.points < 0 || !play->spawns().allObj.empty()) play = nullptr;
        return out;
    }

    // Every level's travel time in every mode, and the top level's shortest.
    std::vector<float> TravelTimes() {
        if (play == nullptr) build();
        std::vector<float> times{kShortestTravel};
        for (const LevelScriptable& level : Manager::Game()->AllLevel)
            times.push_back(level.InfoLevel.TimeToDestination);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        return times;
    }

  private:
    void build() {
        play = nullptr;
        t.reset();  // one engine at a time: the manager registry is the one global
        t = std::make_unique<TestEngine>();
        RegisterGameComponents(t->engine.templates().Components());
        t->store.SetString("tuto", "Ok");
        t->engine.LoadScene(t->engine.assets().Load("scene"), "scene.json");
        t->Frames(1, kFrameTime);
        // Home is not left on top of the play screen: its buttons would take Space.
        Manager::UI()->CloseMenu(MenuType::Home);
        auto* screen = dynamic_cast<PlayMenu*>(Manager::UI()->GetMenu(MenuType::Play));
        screen->gameObject().SetActive(true);
        screen->IsActive = true;
        PlayMenuAccess::flow(*screen).gameOver =
            true;  // keeps the end of the lanes' slides from asking for a song
        PlayMenuAccess::setSpawner(*screen, 5);
        for (int i = 0; i < 600 && screen->lanes().checkRdy != 0; ++i) t->engine.RunFrame();
        t->Frames(1);
        PlayMenuAccess::flow(*screen).gameOver = false;
        PlayMenuAccess::marker(*screen).canMove = true;
        PlayMenuAccess::marker(*screen).autoValidate = false;
        play = screen;
    }

    std::unique_ptr<TestEngine> t;
    PlayMenu* play = nullptr;
};

}  // namespace lanefall::testing
