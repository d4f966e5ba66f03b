/*
 * Keeps suspended coroutines and resumes them when their wait is over. Start puts a routine in a
 * slot and runs its first step; an awaitable then parks it on one of three lists, from which
 * runList resumes it until it is done or stopped and finish frees the slot. Task delays sit in a
 * list of their own, walked by RunTasks. BeginFrame has to come before the other phases, because
 * the checks for elapsed waits read the frame number and time it sets. A resumed step may start
 * routines and so move the slot vector, which makes references into it short-lived.
 */
#include "platform/time/Scheduler.hpp"

#include <stdexcept>
#include <string>

#include "platform/base/Log.hpp"

namespace lanefall::platform {

namespace {
// Frame times are summed in doubles; a wait that is due "exactly now" must not slip a frame
// because 1/60 has no exact binary form.
constexpr double kTimeSlack = 1e-6;
}  // namespace

namespace detail {
void ParkRoutine(Routine::Handle h, WaitKind kind, float seconds) {
    h.promise().scheduler->Park(h, kind, seconds);
}
}  // namespace detail

void Delay::park(std::coroutine_handle<> h) {
    scheduler->ParkDelay(h, *this);
}

// Room for more routines than the game runs at once (a few dozen tweens at a level change), so
// that a new peak mid-game allocates nothing.
constexpr std::size_t kRoutineRoom = 256;

Scheduler::Scheduler(Log& log) : log_(log) {
    slots_.reserve(kRoutineRoom);
    freeSlots_.reserve(kRoutineRoom);
    // Both vectors of a pair get the room, since they trade places on each run.
    for (WaitList* list : {&frameWaits_, &endOfFrame_, &fixedStep_}) {
        list->waiting.reserve(kRoutineRoom);
        list->running.reserve(kRoutineRoom);
    }
    delays_.reserve(kRoutineRoom);
    delayScratch_.reserve(kRoutineRoom);
}

Scheduler::~Scheduler() {
    Shutdown();
}

// The low half holds slot + 1, so no started routine gets id 0, the empty handle. Slot 2 in
// generation 1 gives 0x100000003.
RoutineHandle Scheduler::makeHandle(std::uint32_t slot, std::uint32_t generation) {
    return RoutineHandle{(static_cast<std::uint64_t>(generation) << 32) | (slot + 1u)};
}

Scheduler::Slot* Scheduler::find(RoutineHandle handle) {
    return const_cast<Slot*>(std::as_const(*this).find(handle));
}

const Scheduler::Slot* Scheduler::find(RoutineHandle handle) const {
    if (!handle) return nullptr;
    auto slot = static_cast<std::uint32_t>(handle.id & 0xffffffffu) - 1u;
    auto generation = static_cast<std::uint32_t>(handle.id >> 32);
    if (slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    // finish raises the generation, so an old handle to a reused slot fails here instead of
    // reaching the new routine.
    if (s.generation != generation || !s.handle) return nullptr;
    return &s;
}

RoutineHandle Scheduler::Start(Routine routine, RoutineHost* host) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.handle = h;
    s.host = host;
    s.running = false;
    s.stopRequested = false;
    s.wait = WaitKind::None;
    h.promise().scheduler = this;
    h.promise().slot = slot;
    ++live_;
    // Made before the first step, which may end the routine and raise the generation, or grow
    // slots_ and leave s dangling. The caller can therefore receive a handle that is already out
    // of date.
    RoutineHandle handle = makeHandle(slot, s.generation);
    resume(slot);
    return handle;
}

void Scheduler::Stop(RoutineHandle handle) {
    Slot* s = find(handle);
    if (s == nullptr) return;
    // Finishing now would destroy a frame whose code is still on the call stack.
    if (s->running) {
        // It stops itself (or is stopped from a call it made): end it once the step returns.
        s->stopRequested = true;
        return;
    }
    finish(static_cast<std::uint32_t>(s - slots_.data()));
}

void Scheduler::StopAllOf(const RoutineHost* host) {
    // Engine-owned routines have a null host, so a null argument would otherwise stop all of them.
    if (host == nullptr) return;
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (!s.handle || s.host != host) continue;
        if (s.running)
            s.stopRequested = true;
        else
            finish(i);
    }
}

// A routine waiting between steps counts as running; one asked to stop during its own step does
// not, even before that step returns.
bool Scheduler::IsRunning(RoutineHandle handle) const {
    const Slot* s = find(handle);
    return s != nullptr && !s->stopRequested;
}

void Scheduler::resume(std::uint32_t slot) {
    Routine::Handle h = slots_[slot].handle;
    slots_[slot].running = true;
    slots_[slot].wait = WaitKind::None;
    h.resume();
    // The step may have started routines, so the slot vector may have moved.
    Slot& s = slots_[slot];
    s.running = false;
    if (h.done() || s.stopRequested) finish(slot);
}

void Scheduler::finish(std::uint32_t slot) {
    Slot& s = slots_[slot];
    Routine::Handle h = s.handle;
    // A routine stopped midway is not done, so it ends without an error line.
    if (h.done() && h.promise().failure) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(h.promise().failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::string where =
            s.host != nullptr ? std::string(s.host->RoutineHostName()) : std::string("engine");
        log_.Error("Routine on " + where + " failed: " + what);
    }
    // The slot is cleared before the frame is destroyed, because destructors in the frame may call
    // back into the scheduler. By then the old handle finds nothing, and s is no longer used
    // should slots_ grow.
    s.handle = {};
    s.host = nullptr;
    ++s.generation;
    freeSlots_.push_back(slot);
    --live_;
    h.destroy();
}

void Scheduler::Park(Routine::Handle h, WaitKind kind, float seconds) {
    std::uint32_t slot = h.promise().slot;
    Slot& s = slots_[slot];
    s.wait = kind;
    s.parkedFrame = frame_;
    s.resumeAt = time_ + static_cast<double>(seconds);
    // Stopping a routine leaves this entry on its list; the stored generation lets runList
    // recognise and drop it.
    listFor(kind).waiting.push_back({slot, s.generation});
}

void Scheduler::ParkDelay(std::coroutine_handle<> h, Delay& delay) {
    // Only the address of the Delay is kept, so it must outlive the wait. At time 2.0, a delay of
    // 250 ms is due at 2.25.
    delays_.push_back({h, &delay, time_ + static_cast<double>(delay.ms) * 0.001});
}

Scheduler::WaitList& Scheduler::listFor(WaitKind kind) {
    switch (kind) {
        case WaitKind::EndOfFrame:
            return endOfFrame_;
        case WaitKind::FixedStep:
            return fixedStep_;
        // Seconds shares the NextFrame list; eligible tells the two apart by the slot's wait kind.
        default:
            return frameWaits_;
    }
}

bool Scheduler::eligible(const Slot& s, WaitKind listKind) const {
    if (listKind != WaitKind::NextFrame) return true;  // a swapped list holds only earlier waits
    if (s.parkedFrame >= frame_) return false;         // never in the frame of the wait
    // A wait of 0.5 s begun at time 2.0 resumes in the first later frame whose time is at least
    // 2.499999. A wait of 0 s still takes one frame.
    return s.wait != WaitKind::Seconds || time_ + kTimeSlack >= s.resumeAt;
}

void Scheduler::runList(WaitList& list, WaitKind kind) {
    list.running.clear();
    // Steps resumed below park on the emptied waiting list, so the loop never walks a vector that
    // is growing, and a routine that waits again is not resumed twice in one run.
    std::swap(list.waiting, list.running);
    for (const Waiting& w : list.running) {
        const Slot& s = slots_[w.slot];
        if (s.generation != w.generation || !s.handle) continue;  // stopped while waiting
        if (!eligible(s, kind)) {
            list.waiting.push_back(w);
            continue;
        }
        resume(w.slot);
    }
    list.running.clear();
}

void Scheduler::BeginFrame(std::uint64_t frame, double time) {
    frame_ = frame;
    time_ = time;
}

void Scheduler::RunFixedStep() {
    runList(fixedStep_, WaitKind::FixedStep);
}
void Scheduler::RunFrameWaits() {
    runList(frameWaits_, WaitKind::NextFrame);
}
void Scheduler::RunEndOfFrame() {
    runList(endOfFrame_, WaitKind::EndOfFrame);
}

void Scheduler::RunTasks() {
    delayScratch_.clear();
    // A task that starts another delay when resumed adds it to the emptied delays_, to be looked
    // at in the next RunTasks.
    std::swap(delays_, delayScratch_);
    for (const PendingDelay& d : delayScratch_) {
        // Cancellation is tested first, so a delay both due and cancelled ends as cancelled. The
        // flag is set before the resume, while the Delay still exists.
        if (d.delay->token.IsCancellationRequested()) {
            d.delay->canceled = true;
            d.handle.resume();
        } else if (time_ + kTimeSlack >= d.resumeAt) {
            d.handle.resume();
        } else {
            delays_.push_back(d);
        }
    }
    delayScratch_.clear();
}

void Scheduler::Shutdown() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (!s.handle) continue;
        // The slot is emptied and its generation raised before the destroy, so a Stop made from a
        // destructor finds no routine to end a second time.
        Routine::Handle h = std::exchange(s.handle, {});
        ++s.generation;
        h.destroy();
    }
    live_ = 0;
    for (WaitList* l : {&frameWaits_, &endOfFrame_, &fixedStep_}) {
        l->waiting.clear();
        l->running.clear();
    }
    // Destroying a task also destroys the tasks awaiting it.
    std::vector<PendingDelay> pending;
    // Moved out first, so delays_ is already empty while the frames are being destroyed.
    std::swap(pending, delays_);
    for (const PendingDelay& d : pending) d.handle.destroy();
}

}  // namespace lanefall::platform
