#include "gameplay/LineController.hpp"

#include "gameplay/ObsData.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

void LineController::readPoints() {
    if (pointsRead) return;
    platform::Transform& t = transform();
    if (t.childCount() < 3) return;  // the lane template check reports this at load
    pointsRead = true;
    pos = t.GetChild(0)->localPosition;
    posTarget = t.GetChild(1)->localPosition;
    dist = pos.y - posTarget.y;
    ParentGarbage = t.GetChild(2);
}

void LineController::SpawnThisObj(ObsData& thisObj, float timeDest) {
    // A lane used in the frame it was placed has not had its first-activation step yet.
    readPoints();
    thisObj.Parent = this;
    thisObj.transform().SetParent(ParentGarbage);
    thisObj.transform().localPosition = pos;
    thisObj.CalculMoveSpeed(timeDest, dist, posTarget);
}

}  // namespace lanefall
