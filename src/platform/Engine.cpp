#include "platform/Engine.hpp"

#include <algorithm>

#include "platform/AudioDevice.hpp"
#include "platform/ParticleEffect.hpp"
#include "platform/UiElements.hpp"

namespace lanefall::platform {

Engine::Engine(Backend& backend, SettingsStore& settings, std::filesystem::path assetRoot,
               std::uint64_t seed)
    : backend_(backend),
      settings_(settings),
      random_(seed),
      assets_(std::move(assetRoot)),
      clips_(assets_),
      scheduler_(log_),
      scene_(*this),
      templates_(*this) {
    scheduler_.MakeCurrent();
    RegisterUiNodeKeys(templates_);
    RegisterParticleNodeKey(templates_);
}

Engine::~Engine() {
    // Objects first, so their hooks still find a working scheduler; then the suspended work.
    while (!scene_.Roots().empty()) scene_.Destroy(scene_.Roots().back()->gameObject());
    scene_.CollectDestroyed();
    scheduler_.Shutdown();
}

void Engine::AddSystem(System& system) {
    if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end())
        systems_.push_back(&system);
}

void Engine::RemoveSystem(System& system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), &system), systems_.end());
}

GameObject& Engine::LoadScene(const Json& node, std::string_view source) {
    scene_.UnloadRoots();
    return templates_.Instantiate(node, nullptr, source);
}

void Engine::RunFrame() {
    ++frame_;
    float dt = backend_.Clock().NextFrameTime(targetFrameRate_);
    deltaTime_ = std::clamp(dt, 0.0f, kMaximumDeltaTime);
    time_ += static_cast<double>(deltaTime_);
    scheduler_.BeginFrame(frame_, time_);

    // 1. Input
    input_.BeginFrame();
    backend_.PollInput(input_);
    backend_.Audio().Update(deltaTime_);
    for (Vector2 at : input_.PointerPresses()) DispatchPress(scene_, at);

    // 2. Fixed steps
    fixedAccumulator_ += deltaTime_;
    while (fixedAccumulator_ + 1e-6f >= kFixedDeltaTime) {
        fixedAccumulator_ -= kFixedDeltaTime;
        scheduler_.RunFixedStep();
    }
    fixedAccumulator_ = std::max(fixedAccumulator_, 0.0f);

    // 3. Update
    scene_.RunStarts();
    scene_.RunUpdates();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Run(deltaTime_);
    scheduler_.RunFrameWaits();
    scheduler_.RunTasks();

    // 4. Render
    backend_.Render(scene_);

    // 5. End of frame
    scheduler_.RunEndOfFrame();
    scene_.CollectDestroyed();
}

}  // namespace lanefall::platform
