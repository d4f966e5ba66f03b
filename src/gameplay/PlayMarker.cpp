/*
 * Turns requests from keys, taps, the queue and autoplay into slides of the marker between slots,
 * and the end of a slide into a hit when the oldest obstacle is due on that lane. Relative moves
 * go through setMoveTarget and movingTarget, absolute ones through movePoint; both end in slideTo,
 * whose tween calls autoMove when it is done. isMoving, set by relative moves alone, holds back
 * the next one, and check holds back autoplay, until autoMove clears them. Between Open and Launch
 * canMove is false and requests are dropped.
 */
#include "gameplay/PlayMarker.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Manager.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayLanes.hpp"
#include "gameplay/PlaySpawner.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void PlayMarker::Configure(const platform::ComponentConfig& config) {
    eng_ = &config.engine();
    config.Read("autoValidate", autoValidate);
    config.Read("SpeedTarget", SpeedTarget);
    std::string ref;
    // The curve is optional and stays linear when not named, while a missing Target is a
    // configuration failure.
    if (config.Read("CurveTarget", ref)) {
        try {
            CurveTarget = platform::AnimationCurve::FromJson(eng_->assets().Load(ref));
        } catch (const std::exception& e) {
            config.Fail(e.what());
        }
    }
    if (!config.Read("Target", ref)) config.Fail("needs Target");
    Target = &config.Node(ref).transform();
}

void PlayMarker::Initialize(Hooks hooks) {
    hooks_ = std::move(hooks);
    getPoints.clear();
    getPoints.reserve(16);
}

void PlayMarker::Open(int slot) {
    getPoints.clear();
    canMove = false;
    posTarget = slot;
}

void PlayMarker::Launch() {
    canMove = true;
    currMove = 0;
}

void PlayMarker::MoveTarget(bool goRight) {
    setMoveTarget(goRight, 1);
}

void PlayMarker::MoveTargetDouble(bool goRight) {
    setMoveTarget(goRight, 2);
}

void PlayMarker::MoveTargetPoint(int point) {
    movePoint(point);
}

// A tap on the lane where the marker rests hits at once, since a slide of no length would only
// delay it. Any other tap is a move, and the hit then comes from autoMove.
void PlayMarker::TapLane(int point) {
    if (point == posTarget && !isMoving && canMove && !hooks_.paused()) {
        hooks_.hit(eng_->PressTime(0), eng_->FrameCount());
        return;
    }
    movePoint(point);
}

bool PlayMarker::shiftHeld() const {
    return eng_->input().GetKey(platform::Key::LeftShift);
}

// Takes one waiting slot per call, and only while no relative move runs. The entry is erased
// before movePoint, which may append to the same list.
void PlayMarker::serveQueue() {
    if (getPoints.empty() || !canMove || isMoving) return;
    int point = getPoints.front();
    getPoints.erase(getPoints.begin());
    movePoint(point);
    check = true;
}

void PlayMarker::autoPlay(float deltaTime) {
    const std::vector<infoObs>& allObj = spawner_.view().allObj;
    if (!autoValidate || check || allObj.empty()) return;
    const infoObs& oldest = allObj.front();
    ObsData& o = *oldest.ThisData;
    const int lane = o.Parent != nullptr ? o.Parent->Line : 0;
    if (posTarget == lane) {
        waitTime += deltaTime;
        // Autoplay stays on the obstacle's lane for 0.175 s of accumulated frame time, then steps
        // aside so that it can slide back in, because its hits come from the end of a slide. From
        // slots 0 to 4 it steps to 1, 2, 1, 2 and 3.
        if (waitTime > 0.175f) {
            waitTime = 0;
            check = true;
            int beside = posTarget >= 3 ? posTarget - 1 : (posTarget == 2 ? 1 : posTarget + 1);
            movePoint(beside);
        }
        return;
    }
    platform::Vector3 at = oldest.ThisObj->transform().localPosition;
    float dx = o.Destination.x - at.x;
    float dy = o.Destination.y - at.y;
    if (o.CheckDetect && std::sqrt(dx * dx + dy * dy) < 20) {
        check = true;
        movePoint(lane);
        waitTime = 0;
    }
}

void PlayMarker::setMoveTarget(bool goRight, int nbrMove) {
    if (!canMove || hooks_.over() || hooks_.paused()) return;
    if (shiftHeld()) nbrMove *= 2;
    // The sign of currMove is the direction. Turning round first drops what was left the other
    // way, so a count of -2 becomes 1 on a press to the right, not -1.
    if (goRight) {
        if (currMove < 0) currMove = 0;
        ++currMove;
    } else {
        if (currMove > 0) currMove = 0;
        --currMove;
    }
    movingTarget(nbrMove);
}

void PlayMarker::movingTarget(int nbrMove) {
    if (isMoving) return;
    int candidate = 0;
    int fallback = 0;
    if (currMove >= 1) {
        --currMove;
        candidate = posTarget + nbrMove;
        fallback = -1;
    } else if (currMove == 0) {
        return;
    } else {
        ++currMove;
        candidate = posTarget - nbrMove;
        fallback = 1;
    }
    const int old = posTarget;
    posTarget = candidate;
    // A double step that would leave the lanes shortens to a single one: with slots 0 to 4 in use,
    // 3 + 2 gives 5, which falls back to 4. A step of four is not shortened and is refused at the
    // edge.
    if (!lanes_.Allows(posTarget) && nbrMove == 2) posTarget += fallback;
    if (!lanes_.Allows(posTarget)) {
        currMove = 0;
        posTarget = old;
        return;
    }
    isMoving = true;
    slideTo(posTarget);
}

void PlayMarker::movePoint(int point) {
    if (!canMove || hooks_.paused()) return;
    if (point == posTarget && !autoValidate) return;
    if (hooks_.over()) return;
    if (isMoving && point != posTarget) {
        getPoints.push_back(point);
        return;
    }
    const platform::Vector2 range = lanes_.view().posCheck;
    // posCheck.y is exclusive, hence the minus one: with a range of 1 to 4, slot 0 becomes 1 and
    // slot 4 becomes 3.
    point = std::clamp(point, static_cast<int>(range.x), static_cast<int>(range.y) - 1);
    posTarget = point;
    slideTo(posTarget);
}

void PlayMarker::slideTo(int point) {
    const std::vector<platform::Transform*>& targets = lanes_.view().TargetPos;
    if (point < 0 || point >= static_cast<int>(targets.size())) return;
    platform::Vector3 to = targets[static_cast<std::size_t>(point)]->localPosition;
    float time = platform::Vector3::Distance(Target->localPosition, to) / SpeedTarget;
    if (++lastTicket == 0) ++lastTicket;  // 0 is no slide
    const std::uint32_t ticket = lastTicket;
    // Eight records are reused in turn, so ticket 9 takes the place of ticket 1. The old record
    // must let go of its obstacle before it is overwritten, or AimedBy would name a slide that can
    // no longer clear it.
    slidePress& press = slidePresses[ticket % slidePresses.size()];
    // A slide whose record is taken over holds its obstacle no longer.
    if (press.aimed != nullptr && press.aimed->AimedBy == press.ticket) press.aimed->AimedBy = 0;
    press = {ticket, eng_->PressTime(keyEarly), eng_->FrameCount(), nullptr};
    // The press is for the oldest obstacle when the slide goes to its lane.
    const std::vector<infoObs>& allObj = spawner_.view().allObj;
    if (!allObj.empty()) {
        ObsData& o = *allObj.front().ThisData;
        if (o.IsActive && o.Parent != nullptr && o.Parent->Line == point) {
            o.AimedBy = ticket;
            press.aimed = &o;
        }
    }
    Manager::UI()->UiPosition(
        Target, to, time, [this, ticket] { autoMove(ticket); }, 100, &CurveTarget);
}

void PlayMarker::autoMove(std::uint32_t ticket) {
    slidePress& press = slidePresses[ticket % slidePresses.size()];
    const bool own = press.ticket == ticket;
    // A record taken over by later slides: the end itself is the best moment left.
    const double pressTime = own ? press.pressTime : eng_->Time();
    const std::uint64_t pressFrame = own ? press.pressFrame : eng_->FrameCount();
    const std::vector<infoObs>& allObj = spawner_.view().allObj;
    // The lane is compared with posTarget as it is now, not with the slot this slide was sent to,
    // since a later move may have changed it.
    if (!allObj.empty()) {
        const ObsData& o = *allObj.front().ThisData;
        if (o.CheckDetect && o.Parent != nullptr && o.Parent->Line == posTarget)
            hooks_.hit(pressTime, pressFrame);
    }
    if (own) {
        // Missed after all (the slide ended elsewhere) if it has left its zone meanwhile.
        if (press.aimed != nullptr && press.aimed->AimedBy == ticket) press.aimed->AimedBy = 0;
        press = {};
    }
    check = false;
    isMoving = false;
}

}  // namespace lanefall
