/*
 * Places the lanes a level asks for, slides them between the start point and their slots, and
 * fades each slot's target and column in or out. Initialize follows Configure and saves the column
 * positions that Open later animates back to. setSpawner starts the slides and counts them in
 * checkRdy, and the ready callback runs when the last one lands. posCheck holds the range of slots
 * in use; showLanes turns it into goals and stepLanes moves toward them. Lanes no longer wanted
 * wait in removeLine until GiveBack stocks them.
 */
#include "gameplay/PlayLanes.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/Manager.hpp"
#include "gameplay/GameManger.hpp"
#include "gameplay/LineController.hpp"
#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Templates.hpp"
#include "ui/UiManager.hpp"

namespace lanefall {

void PlayLanes::Configure(const platform::ComponentConfig& config) {
    eng_ = &config.engine();
    config.Read("SpeedLine", SpeedLine);
    BckGround = config.Transforms("BckGround");
    LinePos = config.Transforms("LinePos");
    TargetPos = config.Transforms("TargetPos");
    // Both lists are indexed by the same slot number, and checkLine reads slot 0 without a test.
    // BckGround may be shorter, so code that indexes it by slot checks its size.
    if (LinePos.empty() || LinePos.size() != TargetPos.size())
        config.Fail("LinePos and TargetPos need the same number of slots, at least one");
    config.Read("ColorLine", ColorLine);
    config.Read("ColorUnusedLine", ColorUnusedLine);
    config.Read("timeSlotFade", timeSlotFade);
    auto single = [&config](std::string_view key) -> platform::Transform* {
        std::string path;
        if (!config.Read(key, path)) config.Fail("needs " + std::string(key));
        return &config.Node(path).transform();
    };
    PosLineStart = single("PosLineStart");
    parentObs = single("parentObs");
}

void PlayLanes::Initialize(std::function<void()> ready) {
    ready_ = std::move(ready);
    currentLines.clear();
    removeLine.clear();
    savePos.clear();
    // Saved before Open calls randPos on the columns, since these are the places they must return
    // to.
    for (platform::Transform* t : BckGround) {
        savePos.push_back(t->localPosition);
        // A tap on a lane is timed like a key press.
        if (auto* lane = t->gameObject().GetComponent<platform::Button>()) lane->actOnDown = true;
    }
    slotShows.assign(TargetPos.size(), slotShow{});
}

void PlayLanes::Open(float timePlacement, std::function<void()> covered) {
    UiManager& ui = *Manager::UI();
    if (!BckGround.empty()) {
        platform::Vector2 size = BckGround[0]->sizeDelta;
        ui.randPos(BckGround, size, false, false, false);
    }
    ui.ChangeColor(BckGround, timePlacement, std::move(covered), 100, {}, ColorLine);
    ui.UisPosition(BckGround, savePos, timePlacement);
    // Every column takes a lane colour now; the targets grow once the level says which
    // slots its lanes take.
    for (std::size_t slot = 0; slot < slotShows.size(); ++slot) {
        slotShows[slot] = {};
        TargetPos[slot]->localScale = {0, 0, 1};
    }
}

void PlayLanes::HideTargets() {
    for (platform::Transform* target : TargetPos) target->localScale = {0, 0, 1};
}

void PlayLanes::setSpawner(int nbrSpawner) {
    checkLine(nbrSpawner);
    // No slide is pending, as when the lane count already fits, so no landing would report.
    // Setting the counter to one pending and closing it at once calls ready_ directly.
    if (checkRdy == 0) {
        checkRdy = -1;
        checkUpdateRdy();
    }
}

void PlayLanes::checkUpdateRdy() {
    // The counter is minus the number of slides under way. Three slides take it from 0 to -3; the
    // landings see -3, -2 and -1, and only the last calls ready_.
    const std::int32_t old = checkRdy;
    ++checkRdy;
    if (old == -1 && ready_) ready_();
}

void PlayLanes::checkLine(int nbrSpawner) {
    UiManager& ui = *Manager::UI();
    GameManger& game = *Manager::Game();
    const int slots = static_cast<int>(LinePos.size());
    // More lanes than slots cannot be placed.
    const int n = std::clamp(nbrSpawner, 1, slots);
    auto slide = [this, &ui](platform::Transform* lane, platform::Vector3 to) {
        --checkRdy;
        // Time follows distance, so all lanes move at the same speed: 600 units at a SpeedLine of
        // 1200 take half a second.
        float time = platform::Vector3::Distance(lane->localPosition, to) / SpeedLine;
        ui.UiPosition(lane, to, time, [this] { checkUpdateRdy(); });
    };
    if (static_cast<int>(currentLines.size()) < n) {
        // The step from slot 0 to the start point, repeated beyond it so that new lanes queue up
        // without overlapping. For three new lanes k runs 3, 2, 1, putting the first lane made
        // farthest out.
        platform::Vector3 s = PosLineStart->localPosition - LinePos[0]->localPosition;
        int k = n;
        while (static_cast<int>(currentLines.size()) < n) {
            platform::GameObject* lane = game.GetRandomLine();
            auto* line = lane != nullptr ? lane->GetComponent<LineController>() : nullptr;
            if (line == nullptr) {
                eng_->log().Error("No lane to place");
                // The list did not grow, so the loop would not end if it went on asking.
                break;
            }
            lane->transform().SetParent(parentObs);
            lane->transform().localScale = {1, 1, 1};
            lane->transform().localPosition =
                PosLineStart->localPosition + s * static_cast<float>(k);
            currentLines.push_back(line);
            --k;
        }
        // The first slot is n / 2, pulled back if the lanes would run past the last slot. With 5
        // slots, 2 lanes take slots 1 and 2; 4 lanes would start at 2, so f drops to 1 and they
        // take slots 1 to 4.
        int f = n / 2;
        if (f + n > slots) f = slots - n;
        posCheck = {static_cast<float>(f), static_cast<float>(f + n)};
        showLanes();
        // Lanes already placed slide as well, because a new count can change the first slot.
        for (std::size_t i = 0; i < currentLines.size(); ++i) {
            LineController* line = currentLines[i];
            line->Line = f + static_cast<std::int32_t>(i);
            slide(&line->transform(), LinePos[static_cast<std::size_t>(line->Line)]->localPosition);
        }
    } else {
        // Lanes leave from the end, so those that stay keep their slot numbers. With an equal
        // count nothing slides, but the range and slots are still refreshed.
        while (static_cast<int>(currentLines.size()) > n) {
            platform::Transform* lane = &currentLines.back()->transform();
            currentLines.pop_back();
            removeLine.push_back(lane);
            slide(lane, PosLineStart->localPosition);
        }
        // The lanes left keep their slots from the first one.
        posCheck.y = posCheck.x + static_cast<float>(n);
        showLanes();
    }
}

void PlayLanes::showLanes() {
    for (std::size_t slot = 0; slot < slotShows.size(); ++slot) {
        slotShow& show = slotShows[slot];
        const auto at = static_cast<float>(slot);
        // The range is half open: x 1 and y 4 cover slots 1, 2 and 3.
        const bool used = posCheck.x <= at && at < posCheck.y;
        auto* column = slot < BckGround.size()
                           ? BckGround[slot]->gameObject().GetComponent<platform::Image>()
                           : nullptr;
        // A slot without a lane takes no press: a tap there does nothing.
        if (column != nullptr) column->raycastTarget = used;
        // Past this point the slot changes state. Its colour is kept only at full light, since a
        // half-faded one would be saved as the lane's own.
        if (used == show.used) continue;
        // The lane colour it had, to come back to if a later level uses the slot.
        if (!used && column != nullptr && show.lit >= 1) show.laneColor = column->color;
        show.used = used;
    }
}

void PlayLanes::stepLanes(float deltaTime) {
    // A fade time of zero or less finishes in one call; 0.5 seconds with steps of 0.1 moves 0.2 a
    // call and takes five.
    const float step = timeSlotFade > 0 ? deltaTime / timeSlotFade : 1;
    auto toward = [step](float& value, float goal) {
        // False means already at the goal, so slots at rest are not written again.
        if (value == goal) return false;
        value = goal > value ? std::min(goal, value + step) : std::max(goal, value - step);
        return true;
    };
    for (std::size_t slot = 0; slot < slotShows.size(); ++slot) {
        slotShow& show = slotShows[slot];
        const float goal = show.used ? 1.0f : 0.0f;
        if (toward(show.grown, goal)) TargetPos[slot]->localScale = {show.grown, show.grown, 1};
        if (!toward(show.lit, goal) || slot >= BckGround.size()) continue;
        if (auto* column = BckGround[slot]->gameObject().GetComponent<platform::Image>())
            column->color =
                platform::Color::LerpUnclamped(ColorUnusedLine, show.laneColor, show.lit);
    }
}

void PlayLanes::Retire() {
    // Queued from last to first, as checkLine does, but without a slide, so checkRdy is untouched.
    for (auto it = currentLines.rbegin(); it != currentLines.rend(); ++it)
        removeLine.push_back(&(*it)->transform());
    currentLines.clear();
}

void PlayLanes::GiveBack() {
    GameManger* game = Manager::Game();
    for (platform::Transform* lane : removeLine) {
        // Moved back to the start point before stocking. With no game manager the lanes are not
        // stocked, yet the list is still emptied.
        lane->localPosition = PosLineStart->localPosition;
        if (game != nullptr) game->StockLine(&lane->gameObject());
    }
    removeLine.clear();
}

}  // namespace lanefall
