#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/base/Log.hpp"
#include "platform/base/Random.hpp"
#include "platform/draw/UiElements.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Assets.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneHost.hpp"
#include "platform/scene/Templates.hpp"
#include "platform/store/SettingsStore.hpp"
#include "platform/time/Calendar.hpp"
#include "platform/time/Clock.hpp"
#include "platform/time/Scheduler.hpp"
#include "platform/time/SongClock.hpp"

namespace lanefall::platform {

class AudioSource;

// Work the engine runs once per frame over many objects, after the components' updates.
class System {
  public:
    virtual ~System() = default;
    virtual void Run(float deltaTime) = 0;
};

// Owns the scene, the scheduler and the frame loop; everything is handed in at construction.
// One frame (RunFrame) runs, in this order:
//   1. input: the audio device advances its voices by the frame time; then each pointer
//      press goes to the front-most press-taking image of the top-most canvas under it,
//      whose nearest button runs its operation there and then
//   2. fixed steps (FixedStep routines after each)
//   3. update: first-activation hooks, per-frame hooks in creation order, systems,
//      NextFrame and elapsed Seconds routines, elapsed or cancelled task delays
//   4. render  5. end of frame: EndOfFrame routines, then destroyed objects are freed
class Engine final : public SceneHost {
  public:
    static constexpr float kFixedDeltaTime = 0.02f;
    // One frame counts as this much time at most, so a long stall (a debugger, a dragged
    // window) does not move everything at once. A followed song's time is not lost: game
    // time goes to where the music is in the next frame (see SongClock).
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

    Engine(Backend& backend, SettingsStore& settings, std::filesystem::path assetRoot,
           std::uint64_t seed = 0);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void RunFrame();
    bool QuitRequested() const { return backend_.QuitRequested() || quit_; }
    void Quit() { quit_ = true; }

    float DeltaTime() const override { return deltaTime_; }
    double Time() const override { return time_; }
    // The game time of an input event that happened `early` seconds of wall time before this
    // frame read it (see InputEvent::early): with a song followed, where the music was then.
    double PressTime(float early) const;
    std::uint64_t FrameCount() const { return frame_; }
    float FixedDeltaTime() const { return kFixedDeltaTime; }
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    Vector2 ScreenSize() const { return backend_.ScreenSize(); }

    // While this source plays its clip on a device with a clock of its own, frame time is the
    // change of the song's position as heard, `audioOffset` seconds later still (the player's
    // own delay: headphones, a slow sound card), with the song's start at this frame's game
    // time less `late` (how long after it was due the play began: it waited for a frame; less
    // than 0 when it began early, to be heard on time). Ends when the source stops, changes
    // clip, or another song is followed.
    void FollowSong(const AudioSource& source, float audioOffset, double late = 0);
    // Seconds from a play to its first sound reaching the player: the device's output latency
    // and `audioOffset`; 0 on a device that keeps the game's own time. A song played this much
    // before it is due is heard on time, and game time need not wait for it.
    double SoundDelay(float audioOffset);
    // Stops following that source (any source when null).
    void StopFollowingSong(const AudioSource* source = nullptr);
    const AudioSource* FollowedSong() const { return song_; }
    const SongClock& songClock() const { return songClock_; }

    // Game time runs at this rate of the clock's (practice: 0.5 plays everything at half
    // speed, a followed song stretched to match); 1 by default.
    void SetTimeScale(float scale);
    float TimeScale() const { return timeScale_; }

    void AddSystem(System& system);
    void RemoveSystem(System& system);

    // Destroys every root not kept across loads, then builds the node tree as a new root.
    GameObject& LoadScene(const Json& node, std::string_view source);

    Log& log() override { return log_; }
    Random& random() { return random_; }
    Input& input() { return input_; }
    // The buttons under the pointer and held down by it, for their looks.
    const PointerButtons& pointerButtons() const { return pointerButtons_; }
    Scheduler& scheduler() override { return scheduler_; }
    Scene& scene() { return scene_; }
    TemplateLoader& templates() { return templates_; }
    Assets& assets() { return assets_; }
    ClipLibrary& clips() { return clips_; }
    SettingsStore& settings() { return settings_; }
    // The local date (the machine's unless another calendar is set, as tests and --today do).
    const Calendar& calendar() const { return *calendar_; }
    void SetCalendar(const Calendar& calendar) { calendar_ = &calendar; }
    Backend& backend() { return backend_; }
    // The player's data folder, where the songs of their library are kept; empty when nothing
    // is kept on disk.
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // Another game holds the data folder: what is kept there is read, never written.
    bool dataFolderHeldElsewhere() const { return dataFolderHeldElsewhere_; }
    void SetDataFolder(std::filesystem::path folder, bool heldElsewhere = false) {
        dataFolder_ = std::move(folder);
        dataFolderHeldElsewhere_ = heldElsewhere;
    }

  private:
    void ComponentDestroyed(const Component& component) override;
    float nextDeltaTime();

    Backend& backend_;
    SettingsStore& settings_;
    std::filesystem::path dataFolder_;
    bool dataFolderHeldElsewhere_ = false;
    Log log_;
    Random random_;
    Input input_;
    PointerButtons pointerButtons_;
    Assets assets_;
    ClipLibrary clips_;
    Scheduler scheduler_;
    Scene scene_;
    TemplateLoader templates_;
    std::vector<System*> systems_;
    SongClock songClock_;
    const AudioSource* song_ = nullptr;
    const AudioClip* songClip_ = nullptr;
    float audioOffset_ = 0;
    float timeScale_ = 1;
    SystemCalendar systemCalendar_;
    const Calendar* calendar_ = &systemCalendar_;

    std::uint64_t frame_ = 0;
    double time_ = 0;
    float deltaTime_ = 0;
    float fixedAccumulator_ = 0;
    int targetFrameRate_ = 60;
    bool quit_ = false;
};

}  // namespace lanefall::platform
