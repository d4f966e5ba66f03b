#include "audio/MIDIPlayer.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Engine.hpp"

namespace lanefall {

namespace {

// Lateness below this is float rounding of frame times, not a frame missed.
constexpr float kOnTime = 1e-4f;

}  // namespace

void MIDIPlayer::EnumLoadSong(const std::vector<std::int32_t>& allSpawn,
                              std::function<void()> midiAct, bool loop, float late) {
    if (saveEnum) StopRoutine(saveEnum);
    std::uint64_t run = ++enumRun;
    // A stopped run may be inside its callback, which is what started this one: it reads the
    // delays no more once its run is replaced, so refilling them under it is safe.
    if (&allSpawn != &enumSpawn) enumSpawn.assign(allSpawn.begin(), allSpawn.end());
    enumAct_ = midiAct;
    enumLoop_ = loop;
    saveEnum = StartRoutine(EnumSong(std::move(midiAct), loop, run, late, 0));
}

void MIDIPlayer::Seek(double seconds) {
    if (!enumAct_ || !std::isfinite(seconds)) return;
    if (saveEnum) StopRoutine(saveEnum);
    const std::uint64_t run = ++enumRun;
    saveEnum = StartRoutine(EnumSong(enumAct_, enumLoop_, run, 0, std::max(seconds, 0.0)));
}

platform::Routine MIDIPlayer::EnumSong(std::function<void()> midiAct, bool loop, std::uint64_t run,
                                       float late, double from) {
    // Counted in double: a beat on a frame boundary then falls on that frame every time,
    // instead of on either side as float rounding goes.
    double carried = (late > kOnTime ? -static_cast<double>(late) : 0) - from;
    const std::uint64_t startFrame = engine().FrameCount();
    do {
        double value = carried;
        carried = 0;
        double due = 0;
        bool paused = false;
        for (std::size_t index = 0; index < enumSpawn.size(); ++index) {
            value += static_cast<double>(enumSpawn[index]) * 0.001;
            due += static_cast<double>(enumSpawn[index]) * 0.001;
            // Before where the run was sought to: no beat.
            if (from > 0 && due <= from) continue;
            while (value > 0) {
                co_await thisF;
                paused = true;
                // The end of the frame the run started in comes before any of its time has
                // passed: that frame's time was spent before the start.
                if (engine().FrameCount() != startFrame && !held)
                    value -= static_cast<double>(engine().DeltaTime());
            }
            overdue_ = value < -kOnTime ? static_cast<float>(-value) : 0;
            beatDue_ = due;
            if (midiAct) midiAct();
            overdue_ = 0;
            if (run != enumRun) co_return;
        }
        from = 0;
        // A pass that never paused would call back without end inside one step.
        if (loop && !paused) co_await thisF;
    } while (loop);
}

void MIDIPlayer::AsyncLoadSong(std::vector<std::int32_t> allSpawn, std::function<void()> midiAct,
                               bool loop) {
    checkTok();
    asyncSong(engine().scheduler(), std::move(allSpawn), std::move(midiAct), loop, *thisTok);
}

platform::Task<> MIDIPlayer::asyncSong(platform::Scheduler& scheduler,
                                       std::vector<std::int32_t> allSpawn,
                                       std::function<void()> midiAct, bool loop,
                                       platform::CancellationSource source) {
    try {
        do {
            bool waited = false;
            for (std::int32_t delay : allSpawn) {
                waited = waited || delay > 0;
                co_await platform::Delay(scheduler, delay, source.Token());
                if (midiAct) midiAct();
            }
            // Delays of 0 do not wait; a looping pass of them alone must still yield.
            if (loop && !waited) co_await platform::Delay(scheduler, 1, source.Token());
        } while (loop);
        source.Release();
    } catch (...) {
        // Cancelled, a failed wait or a failing callback: the run ends without a word.
    }
}

void MIDIPlayer::StopSong() {
    if (saveEnum) StopRoutine(saveEnum);
    ++enumRun;
    enumAct_ = nullptr;
    if (thisTok) {
        thisTok->Cancel();
        thisTok->Release();
    }
}

void MIDIPlayer::checkTok() {
    if (thisTok) {
        thisTok->Cancel();
        thisTok->Release();
    }
    thisTok.emplace();
}

}  // namespace lanefall
