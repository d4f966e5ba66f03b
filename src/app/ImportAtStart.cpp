/*
 * Imports files by working the game's own menus, one step per frame. ImportAtStart queues the file
 * dialog's answers and puts a component in the scene; that component goes from the Home menu to
 * the import menu, opens the file and then watches for a refusal or for the play screen. The
 * outcome is shared with the caller, who can poll it while frames run.
 */
#include "app/ImportAtStart.hpp"

#include "core/Manager.hpp"
#include "menus/BonusMenu.hpp"
#include "menus/HomeMenu.hpp"
#include "platform/Backend.hpp"
#include "platform/Engine.hpp"
#include "platform/listen/BeatListener.hpp"
#include "platform/scene/GameObject.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

namespace {

// Waits for each menu to take presses, then does what the player would.
class CommandLineImport final : public platform::Component {
  public:
    std::shared_ptr<ImportOutcome> outcome = std::make_shared<ImportOutcome>();
    // On a virtual clock the frames must not race the listening: they wait for it.
    bool waitForListening = false;

    // The two flags make this a small state machine: an update takes at most one branch, and a
    // menu that isn't active yet means trying again next frame.
    void OnUpdate() override {
        UiManager* ui = Manager::UI();
        if (ui == nullptr) return;
        auto* bonus = dynamic_cast<BonusMenu*>(ui->GetMenu(MenuType::Bonus));
        auto* home = dynamic_cast<HomeMenu*>(ui->GetMenu(MenuType::Home));
        // Giving up here leaves refused false, so the caller does not see this as a refusal.
        if (bonus == nullptr || home == nullptr) {
            engine().log().Error("--import: this build has no import menu");
            gameObject().SetActive(false);
            return;
        }
        if (!entered) {
            if (!home->IsActive) return;
            home->NewMenuButton();
            entered = true;
        } else if (!asked) {
            if (!bonus->IsActive) return;
            // Counted before openFile, so that a refusal made during the call itself is noticed on
            // the next update.
            refusalsBefore = bonus->Refusals();
            bonus->openFile();
            asked = true;
        } else if (bonus->Refusals() != refusalsBefore) {
            outcome->refused = true;
            gameObject().SetActive(false);
        } else if (waitForListening && bonus->listening) {
            // Blocks inside the frame, so no further frame is run until the listening is done. A
            // refusal is checked first and ends the import without waiting.
            bonus->listening->Wait();
        } else if (ui->GetMenu(MenuType::Play) != nullptr &&
                   ui->GetMenu(MenuType::Play)->gameObject().activeSelf()) {
            // The play screen is up, so the import has done its work and the object switches
            // itself off.
            gameObject().SetActive(false);
        }
    }

  private:
    bool entered = false;
    bool asked = false;
    std::size_t refusalsBefore = 0;
};

}  // namespace

std::shared_ptr<const ImportOutcome> ImportAtStart(platform::Engine& engine,
                                                   const std::string& song,
                                                   const std::string& delays,
                                                   bool waitForListening) {
    // Both answers are queued before the component exists, the song first and then the delays.
    engine.backend().Files().AnswerInAdvance(song);
    engine.backend().Files().AnswerInAdvance(delays);
    auto& import =
        engine.scene().CreateObject("CommandLineImport").AddComponent<CommandLineImport>();
    import.waitForListening = waitForListening;
    // Shared ownership keeps the outcome readable even if the component is gone.
    return import.outcome;
}

}  // namespace lanefall
