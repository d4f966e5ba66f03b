/*
 * Joins an obstacle to the game manager's mover for its lifetime and sets it travelling; after
 * CalculMoveSpeed the mover advances it on each step.
 */
#include "gameplay/ObsData.hpp"

#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/ObsMoveTarget.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall {

void ObsData::Configure(const platform::ComponentConfig& config) {
    config.Read("SizeTarget", SizeTarget);
}

void ObsData::OnCreate() {
    if (GameManger* game = Manager::Game()) {
        mover = &game->obsMover;
        mover->Add(*this);
    }
}

void ObsData::OnDestroy() {
    // mover stays null when no game manager existed at creation.
    if (mover != nullptr) mover->Remove(*this);
    mover = nullptr;
}

void ObsData::CalculMoveSpeed(float timeDest, float totalTravel, platform::Vector3 target) {
    // 1600 units in 2 seconds gives 800 a second; timeDest must be above zero.
    MoveSpeed = totalTravel / timeDest;
    CheckDetect = false;
    IsActive = false;
    AimedBy = 0;
    Destination = target;
    Direction = {0, -1, 0};
    IsActive = true;
}

}  // namespace lanefall
