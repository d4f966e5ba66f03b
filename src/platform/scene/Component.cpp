/*
 * Ties a component to its object and, through the object's scene, to the host that supplies the
 * scheduler and the log. The link is owner_, which GameObject fills in when it attaches the
 * component, so a constructor can't yet use the transform or start routines.
 */
#include "platform/scene/Component.hpp"

#include "platform/base/Log.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneHost.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall::platform {

Transform& Component::transform() const {
    return owner_->transform();
}
std::string_view Component::RoutineHostName() const {
    return owner_->Name();
}

static SceneHost& hostOf(const GameObject& object) {
    return object.scene().host();
}

bool Component::IsActiveAndEnabled() const {
    return enabled && !destroyed_ && owner_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // The enabled flag isn't asked: a disabled component on an active object can still start a
    // routine.
    if (destroyed_ || !owner_->activeInHierarchy()) {
        hostOf(*owner_).log().Error("Routine couldn't be started because the game object '" +
                                    owner_->Name() + "' is inactive!");
        return {};
    }
    return hostOf(*owner_).scheduler().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) {
    hostOf(*owner_).scheduler().Stop(handle);
}

void Component::StopAllRoutines() {
    // Works because StartRoutine gave the scheduler this same pointer as the host.
    hostOf(*owner_).scheduler().StopAllOf(this);
}

void Component::Configure(const ComponentConfig& config) {
    // A component without authored fields accepts an empty object only, so typos show up.
    if (!config.Values().is_null() && !config.Values().empty())
        config.Fail("takes no authored fields");
}

}  // namespace lanefall::platform
