#include "platform/Engine.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/audio/AudioDevice.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/UiElements.hpp"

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
      templates_(scene_) {
    backend_.Host(this);
    RegisterUiNodeKeys(templates_);
    RegisterParticleNodeKey(templates_);
}

Engine::~Engine() {
    // Objects first, so their hooks still find a working scheduler; then the suspended work.
    while (!scene_.Roots().empty()) scene_.Destroy(scene_.Roots().back()->gameObject());
    scene_.CollectDestroyed();
    scheduler_.Shutdown();
    backend_.Host(nullptr);
}

// The game's components reach the engine through the scene that runs them; the scene knows it
// only as its host, so that nothing below the engine needs this header.
Engine& Scene::engine() const {
    return static_cast<Engine&>(host());
}
Engine& GameObject::engine() const {
    return scene().engine();
}
Engine& Component::engine() const {
    return gameObject().engine();
}
Engine& ComponentConfig::engine() const {
    return self().engine();
}

void Engine::ComponentDestroyed(const Component& component) {
    if (&component == song_) StopFollowingSong(song_);
}

void Engine::AddSystem(System& system) {
    // Systems are held by address and not owned, so one must be removed before it dies; adding it
    // twice has no effect.
    if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end())
        systems_.push_back(&system);
}

void Engine::RemoveSystem(System& system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), &system), systems_.end());
}

void Engine::FollowSong(const AudioSource& source, float audioOffset, double late) {
    song_ = &source;
    songClip_ = source.clip().get();
    audioOffset_ = std::isfinite(audioOffset) ? audioOffset : 0.0f;
    const double length = songClip_ != nullptr ? songClip_->length() : 0.0;
    songClock_.Follow(time_ - (std::isfinite(late) ? late : 0.0), source.pitch(),
                      source.loop() ? length : 0.0);
}

double Engine::SoundDelay(float audioOffset) {
    AudioDevice& audio = backend_.Audio();
    if (!audio.KeepsOwnTime()) return 0;
    const double latency = audio.OutputLatency();
    return (std::isfinite(latency) ? std::max(0.0, latency) : 0.0) +
           (std::isfinite(audioOffset) ? audioOffset : 0.0f);
}

void Engine::StopFollowingSong(const AudioSource* source) {
    if (source != nullptr && source != song_) return;
    song_ = nullptr;
    songClip_ = nullptr;
    songClock_.Stop();
}

double Engine::PressTime(float early) const {
    // Longer ago than a second is a stall's, and the frame it was read in is as good a guess.
    const double ago = std::isfinite(early) && early > 0 && early <= 1.0f ? early : 0.0;
    return time_ - ago * timeScale_;
}

void Engine::SetTimeScale(float scale) {
    // NaN, infinity, zero and negative scales fall back to 1.
    timeScale_ = std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

float Engine::nextDeltaTime() {
    // A stretched song's position is in its own seconds, so the song clock takes scaled time
    // too.
    const float wall = backend_.Clock().NextFrameTime(targetFrameRate_) * timeScale_;
    // Checked before the position is read, so a song that stopped or changed clip leaves this
    // frame on wall time.
    if (song_ != nullptr && (!song_->isPlaying() || song_->clip().get() != songClip_))
        StopFollowingSong();
    AudioDevice& audio = backend_.Audio();
    // A device that Update advances keeps the game's time already: following it would only
    // add rounding, and headless runs stay exact frame for frame.
    if (song_ == nullptr || !audio.KeepsOwnTime()) return std::clamp(wall, 0.0f, kMaximumDeltaTime);
    if (audio.IsPaused()) return songClock_.Hold(wall, kMaximumDeltaTime);
    AudioVoice::Position at = song_->heard();
    // A position of 10.0 s with latency 0.05 and offset 0.1 gives 9.85 s.
    const double heard = at.seconds - at.latency - static_cast<double>(audioOffset_);
    return songClock_.Step(wall, time_, heard, kMaximumDeltaTime);
}

GameObject& Engine::LoadScene(const Json& node, std::string_view source) {
    scene_.UnloadRoots();
    return templates_.Instantiate(node, nullptr, source);
}

void Engine::RunFrame() {
    ++frame_;
    deltaTime_ = nextDeltaTime();
    time_ += static_cast<double>(deltaTime_);
    scheduler_.BeginFrame(frame_, time_);

    // 1. Input
    input_.BeginFrame();
    backend_.PollInput(input_);
    backend_.Audio().Update(deltaTime_);
    pointerButtons_.Step(scene_, input_);

    // 2. Fixed steps
    fixedAccumulator_ += deltaTime_;
    // A frame of 0.05 s runs two steps and carries 0.01 over; the small tolerance keeps float
    // rounding from putting a due step off to the next frame.
    while (fixedAccumulator_ + 1e-6f >= kFixedDeltaTime) {
        fixedAccumulator_ -= kFixedDeltaTime;
        scheduler_.RunFixedStep();
    }
    // The tolerance can leave the remainder a hair below zero.
    fixedAccumulator_ = std::max(fixedAccumulator_, 0.0f);

    // 3. Update
    scene_.RunStarts();
    scene_.RunUpdates();
    // Indexed, since a system that adds another may make the vector reallocate.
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
