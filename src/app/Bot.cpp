#include "app/Bot.hpp"

#include <cstdio>
#include <string_view>

#include "app/SceneView.hpp"
#include "gameplay/LineController.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Button.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"

namespace lanefall {

using platform::Vector3;

void Bot::Drive(platform::Engine& engine, InputQueue& input) {
    auto* screen = view::OpenMenu<PlayMenu>(MenuType::Play);
    if (screen == nullptr) return;
    if (!screen->canMove) {
        // Opening: a new game.
        continued_ = false;
        aimedAt_ = nullptr;
        busyUntil_ = 0;
        return;
    }
    if (screen->gameOver) {
        aimedAt_ = nullptr;
        platform::GameObject* offer = screen->GameOverReplay;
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
    return stepsBetween(screen.Target->localPosition,
                        screen.TargetPos[static_cast<std::size_t>(slot)]->localPosition,
                        screen.SpeedTarget, deltaTime);
}

int Bot::slideFrames(const PlayMenu& screen, int from, int to, float deltaTime) {
    return stepsBetween(screen.TargetPos[static_cast<std::size_t>(from)]->localPosition,
                        screen.TargetPos[static_cast<std::size_t>(to)]->localPosition,
                        screen.SpeedTarget, deltaTime);
}

void Bot::moveTo(platform::Engine& engine, PlayMenu& screen, int slot, int steps,
                 InputQueue& input) {
    // A press on the lane's column, or its number key when nothing of the column can be pressed.
    // Named in place: a string of this length would be built on the heap on every slide.
    char name[24];
    const int length = std::snprintf(name, sizeof name, "MoveTargetPoint(%d)", slot);
    platform::Button* column = view::FindButton(
        screen.gameObject(), std::string_view(name, static_cast<std::size_t>(length)));
    std::optional<platform::Vector2> at =
        column != nullptr ? view::PressPoint(engine.scene(), *column) : std::nullopt;
    if (at)
        input.Point(*at);
    else
        input.Tap(static_cast<platform::Key>(static_cast<int>(platform::Key::Num1) + slot));
    busyUntil_ = engine.FrameCount() + static_cast<std::uint64_t>(steps) - 1;
    slideTo_ = slot;
}

void Bot::play(platform::Engine& engine, PlayMenu& screen, InputQueue& input) {
    if (screen.allObj.empty() || screen.Target == nullptr) return;
    const PlayMenu::infoObs& oldest = screen.allObj.front();
    const ObsData& o = *oldest.ThisData;
    if (!o.IsActive || o.Parent == nullptr) return;
    const int lane = o.Parent->Line;
    const int first = static_cast<int>(screen.posCheck.x);
    const int end = static_cast<int>(screen.posCheck.y);
    if (lane < 0 || lane >= static_cast<int>(screen.TargetPos.size())) return;

    // Where the obstacle is along its way, and how far it goes in this frame.
    const float dt = engine.DeltaTime();
    const float step = o.MoveSpeed * dt;
    const Vector3 to = o.Destination - oldest.ThisObj->transform().localPosition;
    const float remaining = to.x * o.Direction.x + to.y * o.Direction.y + to.z * o.Direction.z;
    // Pooled obstacles come back: one that starts again is a new one.
    if (&o != aimedAt_ || remaining > lastRemaining_ + 1) aimAt(o, remaining);
    lastRemaining_ = remaining;

    if (early_) {
        if (!o.CheckDetect && remaining < o.SizeTarget + 6 * step) {
            input.Tap(platform::Key::Space);
            early_ = false;
        }
        return;
    }

    const std::uint64_t frame = engine.FrameCount();
    const bool free = frame > busyUntil_;
    const float when = aim_ + step * 0.5f;
    auto action = [&] {
        if (o.CheckDetect && remaining <= when) input.Tap(platform::Key::Space);
    };
    if (screen.posTarget != lane) {
        if (!free) return action();
        const int k = slideFrames(screen, lane, dt);
        if (remaining - static_cast<float>(k) * step <= when)
            moveTo(engine, screen, lane, k, input);
        return;
    }
    if (!free) {
        if (slideTo_ != lane) action();
        return;
    }
    // On the lane already: a hit needs a slide that ends on it, so step aside while there is
    // time to come back; otherwise the action does it.
    const int aside = lane - 1 >= first ? lane - 1 : lane + 1;
    if (aside < end && aside != lane) {
        const int out = slideFrames(screen, aside, dt);
        const int back = slideFrames(screen, aside, lane, dt);
        if (remaining - static_cast<float>(out + back) * step > when) {
            moveTo(engine, screen, aside, out, input);
            return;
        }
    }
    action();
}

}  // namespace lanefall
