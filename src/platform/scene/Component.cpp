#include "platform/scene/Component.hpp"

#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall::platform {

Transform& Component::transform() const {
    return owner_->transform();
}
Engine& Component::engine() const {
    return owner_->engine();
}

bool Component::IsActiveAndEnabled() const {
    return enabled && !destroyed_ && owner_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (destroyed_ || !owner_->activeInHierarchy()) {
        engine().log().Error("Routine couldn't be started because the game object '" +
                             owner_->Name() + "' is inactive!");
        return {};
    }
    return engine().scheduler().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) {
    engine().scheduler().Stop(handle);
}

void Component::StopAllRoutines() {
    engine().scheduler().StopAllOf(this);
}

void Component::Configure(const ComponentConfig& config) {
    // A component without authored fields accepts an empty object only, so typos show up.
    if (!config.Values().is_null() && !config.Values().empty())
        config.Fail("takes no authored fields");
}

}  // namespace lanefall::platform
