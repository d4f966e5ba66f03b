/*
 * Runs the listening stages in order, from sound strength through tempo and beats to obstacle
 * times, either directly or on a detached thread. The thread and the BeatListener share one State,
 * through which progress, cancelling and the finished result pass.
 */
#include "platform/listen/BeatListener.hpp"

#include <cmath>
#include <thread>

#include "platform/listen/BeatListenerStages.hpp"

namespace lanefall::platform {

FoundBeats ListenForBeats(const AudioClip& clip, double minGapSeconds, std::atomic<float>* progress,
                          const std::atomic<bool>* cancel) {
    using namespace listening;
    Detection heard = Detect(clip, progress, cancel);
    FoundBeats found;
    if (heard.strength.empty() || Stopped(cancel)) return found;
    found.firstSound = heard.firstSound;
    const Tempo tempo = FollowTempo(heard.strength, heard.hopsPerSecond, cancel);
    // Without a tempo the first sound is still reported, but a cancelled run returns nothing at
    // all.
    if (tempo.period.empty()) return Stopped(cancel) ? FoundBeats{} : found;
    std::vector<double> hops = PlaceBeats(heard.strength, tempo.period, cancel);
    // This may halve, double or otherwise change the pulse, so the bass shift and the bpm below
    // work from the settled beats, not from the tempo first followed.
    hops = SettleOctave(heard.strength, heard.bass, tempo.period, heard.hopsPerSecond,
                        std::move(hops), cancel);
    if (Stopped(cancel)) return {};
    hops = LandOnBass(heard.bass, heard.hopsPerSecond, std::move(hops));
    found.beats = BeatSeconds(heard, hops);
    found.bpm = TempoOf(found.beats);
    found.tempoStrength = tempo.strength;
    found.times = ObstacleTimes(found.beats, heard.onsets, found.firstSound, minGapSeconds);
    // Moved last, because ObstacleTimes still reads the onsets.
    found.onsets = std::move(heard.onsets);
    return found;
}

std::vector<std::int32_t> BeatDelays(const std::vector<double>& times) {
    std::vector<std::int32_t> delays;
    delays.reserve(times.size());
    long long previous = 0;
    for (double t : times) {
        // The running total is rounded, not the gap. Times 0.3334, 0.6668 and 1.0002 give 333, 334
        // and 333, which add up to 1000, where rounding each gap would give 999.
        const long long ms = std::llround(t * 1000.0);
        delays.push_back(static_cast<std::int32_t>(ms - previous));
        previous = ms;
    }
    return delays;
}

BeatListener::BeatListener(ClipRef clip, double minGapSeconds) : state_(std::make_shared<State>()) {
    state_->clip = std::move(clip);
    auto finish = [](State& s, FoundBeats found) {
        {
            const std::lock_guard<std::mutex> hold(s.lock);
            // The result is stored before done is set, so whoever sees Done() can read it without
            // the lock. Setting done under the lock keeps Wait from missing the notification
            // between its check and its sleep.
            s.result = std::move(found);
            s.done.store(true);
        }
        s.finished.notify_all();
    };
#ifdef __EMSCRIPTEN__
    // No threads in the page: the (empty) listening is done at once.
    finish(*state_,
           ListenForBeats(*state_->clip, minGapSeconds, &state_->progress, &state_->cancel));
#else
    // The thread holds the state (and so the clip) for as long as it runs.
    std::thread([s = state_, minGapSeconds, finish] {
        // The lambda captures the shared state and never this, since the listener may be destroyed
        // while the thread runs.
        finish(*s, ListenForBeats(*s->clip, minGapSeconds, &s->progress, &s->cancel));
    }).detach();
#endif
}

BeatListener::~BeatListener() {
    Cancel();
}

void BeatListener::Wait() {
    std::unique_lock<std::mutex> hold(state_->lock);
    // The condition lets a late caller return at once and sends a spurious wake-up back to sleep.
    state_->finished.wait(hold, [this] { return state_->done.load(); });
}

std::string BeatListeningProblem() {
    return listening::ListeningProblem();
}

std::string BeatListeningProblem(const char* library) {
    return listening::ListeningProblem(library);
}

}  // namespace lanefall::platform
