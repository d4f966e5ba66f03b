#include "app/SyncLog.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/SceneView.hpp"
#include "gameplay/ObsData.hpp"
#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/GameObject.hpp"

namespace lanefall {

SyncLog::~SyncLog() {
    if (file_ != nullptr) std::fclose(file_);
}

bool SyncLog::Open(const std::filesystem::path& path, std::string& why) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        why = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

double SyncLog::Wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SyncLog::Stalled(double from, double to) {
    if (file_ != nullptr && std::fprintf(file_, "stall %.6f %.6f\n", from, to) < 0) failed_ = true;
}

void SyncLog::Observe(platform::Engine& engine, double deviceClock, double latency) {
    if (file_ == nullptr) return;
    const double wall = Wall();
    const double now = engine.Time();
    if (std::fprintf(file_, "frame %.6f %.6f %.6f %.6f %.6f\n", wall, now, deviceClock, latency,
                     engine.FollowedSong() != nullptr ? engine.songClock().Lead() : 0.0) < 0)
        failed_ = true;

    const bool following = engine.FollowedSong() != nullptr;
    if (following && !following_ &&
        std::fprintf(file_, "song %.6f\n", engine.songClock().Start()) < 0)
        failed_ = true;
    following_ = following;

    auto* screen = view::OpenMenu<PlayMenu>(MenuType::Play);
    if (screen == nullptr || !screen->canMove || screen->gameOver) return;
    std::vector<Seen>& still = still_;
    still.clear();
    for (const PlayMenu::infoObs& entry : screen->allObj) {
        const ObsData* o = entry.ThisData;
        if (o == nullptr || !o->IsActive || entry.ThisObj == nullptr || o->MoveSpeed <= 0) continue;
        const platform::Vector3 to = o->Destination - entry.ThisObj->transform().localPosition;
        const float remaining =
            to.x * o->Direction.x + to.y * o->Direction.y + to.z * o->Direction.z;
        auto known =
            std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.data == o; });
        // A pooled obstacle that starts again is a new one.
        const bool fresh = known == seen_.end() || remaining > known->remaining + 1;
        if (fresh && remaining > 0 &&
            std::fprintf(file_, "obstacle %.6f\n", now + remaining / o->MoveSpeed) < 0)
            failed_ = true;
        still.push_back({o, remaining});
    }
    seen_.swap(still);
}

bool SyncLog::Finish() {
    if (file_ == nullptr) return true;
    const bool ok = !failed_ && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace lanefall
