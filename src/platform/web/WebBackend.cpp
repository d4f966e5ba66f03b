#include "platform/web/WebBackend.hpp"

#include <emscripten.h>

#include <array>
#include <optional>

#include "platform/audio/AudioDevice.hpp"
#include "platform/input/Input.hpp"
#include "platform/input/PauseWhileAway.hpp"

// Events the page queued since the last frame, three numbers each (see lanefall-page.js).
// The page's JavaScript: clang-format would split its operators (!== into != =).
// clang-format off
EM_JS(int, lanefall_take_events, (float* out, int capacity),
      { return Module.lanefallInput.take(HEAPF32, out >> 2, capacity); });
EM_JS(void, lanefall_keep_awake, (), { Module.lanefallInput.keepAwake(); });
// Where there is no document the answer is 0, and the setter below does nothing.
EM_JS(int, lanefall_fullscreen, (), {
    return typeof document !== 'undefined' && document.fullscreenElement ? 1 : 0;
});
// A page may fill the screen only in answer to a press; one the browser refuses stays a page.
EM_JS(void, lanefall_set_fullscreen, (int on), {
    if (typeof document === 'undefined') return;
    var page = document.documentElement;
    var done = function() {};
    if (on && !document.fullscreenElement && page.requestFullscreen)
        page.requestFullscreen().catch(done);
    else if (!on && document.fullscreenElement && document.exitFullscreen)
        document.exitFullscreen().catch(done);
});
// clang-format on

namespace lanefall::platform {

namespace {
// Kinds of the page's events; a key's number is its Key.
enum Event {
    kKeyDown = 0,
    kKeyUp = 1,
    kPointer = 2,  // down
    kHidden = 3,
    kShown = 4,
    kPointerUp = 5,
    kPointerMove = 6,
    kPointerLeave = 7
};
}  // namespace

// Returns seconds since the previous call. The first call has nothing to measure from and takes
// one frame at the target rate, or at 60 when the target is not positive: 30 gives about 0.033.
float WebBackend::PageClock::NextFrameTime(int targetFrameRate) {
    double now = emscripten_get_now() / 1000.0;
    double step = last < 0 ? 1.0 / (targetFrameRate > 0 ? targetFrameRate : 60) : now - last;
    // Moves on during a pause too, so calls made while paused do not save up time for the first
    // step after it.
    last = now;
    return paused ? 0.0f : static_cast<float>(step);
}

WebBackend::WebBackend() = default;
WebBackend::~WebBackend() = default;

void WebBackend::KeepScreenAwake() {
    lanefall_keep_awake();
}

bool WebBackend::Fullscreen() const {
    return lanefall_fullscreen() != 0;
}

// The browser acts on the request later and may refuse it, so Fullscreen() can still give the old
// answer straight after this call.
void WebBackend::SetFullscreen(bool on) {
    lanefall_set_fullscreen(on ? 1 : 0);
}

void WebBackend::PollInput(Input& input) {
    files_.Poll();
    hiddenThisFrame_ = false;
    std::array<float, 3 * 64> events{};
    int n = 0;
    do {
        n = lanefall_take_events(events.data(), static_cast<int>(events.size() / 3));
        for (int i = 0; i < n; ++i) {
            const float* e = &events[static_cast<std::size_t>(i) * 3];
            auto key = static_cast<std::size_t>(e[1]);
            switch (static_cast<int>(e[0])) {
                case kKeyDown:
                    // With the seconds since the key went down (the event's timeStamp).
                    if (key < static_cast<std::size_t>(Key::Count))
                        input.Press(static_cast<Key>(key), e[2]);
                    break;
                case kKeyUp:
                    if (key < static_cast<std::size_t>(Key::Count))
                        input.Release(static_cast<Key>(key));
                    break;
                case kPointer:
                case kPointerUp:
                case kPointerMove: {
                    if (clock_.paused) break;
                    const std::optional<Vector2> at = renderer_.Layout().ToLayout({e[1], e[2]});
                    // Off the layout (the bars beside it): the pointer has left the buttons.
                    if (!at)
                        input.LeavePointer();
                    else if (static_cast<int>(e[0]) == kPointer)
                        input.PointerDown(*at);
                    else if (static_cast<int>(e[0]) == kPointerUp)
                        input.PointerUp(*at);
                    else
                        input.MovePointer(*at);
                    break;
                }
                case kPointerLeave:
                    input.LeavePointer();
                    break;
                case kHidden:
                    hiddenThisFrame_ = true;
                    PauseWhileAway(clock_.paused, true, *audio_, input);
                    break;
                case kShown:
                    PauseWhileAway(clock_.paused, false, *audio_, input);
                    break;
                default:
                    break;
            }
        }
    } while (n == static_cast<int>(events.size() / 3));
}

}  // namespace lanefall::platform
