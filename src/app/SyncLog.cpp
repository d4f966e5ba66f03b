/*
 * Writes timing lines during a run, through one shared line buffer that put checks and hands to
 * the file. Observe adds a frame line at each call, a song line when following begins, and an
 * obstacle line when an obstacle is first seen or starts again. Open has to succeed first; until
 * then the other calls write nothing.
 */
#include "app/SyncLog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/SceneView.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

SyncLog::~SyncLog() {
    // A run cut short still leaves what it measured.
    if (file_.IsOpen()) (void)file_.Commit();
}

bool SyncLog::Open(const std::filesystem::path& path, std::string& why) {
    why = file_.Open(path);
    return why.empty();
}

void SyncLog::put(int length) {
    // snprintf returns the full length wanted, or a negative number on error. The buffer holds 160
    // bytes with the final NUL, so 159 characters fit and 160 are already cut.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof line_) {
        file_.Write("\n");  // cut: the reader sees a line it cannot parse, not a wrong one
        return;
    }
    file_.Write(std::string_view(line_, static_cast<std::size_t>(length)));
}

double SyncLog::Wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SyncLog::Stalled(double from, double to) {
    if (file_.IsOpen()) put(std::snprintf(line_, sizeof line_, "stall %.6f %.6f\n", from, to));
}

void SyncLog::Observe(platform::Engine& engine, double deviceClock, double latency) {
    if (!file_.IsOpen()) return;
    const double wall = Wall();
    const double now = engine.Time();
    put(std::snprintf(line_, sizeof line_, "frame %.6f %.6f %.6f %.6f %.6f\n", wall, now,
                      deviceClock, latency,
                      engine.FollowedSong() != nullptr ? engine.songClock().Lead() : 0.0));

    const bool following = engine.FollowedSong() != nullptr;
    // Only the change from not following to following writes the line; following_ is updated after
    // this test, so the order matters.
    if (following && !following_)
        put(std::snprintf(line_, sizeof line_, "song %.6f\n", engine.songClock().Start()));
    following_ = following;

    auto* screen = view::OpenMenu<PlayMenu>(MenuType::Play);
    if (screen == nullptr || !screen->marker().canMove || screen->flow().gameOver) return;
    std::vector<Seen>& still = still_;
    still.clear();
    for (const PlayMenu::infoObs& entry : screen->spawns().allObj) {
        const ObsData* o = entry.ThisData;
        if (o == nullptr || !o->IsActive || entry.ThisObj == nullptr || o->MoveSpeed <= 0) continue;
        const platform::Vector3 to = o->Destination - entry.ThisObj->transform().localPosition;
        // The distance left, measured along the direction of travel; it turns negative once the
        // obstacle is past its destination.
        const float remaining =
            to.x * o->Direction.x + to.y * o->Direction.y + to.z * o->Direction.z;
        auto known =
            std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.data == o; });
        // A pooled obstacle that starts again is a new one.
        const bool fresh = known == seen_.end() || remaining > known->remaining + 1;
        // At game time 12, with 30 left at speed 10, the arrival is 12 + 30 / 10 = 15. An obstacle
        // already past its target gets no line but is still remembered below.
        if (fresh && remaining > 0)
            put(std::snprintf(line_, sizeof line_, "obstacle %.6f\n",
                              now + remaining / o->MoveSpeed));
        still.push_back({o, remaining});
    }
    // Obstacles not met this frame drop out here, so one that went inactive counts as new when it
    // returns.
    seen_.swap(still);
}

std::string SyncLog::Finish() {
    if (!file_.IsOpen()) return {};
    return file_.Commit();
}

}  // namespace lanefall
