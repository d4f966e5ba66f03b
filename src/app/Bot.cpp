#include "app/Bot.hpp"

#include <cstdio>
#include <string_view>

#include "app/SceneView.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

using platform::Vector3;

void Bot::Drive(platform::Engine& engine, InputQueue& input) {
    auto* screen = view::OpenMenu<PlayMenu>(MenuType::Play);
    if (screen == nullptr) return;
    if (!screen->marker().canMove) {
        // Opening: a new game.
        continued_ = false;
        aimedAt_ = nullptr;
        busyUntil_ = 0;
        return;
    }
    if (screen->flow().gameOver) {
        aimedAt_ = nullptr;
        platform::GameObject* offer = screen->flow().GameOverReplay;
        if (!continued_ && offer != nullptr && offer->activeInHierarchy() &&
            presser_.Press(engine.scene(), view::FindButton(*offer, "replayMusic"), input))
            continued_ = true;
        return;
    }
    if (!screen->IsActive || view::TopMenu() != screen) return;
    play(engine, *screen, input);
}

void Bot::aimAt(const ObsData& obstacle, float remaining) {
    aimedAt_ = &obstacle;
    lastRemaining_ = remaining;
    if (style_ == Style::Perfect) {
        aim_ = 0;
        early_ = false;
        return;
    }
    early_ = random_.Range(0, 15) == 0;
    aim_ = random_.Range(-95.0f, 95.0f);
}

namespace {

// Frames a marker slide between these points takes: it steps at the end of each frame from the
// one it starts in, and its end (where the hit is) comes with the step that reaches the whole
// time. The same float steps as the slide's.
int stepsBetween(Vector3 from, Vector3 to, float speed, float deltaTime) {
    const float time = Vector3::Distance(from, to) / speed;
    if (!(time > 0) || !(deltaTime > 0)) return 1;
    float done = 0;
    int frames = 0;
    while (done < 1 && frames < 100000) {
        done += deltaTime / time;
        ++frames;
    }
    return frames;
}

}  // namespace

int Bot::slideFrames(const PlayMenu& screen, int slot, float deltaTime) {
    return stepsBetween(screen.marker().Target->localPosition,
                        screen.lanes().TargetPos[static_cast<std::size_t>(slot)]->localPosition,
                        screen.marker().SpeedTarget, deltaTime);
}

bool Bot::pressLane(platform::Engine& engine, PlayMenu& screen, int slot, InputQueue& input) {
    // Named in place: a string of this length would be built on the heap on every slide.
    char name[24];
    const int length = std::snprintf(name, sizeof name, "TapLane(%d)", slot);
    platform::Button* column = view::FindButton(
        screen.gameObject(), std::string_view(name, static_cast<std::size_t>(length)));
    std::optional<platform::Vector2> at =
        column != nullptr ? view::PressPoint(engine.scene(), *column) : std::nullopt;
    if (at) input.Point(*at);
    return at.has_value();
}

void Bot::moveTo(platform::Engine& engine, PlayMenu& screen, int slot, int steps,
                 InputQueue& input) {
    // A press on the lane's column, or its number key when nothing of the column can be pressed.
    if (!pressLane(engine, screen, slot, input)) {
        if (hands_ == Hands::Taps) return;
        input.Tap(static_cast<platform::Key>(static_cast<int>(platform::Key::Num1) + slot));
    }
    busyUntil_ = engine.FrameCount() + static_cast<std::uint64_t>(steps) - 1;
}

void Bot::act(platform::Engine& engine, PlayMenu& screen, InputQueue& input) {
    if (hands_ == Hands::Keys)
        input.Tap(engine.input().Bindings()[platform::Action::Hit]);
    else
        pressLane(engine, screen, screen.marker().posTarget, input);
}

void Bot::play(platform::Engine& engine, PlayMenu& screen, InputQueue& input) {
    if (screen.spawns().allObj.empty() || screen.marker().Target == nullptr) return;
    const PlayMenu::infoObs& oldest = screen.spawns().allObj.front();
    const ObsData& o = *oldest.ThisData;
    // Not moving, or a slide of ours is on its way to it: that press is judged already.
    if (!o.IsActive || o.Parent == nullptr || o.AimedBy != 0) return;
    const int lane = o.Parent->Line;
    if (lane < 0 || lane >= static_cast<int>(screen.lanes().TargetPos.size())) return;

    // How far the obstacle still has to go once this frame has moved it: a press sent now is
    // judged there.
    const float dt = engine.DeltaTime();
    const float step = o.MoveSpeed * dt;
    const Vector3 to = o.Destination - oldest.ThisObj->transform().localPosition;
    const float remaining =
        to.x * o.Direction.x + to.y * o.Direction.y + to.z * o.Direction.z - step;
    // Pooled obstacles come back: one that starts again is a new one.
    if (&o != aimedAt_ || remaining > lastRemaining_ + 1) aimAt(o, remaining);
    lastRemaining_ = remaining;

    if (early_) {
        if (!o.CheckDetect && remaining > o.SizeTarget && remaining < o.SizeTarget + 5 * step) {
            act(engine, screen, input);
            early_ = false;
        }
        return;
    }
    // A press while our last slide runs would take the marker elsewhere before it ends.
    if (engine.FrameCount() <= busyUntil_) return;
    if (remaining > aim_ + step * 0.5f) return;
    // On the beat: the action where the marker stands, a press on the lane otherwise.
    if (screen.marker().posTarget == lane)
        act(engine, screen, input);
    else
        moveTo(engine, screen, lane, slideFrames(screen, lane, dt), input);
}

}  // namespace lanefall
