/*
 * Steps the registered obstacles toward their targets and reports those that leave the zone. Add
 * and Remove edit one list of pointers that Run walks; a miss callback may remove obstacles during
 * that walk, so the entry is then only blanked and Run drops the blanks at the end.
 */
#include "gameplay/ObsMoveTarget.hpp"

#include <algorithm>

#include "gameplay/ObsData.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

void ObsMoveTarget::Add(ObsData& obstacle) {
    if (std::find(members.begin(), members.end(), &obstacle) == members.end())
        members.push_back(&obstacle);
}

void ObsMoveTarget::Remove(ObsData& obstacle) {
    auto it = std::find(members.begin(), members.end(), &obstacle);
    if (it == members.end()) return;
    // Erasing during the walk would shift later entries under Run's index.
    if (running) {
        *it = nullptr;  // compacted after the step
        ++holes;
    } else {
        members.erase(it);
    }
}

void ObsMoveTarget::Run(float deltaTime) {
    // Stamped before the early return, so a paused or empty step counts too.
    if (frames != nullptr) steppedFrame = frames->FrameCount();
    if (members.empty() || paused) return;
    const float dt = deltaTime;
    running = true;
    // Obstacles made during the step (a miss can lead anywhere) wait for the next frame.
    const std::size_t n = members.size();
    for (std::size_t i = 0; i < n; ++i) {
        ObsData* o = members[i];
        if (o == nullptr || !o->IsActiveAndEnabled() || !o->IsActive) continue;
        platform::Transform& t = o->transform();
        t.localPosition += o->Direction * dt * o->MoveSpeed;
        bool wasDetected = o->CheckDetect;
        bool outside = platform::Vector3::Distance(t.localPosition, o->Destination) > o->SizeTarget;
        // An obstacle must first be seen inside the zone, so one still approaching is not a miss.
        if (!wasDetected) {
            o->CheckDetect = !outside;
        } else if (outside && o->AimedBy == 0 && onMiss) {
            lastMissed = o;
            onMiss(*o);
        }
    }
    running = false;
    if (holes > 0) {
        members.erase(std::remove(members.begin(), members.end(), nullptr), members.end());
        holes = 0;
    }
}

}  // namespace lanefall
