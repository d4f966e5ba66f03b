/*
 * Fills the component registry with the game's own classes, pairing each type with the text that
 * stands for it in a template. The pairs are written out by hand in one function, so this is the
 * place where the program's layers meet and the one to extend when a component is added.
 */
#include "app/GameComponents.hpp"

#include "ads/AdsManager.hpp"
#include "audio/AudioManager.hpp"
#include "audio/MIDIPlayer.hpp"
#include "core/EventManager.hpp"
#include "core/GarbageManager.hpp"
#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayHud.hpp"
#include "gameplay/PlayMenu.hpp"
#include "gameplay/PracticeLoop.hpp"
#include "menus/BonusMenu.hpp"
#include "menus/CalibrationMenu.hpp"
#include "menus/ContainerDetail.hpp"
#include "menus/CreditsMenu.hpp"
#include "menus/HelpMenu.hpp"
#include "menus/HomeMenu.hpp"
#include "menus/ModeMenu.hpp"
#include "menus/OptionsMenu.hpp"
#include "menus/OverMenu.hpp"
#include "menus/ScoreMenu.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/Transition.hpp"
#include "ui/UiManager.hpp"
#include "visuals/JobsManager.hpp"
#include "visuals/RotateCube.hpp"

namespace lanefall {

void RegisterGameComponents(platform::ComponentRegistry& registry) {
    // The compiler checks the type but not the string, so a mistyped name still builds. Renaming a
    // class leaves its string as it was, and templates that use the old name go on matching it.
    registry.Register<Manager>("Manager");
    registry.Register<GarbageManager>("GarbageManager");
    registry.Register<EventManager>("EventManager");
    registry.Register<AudioManager>("AudioManager");
    registry.Register<UiManager>("UiManager");
    registry.Register<Transition>("Transition");
    // The string follows the class's spelling letter for letter, and a template has to write it
    // the same way.
    registry.Register<GameManger>("GameManger");
    registry.Register<LineController>("LineController");
    registry.Register<ObsData>("ObsData");
    registry.Register<PlayMenu>("PlayMenu");
    registry.Register<PlayHud>("PlayHud");
    registry.Register<PracticeLoop>("PracticeLoop");
    registry.Register<JobsManager>("JobsManager");
    registry.Register<RotateCube>("RotateCube");
    registry.Register<AdsManager>("AdsManager");
    registry.Register<MIDIPlayer>("MIDIPlayer");
    registry.Register<HomeMenu>("HomeMenu");
    registry.Register<HelpMenu>("HelpMenu");
    registry.Register<CreditsMenu>("CreditsMenu");
    registry.Register<ScoreMenu>("ScoreMenu");
    registry.Register<OverMenu>("OverMenu");
    registry.Register<ModeMenu>("ModeMenu");
    registry.Register<ContainerDetail>("ContainerDetail");
    registry.Register<BonusMenu>("BonusMenu");
    registry.Register<OptionsMenu>("OptionsMenu");
    // A further component needs its header included above as well as its line here.
    registry.Register<CalibrationMenu>("CalibrationMenu");
}

}  // namespace lanefall
