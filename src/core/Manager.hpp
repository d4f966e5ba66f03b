#pragma once

#include <string>

#include "platform/scene/Component.hpp"

namespace lanefall {

class AdsManager;
class AudioManager;
class EventManager;
class GameManger;
class GarbageManager;
class JobsManager;
class UiManager;

// The manager host: sits on the first scene's root object and starts the seven managers in
// their fixed order. Its static slots are the game's one registry; a slot is empty (null)
// until its manager has been found, and stays empty when none was.
class Manager : public platform::Component {
  public:
    static EventManager* Event() { return evnt; }
    static GameManger* Game() { return game; }
    static UiManager* UI() { return ui; }
    static AudioManager* Aud() { return aud; }
    static JobsManager* Job() { return job; }
    static AdsManager* ADS() { return ads; }
    static GarbageManager* Garbage() { return garbage; }

    void OnCreate() override;
    void OnDestroy() override;

  private:
    template <typename T>
    void InitializeManager(T*& slot);
    void InitializeManagers();

    static Manager* mainManagerInstance;
    static EventManager* evnt;
    static GameManger* game;
    static UiManager* ui;
    static AudioManager* aud;
    static JobsManager* job;
    static AdsManager* ads;
    static GarbageManager* garbage;
};

}  // namespace lanefall
