#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/time/Cancellation.hpp"
#include "platform/time/Routine.hpp"
#include "platform/time/Task.hpp"

namespace lanefall {

// The beat spawn timer: turns a song's millisecond delays into callbacks, the n-th one when the
// first n delays have elapsed. The first delay counts from the start of the run (or pass), each
// later one from the previous callback.
class MIDIPlayer : public platform::Component {
  public:
    // Frame-stepped run, counted at the end of each frame with the overshoot carried; replaces
    // the previous frame-stepped run. Leading delays of 0 or less call back before it returns.
    // `late`: seconds the run itself starts after it was due (it waited for a frame), counted
    // as already elapsed. The delays are copied into a buffer the runs share, so a song change
    // allocates nothing.
    void EnumLoadSong(const std::vector<std::int32_t>& allSpawn, std::function<void()> midiAct,
                      bool loop, float late = 0);
    // Inside a frame-stepped callback: seconds its beat is past due, since the run steps by
    // whole frames; 0 within a tenth of a millisecond (rounding, not lateness).
    float Overdue() const { return overdue_; }
    // Inside a frame-stepped callback: seconds from the start of the run (of its pass, when it
    // loops) at which its beat was due.
    double BeatDue() const { return beatDue_; }
    // Runs the latest frame-stepped run again from `seconds` after its start, as if that much
    // had elapsed: the beats due before are skipped, the next comes when it is due. Starts it
    // again if it had ended; nothing when none was loaded.
    void Seek(double seconds);
    // Asynchronous run: each delay waited with a task delay after the previous callback, so
    // lateness adds up. Replaces the previous asynchronous run.
    void AsyncLoadSong(std::vector<std::int32_t> allSpawn, std::function<void()> midiAct,
                       bool loop);
    // Room for a song of this many delays, so that no song change allocates.
    void ReserveSpawns(std::size_t delays) { enumSpawn.reserve(delays); }
    // Stops both runs; harmless when nothing runs.
    void StopSong();
    // While held the frame-stepped run counts no time.
    bool held = false;

    void OnDestroy() override { StopSong(); }

  private:
    platform::Routine EnumSong(std::function<void()> midiAct, bool loop, std::uint64_t run,
                               float late, double from);
    static platform::Task<> asyncSong(platform::Scheduler& scheduler,
                                      std::vector<std::int32_t> allSpawn,
                                      std::function<void()> midiAct, bool loop,
                                      platform::CancellationSource source);
    void checkTok();

    platform::RoutineHandle saveEnum;
    // The delays of the frame-stepped run; only the latest run reads them.
    std::vector<std::int32_t> enumSpawn;
    std::optional<platform::CancellationSource> thisTok;
    platform::EndOfFrame thisF;
    // Bumped whenever the frame-stepped run is replaced or stopped, so a run stopped from
    // inside its own callback makes no further call in that step.
    std::uint64_t enumRun = 0;
    float overdue_ = 0;
    double beatDue_ = 0;
    // The latest frame-stepped run's callback and looping, for Seek.
    std::function<void()> enumAct_;
    bool enumLoop_ = false;
};

}  // namespace lanefall
