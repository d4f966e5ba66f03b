// Position and scale tweens, and the scatter that usually comes before them.
#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Engine.hpp"
#include "platform/draw/Image.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

using platform::Transform;
using platform::Vector2;
using platform::Vector3;

namespace {
// Closer than this to its target, an element lands (which also cuts an overshoot short).
constexpr float kLandingDistance = 0.05f;

const char* const kPositionTween = "Position tween";
const char* const kScaleTween = "Scale tween";

// One step of one element on a position or a scale: the landing keeps the element's own z.
void stepValue(Vector3& value, Vector3 start, Vector3 target, float time,
               const platform::AnimationCurve& curve) {
    // The distance is measured from where the element is now, not from its start, so one already
    // within 0.05 of its target lands at once. On one axis from 0 to 100, a curve value of 1.0003
    // gives 100.03; the next step finds it 0.03 away and sets 100.
    if (time < 1 && Vector3::Distance(value, target) > kLandingDistance)
        value = Vector3::LerpUnclamped(start, target, curve.Evaluate(time));
    else
        value = {target.x, target.y, value.z};
}

// A scale tween at its callback point: a round trip turns back there (true: swap the ends, the
// clock restarts); otherwise the callback runs, once.
bool turnsBack(float& time, float waitPourc, bool& backNormal, UiManager::Action& thisAct) {
    // waitPourc is a percentage of the duration: at 50 the point comes once time reaches 0.5. Up
    // to 100 it is reached before the tween can end; above 100 the tween may end first.
    if (time * 100 < waitPourc) return false;
    if (backNormal) {
        // Cleared so that reaching the point again on the way back runs the callback instead of
        // turning once more.
        backNormal = false;
        time = 0;
        return true;
    }
    // Emptied before the call, so later steps find nothing left to run.
    if (thisAct) std::exchange(thisAct, nullptr)();
    return false;
}
}  // namespace

// Checked before a step moves anything, so a failing step leaves every element in place.
bool UiManager::anyGone(const std::vector<tweenElement>& elements) {
    // An empty tweenElement, stored below for a null Transform, also counts as gone, so one null
    // in a list stops the whole tween.
    return std::any_of(elements.begin(), elements.end(),
                       [](const tweenElement& e) { return e.get() == nullptr; });
}

// An object marked destroyed counts as gone even while something still keeps it in memory. The
// result is a plain pointer with no hold on the object, so it is fetched again at each step and
// not kept across a wait.
Transform* UiManager::tweenElement::get() const {
    std::shared_ptr<platform::GameObject> o = object.lock();
    return o == nullptr || o->IsDestroyed() ? nullptr : &o->transform();
}

float UiManager::progressStep(float timePlacement) const {
    // A duration of 0 lands at the first step, whatever the frame time (even 0); a negative
    // or NaN one would never reach the end, so it lands at once too.
    if (!(timePlacement > 0)) return std::numeric_limits<float>::infinity();
    // The share of the tween that this frame covers: a frame of 0.02 in a duration of 0.5 adds
    // 0.04, so about 25 steps reach 1.
    return engine().DeltaTime() / timePlacement;
}

// The tweens keep the address of the result while they run, so a curve passed in has to outlive
// its tween.
const platform::AnimationCurve& UiManager::curveOr(
    const platform::AnimationCurve* thisAnime) const {
    return thisAnime != nullptr ? *thisAnime : DefaultAnime;
}

// Gives the size the signs of the position, to push an element further out on the side it is
// already on; 0 counts as positive. A position of (-300, 120) with a size of (1000, 800) gives
// (-1000, 800).
Vector2 UiManager::newPos(Vector3 thisPos, Vector2 getRect) {
    return {thisPos.x < 0 ? -getRect.x : getRect.x, thisPos.y < 0 ? -getRect.y : getRect.y};
}

void UiManager::randPos(TransformList ArrayTrans, Vector2 sizeRect, bool forceBoth,
                        bool randomSideX, bool randomSideY) {
    setRandPos(ArrayTrans, sizeRect, forceBoth, randomSideX, randomSideY);
}

void UiManager::randPos(Transform* thisTrans, Vector2 sizeRect, bool forceBoth, bool randomSideX,
                        bool randomSideY) {
    setRandPos(thisTrans, sizeRect, forceBoth, randomSideX, randomSideY);
}

void UiManager::setRandPos(TransformList ArrayTrans, Vector2 sizeRect, bool forceBoth,
                           bool randomSideX, bool randomSideY) {
    for (Transform* t : ArrayTrans) setRandPos(t, sizeRect, forceBoth, randomSideX, randomSideY);
}

// The offset is added to the current position, so a second call adds to the first. To start a
// position tween from the scattered place, call this first: the tween reads localPosition when it
// is started.
void UiManager::setRandPos(Transform* thisTrans, Vector2 sizeRect, bool forceBoth, bool randomSideX,
                           bool randomSideY) {
    if (thisTrans == nullptr) return;
    platform::Random& random = engine().random();
    if (auto* image = thisTrans->gameObject().GetComponent<platform::Image>())
        image->color = {0, 0, 0, 1};
    Vector3 pos = thisTrans->localPosition;
    Vector2 offset = newPos(pos, sizeRect);
    // Without forceBoth, a draw of 0 leads to a second draw that drops one axis: from (-1000,
    // 800), a 1 leaves (-1000, 0) and anything else (0, 800).
    if (!forceBoth && random.Range(0, 2) == 0) {
        if (random.Range(0, 2) == 1)
            offset.y = 0;
        else
            offset.x = 0;
    }
    // A flip sends the element across to the other side: from x -300, an offset of -1000 ends at
    // -1300, the flipped one at 700.
    if (randomSideX && random.Range(0, 2) == 0) offset.x = -offset.x;
    if (randomSideY && random.Range(0, 2) == 0) offset.y = -offset.y;
    thisTrans->localPosition = {pos.x + offset.x, pos.y + offset.y, pos.z};
}

platform::RoutineHandle UiManager::UisPosition(TransformList ArrayTrans,
                                               const std::vector<Vector3>& getPos,
                                               float timePlacement, Action thisAct, float waitPourc,
                                               const platform::AnimationCurve* thisAnime) {
    // Starts are read at the call, not at the first step. Nulls keep their place as empty elements
    // because targets are matched by index.
    std::vector<tweenElement> elements;
    elements.reserve(ArrayTrans.size());
    for (Transform* t : ArrayTrans)
        elements.push_back(t == nullptr
                               ? tweenElement{}
                               : tweenElement{t->gameObject().WeakRef(), t->localPosition});
    // getPos is passed on by reference and read at every step, so the caller's array has to
    // outlive the tween.
    return StartRoutine(changeUiPos(std::move(elements), getPos, timePlacement, std::move(thisAct),
                                    waitPourc, &curveOr(thisAnime)));
}

platform::RoutineHandle UiManager::UiPosition(Transform* thisTrans, Vector3 thisPos,
                                              float timePlacement, Action thisAct, float waitPourc,
                                              const platform::AnimationCurve* thisAnime) {
    // With a null thisTrans the element stays empty: the routine then logs an error at its first
    // step and ends without running the callback.
    tweenElement element;
    if (thisTrans != nullptr)
        element = {thisTrans->gameObject().WeakRef(), thisTrans->localPosition};
    return StartRoutine(changeUiPos(std::move(element), thisPos, timePlacement, std::move(thisAct),
                                    waitPourc, &curveOr(thisAnime)));
}

platform::RoutineHandle UiManager::UisScale(
    TransformList ArrayTrans, const std::vector<Vector3>& arraySize, float timePlacement,
    Action thisAct, bool backNormal, const std::vector<Vector3>* saveArraySize, float waitPourc,
    const platform::AnimationCurve* thisAnime, platform::RoutineHandle) {
    std::vector<tweenElement> elements;
    elements.reserve(ArrayTrans.size());
    for (Transform* t : ArrayTrans)
        elements.push_back(t == nullptr ? tweenElement{}
                                        : tweenElement{t->gameObject().WeakRef(), t->localScale});
    // Without saveArraySize the current scales serve as the starts and, on a round trip, as the
    // sizes returned to. A caller's saveArraySize is read through its pointer during the tween, so
    // it has to stay alive, as arraySize does.
    std::vector<Vector3> ownStart;
    if (saveArraySize == nullptr) {
        ownStart.reserve(elements.size());
        for (const tweenElement& e : elements) ownStart.push_back(e.start);
    }
    return StartRoutine(changeScaleTrans(std::move(elements), arraySize, saveArraySize,
                                         std::move(ownStart), timePlacement, std::move(thisAct),
                                         backNormal, waitPourc, &curveOr(thisAnime)));
}

platform::RoutineHandle UiManager::UiScale(Transform* thisTrans, Vector3 thisSize, Vector3 saveSize,
                                           float timePlacement, Action thisAct, bool backNormal,
                                           float waitPourc,
                                           const platform::AnimationCurve* thisAnime) {
    tweenElement element;
    // The tween starts from saveSize rather than the current scale, so the first step can make the
    // element jump.
    if (thisTrans != nullptr) element = {thisTrans->gameObject().WeakRef(), saveSize};
    return StartRoutine(changeScaleTrans(std::move(element), thisSize, saveSize, timePlacement,
                                         std::move(thisAct), backNormal, waitPourc,
                                         &curveOr(thisAnime)));
}

platform::Routine UiManager::changeUiPos(std::vector<tweenElement> elements,
                                         const std::vector<Vector3>& getPos, float timePlacement,
                                         Action thisAct, float waitPourc,
                                         const platform::AnimationCurve* curve) {
    const std::size_t getLength = elements.size();
    float time = 0;
    co_await thisF;
    for (;;) {
        time += progressStep(timePlacement);
        // Checked at each step because the array belongs to the caller and may change between
        // waits; extra targets are ignored.
        if (getPos.size() < getLength) {
            engine().log().Error(std::string(kPositionTween) +
                                 " stopped: " + std::to_string(getLength) + " elements but " +
                                 std::to_string(getPos.size()) + " targets");
            co_return;
        }
        if (anyGone(elements)) {
            engine().log().Error(std::string(kPositionTween) +
                                 " stopped: one of its elements is gone");
            co_return;
        }
        for (std::size_t i = 0; i < getLength; ++i)
            stepValue(elements[i].get()->localPosition, elements[i].start, getPos[i], time, *curve);
        // Runs after the elements have moved, so the callback sees this step's positions. If it
        // destroys an element, the next step stops at the check above; on the last step the
        // routine ends without touching the elements again.
        if (thisAct && time * 100 >= waitPourc) std::exchange(thisAct, nullptr)();
        if (time >= 1) co_return;
        co_await thisF;
    }
}

// The target is a copy here, unlike in the list form, so the caller need not keep it.
platform::Routine UiManager::changeUiPos(tweenElement element, Vector3 target, float timePlacement,
                                         Action thisAct, float waitPourc,
                                         const platform::AnimationCurve* curve) {
    float time = 0;
    co_await thisF;
    for (;;) {
        time += progressStep(timePlacement);
        Transform* t = element.get();
        if (t == nullptr) {
            engine().log().Error(std::string(kPositionTween) + " stopped: its element is gone");
            co_return;
        }
        stepValue(t->localPosition, element.start, target, time, *curve);
        if (thisAct && time * 100 >= waitPourc) std::exchange(thisAct, nullptr)();
        if (time >= 1) co_return;
        co_await thisF;
    }
}

platform::Routine UiManager::changeScaleTrans(std::vector<tweenElement> elements,
                                              const std::vector<Vector3>& getSize,
                                              const std::vector<Vector3>* saveArraySize,
                                              std::vector<Vector3> ownStart, float timePlacement,
                                              Action thisAct, bool backNormal, float waitPourc,
                                              const platform::AnimationCurve* curve) {
    const std::size_t getLength = elements.size();
    // The two legs swap these views; the arrays themselves stay where they are.
    const std::vector<Vector3>* target = &getSize;
    // ownStart is a parameter of the coroutine and lives in its frame, so this pointer stays valid
    // across the waits.
    const std::vector<Vector3>* start = saveArraySize != nullptr ? saveArraySize : &ownStart;
    float time = 0;
    co_await thisF;
    for (;;) {
        time += progressStep(timePlacement);
        // Both arrays must cover every element, since a round trip uses each of them as the target
        // once.
        if (target->size() < getLength || start->size() < getLength) {
            engine().log().Error(std::string(kScaleTween) +
                                 " stopped: " + std::to_string(getLength) + " elements but " +
                                 std::to_string(std::min(target->size(), start->size())) +
                                 " sizes");
            co_return;
        }
        if (anyGone(elements)) {
            engine().log().Error(std::string(kScaleTween) +
                                 " stopped: one of its elements is gone");
            co_return;
        }
        for (std::size_t i = 0; i < getLength; ++i)
            stepValue(elements[i].get()->localScale, (*start)[i], (*target)[i], time, *curve);
        // The return leg turns at the callback point, with or without a callback.
        if (turnsBack(time, waitPourc, backNormal, thisAct)) std::swap(start, target);
        // A turn has just set time back to 0, so the first leg does not end the tween here. A
        // round trip with a duration of 0 thus takes two steps, one landing on each size.
        if (time >= 1) co_return;
        co_await thisF;
    }
}

platform::Routine UiManager::changeScaleTrans(tweenElement element, Vector3 getSize,
                                              Vector3 saveArraySize, float timePlacement,
                                              Action thisAct, bool backNormal, float waitPourc,
                                              const platform::AnimationCurve* curve) {
    float time = 0;
    co_await thisF;
    for (;;) {
        time += progressStep(timePlacement);
        Transform* t = element.get();
        if (t == nullptr) {
            engine().log().Error(std::string(kScaleTween) + " stopped: its element is gone");
            co_return;
        }
        stepValue(t->localScale, saveArraySize, getSize, time, *curve);
        // Both sizes are copies, so they are swapped directly. From 1 to 1.2 and back on a linear
        // curve, with 0.25 added per step and waitPourc at 100, the fourth step lands on 1.2 and
        // turns; the eighth lands on 1 and runs the callback.
        if (turnsBack(time, waitPourc, backNormal, thisAct)) std::swap(saveArraySize, getSize);
        if (time >= 1) co_return;
        co_await thisF;
    }
}

}  // namespace lanefall
