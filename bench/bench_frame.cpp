// What a frame of game logic costs: the perfect bot playing a five-lane level headless (no
// drawing), and the obstacle system alone at 100, 1,000 and 10,000 obstacles, per obstacle so
// that growth beyond linear shows. Prints one line per figure.
//
//   bench_frame [--frames N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "gameplay/ObsData.hpp"
#include "gameplay/ObsMoveTarget.hpp"
#include "platform/scene/GameObject.hpp"
#include "support/DrivenGame.hpp"
#include "support/TestEngine.hpp"

namespace {

using namespace lanefall;
using testing::DrivenGame;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Microseconds per frame, the median of a few runs; negative when no five-lane level came.
double gameFrame(long frames) {
    DrivenGame game(Bot::Style::Perfect);
    if (!game.RunUntilPlaying(5000)) return -1;
    std::vector<platform::ClipRef> held = game.HoldSongClips();
    // The levels are climbed song by song; five lanes come a few levels in.
    while (DrivenGame::Playing() == nullptr ||
           DrivenGame::Playing()->lanes().currentLines.size() < 5) {
        if (DrivenGame::Playing() == nullptr || game.engine.FrameCount() > 200000) return -1;
        game.engine.RunFrame();
    }
    for (int i = 0; i < 600; ++i) game.engine.RunFrame();
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        Clock::time_point start = Clock::now();
        for (long i = 0; i < frames; ++i) game.engine.RunFrame();
        runs.push_back(secondsSince(start) * 1e6 / static_cast<double>(frames));
    }
    PlayMenu* play = DrivenGame::Playing();
    if (play == nullptr || play->lanes().currentLines.size() < 5) return -1;
    return median(runs);
}

struct Host : platform::Component {};

// Nanoseconds per obstacle of one step of the obstacle system.
double obstacleStep(int count) {
    testing::TestEngine t;
    ObsMoveTarget mover;
    platform::GameObject& lane = t.engine.scene().CreateObject("Lane");
    std::vector<ObsData*> all;
    for (int i = 0; i < count; ++i) {
        platform::GameObject& object = t.engine.scene().CreateObject("Obstacle");
        object.transform().SetParent(&lane.transform());
        ObsData& obstacle = object.AddComponent<ObsData>();
        // Far from a target it never reaches, so every step moves and checks each one.
        obstacle.CalculMoveSpeed(3, 1, {0, -1e9f, 0});
        mover.Add(obstacle);
        all.push_back(&obstacle);
    }
    const int steps = std::max(1, 2'000'000 / count);
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < steps; ++i) mover.Run(1.0f / 60);
        runs.push_back(secondsSince(start) * 1e9 / (static_cast<double>(steps) * count));
    }
    for (ObsData* obstacle : all) mover.Remove(*obstacle);
    return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 3000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--frames N]\n", argv[0]);
            return 2;
        }
    }
    // The obstacles first, while no game's managers are registered to take them.
    std::vector<std::pair<int, double>> obstacles;
    for (int count : {100, 1000, 10000}) obstacles.emplace_back(count, obstacleStep(count));
    const double perFrame = gameFrame(std::max(frames, 1L));
    if (perFrame < 0) {
        std::fprintf(stderr, "the bot's game reached no five-lane level\n");
        return 1;
    }
    std::printf("game logic per frame, 5 lanes: %.2fus (target < 20us)\n", perFrame);
    std::printf("obstacle system per obstacle:");
    for (const auto& [count, ns] : obstacles) std::printf(" %d=%.1fns", count, ns);
    std::printf("\n");
    return 0;
}
