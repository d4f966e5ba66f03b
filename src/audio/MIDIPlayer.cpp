#include "audio/MIDIPlayer.hpp"

#include "platform/Engine.hpp"

namespace lanefall {

void MIDIPlayer::EnumLoadSong(std::vector<std::int32_t> allSpawn, std::function<void()> midiAct,
                              bool loop) {
    if (saveEnum) StopRoutine(saveEnum);
    std::uint64_t run = ++enumRun;
    saveEnum = StartRoutine(EnumSong(std::move(allSpawn), std::move(midiAct), loop, run));
}

platform::Routine MIDIPlayer::EnumSong(std::vector<std::int32_t> allSpawn,
                                       std::function<void()> midiAct, bool loop,
                                       std::uint64_t run) {
    do {
        std::size_t length = allSpawn.size();
        float value = 0;
        bool paused = false;
        for (std::size_t index = 0; index < length; ++index) {
            value += static_cast<float>(allSpawn[index]) * 0.001f;
            while (value > 0) {
                co_await thisF;
                paused = true;
                if (!held) value -= engine().DeltaTime();
            }
            if (midiAct) midiAct();
            if (run != enumRun) co_return;
        }
        // A pass that never paused would call back without end inside one step.
        if (loop && !paused) co_await thisF;
    } while (loop);
}

void MIDIPlayer::AsyncLoadSong(std::vector<std::int32_t> allSpawn, std::function<void()> midiAct,
                               bool loop) {
    checkTok();
    asyncSong(std::move(allSpawn), std::move(midiAct), loop, *thisTok);
}

platform::Task<> MIDIPlayer::asyncSong(std::vector<std::int32_t> allSpawn,
                                       std::function<void()> midiAct, bool loop,
                                       platform::CancellationSource source) {
    try {
        do {
            bool waited = false;
            for (std::int32_t delay : allSpawn) {
                waited = waited || delay > 0;
                co_await platform::Delay(delay, source.Token());
                if (midiAct) midiAct();
            }
            // Delays of 0 do not wait; a looping pass of them alone must still yield.
            if (loop && !waited) co_await platform::Delay(1, source.Token());
        } while (loop);
        source.Release();
    } catch (...) {
        // Cancelled, a failed wait or a failing callback: the run ends without a word.
    }
}

void MIDIPlayer::StopSong() {
    if (saveEnum) StopRoutine(saveEnum);
    ++enumRun;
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
