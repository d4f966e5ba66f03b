#include <algorithm>
#include <cmath>

#include "core/Manager.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void PlayMenu::MoveTarget(bool goRight) {
    setMoveTarget(goRight, 1);
}

void PlayMenu::MoveTargetDouble(bool goRight) {
    setMoveTarget(goRight, 2);
}

void PlayMenu::MoveTargetPoint(int point, bool) {
    movePoint(point, false);
}

void PlayMenu::MoveTargetPoint(int point) {
    movePoint(point, false);
}

void PlayMenu::TapLane(int point) {
    if (point == posTarget && !isMoving && canMove && !paused) {
        UseButton();
        return;
    }
    movePoint(point, false);
}

bool PlayMenu::shiftHeld() const {
    return engine().input().GetKey(platform::Key::LeftShift);
}

void PlayMenu::serveQueue() {
    if (getPoints.empty() || !canMove || isMoving) return;
    int point = getPoints.front();
    getPoints.erase(getPoints.begin());
    movePoint(point, false);
    check = true;
}

void PlayMenu::autoPlay(float deltaTime) {
    if (!autoValidate || check || allObj.empty()) return;
    const infoObs& oldest = allObj.front();
    ObsData& o = *oldest.ThisData;
    const int lane = o.Parent != nullptr ? o.Parent->Line : 0;
    if (posTarget == lane) {
        waitTime += deltaTime;
        if (waitTime > 0.175f) {
            waitTime = 0;
            check = true;
            int beside = posTarget >= 3 ? posTarget - 1 : (posTarget == 2 ? 1 : posTarget + 1);
            movePoint(beside, false);
        }
        return;
    }
    platform::Vector3 at = oldest.ThisObj->transform().localPosition;
    float dx = o.Destination.x - at.x;
    float dy = o.Destination.y - at.y;
    if (o.CheckDetect && std::sqrt(dx * dx + dy * dy) < 20) {
        check = true;
        movePoint(lane, false);
        waitTime = 0;
    }
}

void PlayMenu::readKeys() {
    const platform::Input& input = engine().input();
    // A slide that a key starts is judged at the key's own moment.
    keyEarly = input.ActionDownEarly(platform::Action::MoveLeft);
    if (input.GetActionDown(platform::Action::MoveLeft)) MoveTarget(false);
    keyEarly = input.ActionDownEarly(platform::Action::MoveRight);
    if (input.GetActionDown(platform::Action::MoveRight)) MoveTarget(true);
    if (input.GetActionDown(platform::Action::Hit))
        UseButton(input.ActionDownEarly(platform::Action::Hit));
    if (input.GetActionDown(platform::Action::QuickRestart)) {
        QuickRestart();
        return;
    }
    // The template's own keys (lane jumps, double moves, A and D) yield to a key the player
    // bound to an action.
    for (const keyCodeInfo& entry : allKeyCode)
        if (input.GetKeyDown(entry.thisKey) && entry.MoveDirection &&
            !input.Bindings().ActionOf(entry.thisKey)) {
            keyEarly = input.KeyDownEarly(entry.thisKey);
            entry.MoveDirection();
        }
    keyEarly = 0;
}

void PlayMenu::setMoveTarget(bool goRight, int nbrMove) {
    if (!canMove || gameOver || paused) return;
    if (shiftHeld()) nbrMove *= 2;
    if (goRight) {
        if (currMove < 0) currMove = 0;
        ++currMove;
    } else {
        if (currMove > 0) currMove = 0;
        --currMove;
    }
    movingTarget(false, nbrMove);
}

void PlayMenu::movingTarget(bool, int nbrMove) {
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
    auto allowed = [this](int slot) {
        return posCheck.x <= static_cast<float>(slot) && static_cast<float>(slot) < posCheck.y;
    };
    posTarget = candidate;
    if (!allowed(posTarget) && nbrMove == 2) posTarget += fallback;
    if (!allowed(posTarget)) {
        currMove = 0;
        posTarget = old;
        return;
    }
    isMoving = true;
    slideTo(posTarget);
}

void PlayMenu::movePoint(int point, bool) {
    if (!canMove || paused) return;
    if (point == posTarget && !autoValidate) return;
    if (gameOver) return;
    if (isMoving && point != posTarget) {
        getPoints.push_back(point);
        return;
    }
    point = std::clamp(point, static_cast<int>(posCheck.x), static_cast<int>(posCheck.y) - 1);
    posTarget = point;
    slideTo(posTarget);
}

void PlayMenu::slideTo(int point) {
    if (point < 0 || point >= static_cast<int>(TargetPos.size())) return;
    platform::Vector3 to = TargetPos[static_cast<std::size_t>(point)]->localPosition;
    float time = platform::Vector3::Distance(Target->localPosition, to) / SpeedTarget;
    if (++lastTicket == 0) ++lastTicket;  // 0 is no slide
    const std::uint32_t ticket = lastTicket;
    slidePress& press = slidePresses[ticket % slidePresses.size()];
    // A slide whose record is taken over holds its obstacle no longer.
    if (press.aimed != nullptr && press.aimed->AimedBy == press.ticket) press.aimed->AimedBy = 0;
    press = {ticket, engine().PressTime(keyEarly), engine().FrameCount(), nullptr};
    // The press is for the oldest obstacle when the slide goes to its lane.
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

void PlayMenu::autoMove(std::uint32_t ticket) {
    slidePress& press = slidePresses[ticket % slidePresses.size()];
    const bool own = press.ticket == ticket;
    // A record taken over by later slides: the end itself is the best moment left.
    const double pressTime = own ? press.pressTime : engine().Time();
    const std::uint64_t pressFrame = own ? press.pressFrame : engine().FrameCount();
    if (!allObj.empty()) {
        const ObsData& o = *allObj.front().ThisData;
        if (o.CheckDetect && o.Parent != nullptr && o.Parent->Line == posTarget)
            hitAt(pressTime, pressFrame);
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
