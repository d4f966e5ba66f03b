/*
 * Starts the managers found under the host's object and publishes each one in a static slot, which
 * other code reads through the accessors. The first host to be created takes charge, survives
 * scene loads and fills the slots in a fixed order. A later host destroys its own object and
 * leaves the slots as they are.
 */
#include "core/Manager.hpp"

#include "ads/AdsManager.hpp"
#include "audio/AudioManager.hpp"
#include "core/EventManager.hpp"
#include "core/GarbageManager.hpp"
#include "gameplay/GameManger.hpp"
#include "platform/Engine.hpp"
#include "platform/base/TypeName.hpp"
#include "ui/UiManager.hpp"
#include "visuals/JobsManager.hpp"

namespace lanefall {

Manager* Manager::mainManagerInstance = nullptr;
EventManager* Manager::evnt = nullptr;
GameManger* Manager::game = nullptr;
UiManager* Manager::ui = nullptr;
AudioManager* Manager::aud = nullptr;
JobsManager* Manager::job = nullptr;
AdsManager* Manager::ads = nullptr;
GarbageManager* Manager::garbage = nullptr;

void Manager::OnCreate() {
    engine().SetTargetFrameRate(60);
    if (mainManagerInstance != nullptr) {
        // A scene loaded again brings its own host; the first one stays in charge.
        engine().scene().Destroy(gameObject());
        return;
    }
    engine().scene().DontDestroyOnLoad(gameObject());
    mainManagerInstance = this;
    InitializeManagers();
}

void Manager::OnDestroy() {
    // A surplus host passes through here as well; without this test its end would empty the slots
    // of the host in charge.
    if (mainManagerInstance != this) return;
    // The run (or the test's engine) ends: leave a clean registry for the next one.
    mainManagerInstance = nullptr;
    evnt = nullptr;
    game = nullptr;
    ui = nullptr;
    aud = nullptr;
    job = nullptr;
    ads = nullptr;
    garbage = nullptr;
}

template <typename T>
void Manager::InitializeManager(T*& slot) {
    platform::Log& log = engine().log();
    log.Debug("Initializing managers");
    std::vector<T*> found = gameObject().GetComponentsInChildren<T>();
    std::string name = platform::TypeName<T>();
    if (found.empty()) {
        log.Error("No manager of type: " + name + " found.");
        return;
    }
    // The slot is filled before Initialize runs, so the manager can already be reached through its
    // accessor during its own set-up.
    slot = found.front();
    slot->Initialize();
    if (found.size() > 1) {
        log.Error("Found " + std::to_string(found.size()) + " managers of type " + name);
        // Starts at 1 because the manager at index 0 is the one in use; the extras are never
        // initialized.
        for (std::size_t i = 1; i < found.size(); ++i)
            engine().scene().Destroy(found[i]->gameObject());
    }
}

void Manager::InitializeManagers() {
    // The order matters to code run from Initialize: it finds the slots above its own already
    // handled and those below still null. The audio manager, for instance, comes after the event
    // bus but before the UI.
    InitializeManager(garbage);
    InitializeManager(evnt);
    InitializeManager(aud);
    InitializeManager(ui);
    InitializeManager(game);
    InitializeManager(job);
    InitializeManager(ads);
}

}  // namespace lanefall
