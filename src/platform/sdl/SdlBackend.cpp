/*
 * Opens an SDL window and carries input, frame timing and drawing between SDL and the game. SDL's
 * events are pumped while the clock waits out a frame, and a watch notes the moment of each fresh
 * key press in a small ring; PollInput later empties the queue and pairs presses with those notes.
 * An event goes first to the typed-path line if that is showing, then to the handler, which turns
 * it into calls on Input in layout coordinates. The clock's pause flag also holds back key and
 * pointer presses. The destructor undoes what Open set up, in reverse.
 */
#include "platform/sdl/SdlBackend.hpp"

#include <SDL.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/audio/AudioDevice.hpp"
#include "platform/input/Input.hpp"
#include "platform/input/PauseWhileAway.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace lanefall::platform {

namespace {

// The display libraries SDL loads keep a few allocations for good; they are not the game's.
struct SystemAllocations {
    // In a build with AddressSanitizer, what this thread allocates while the object lives is left
    // out of the leak report; in other builds the object does nothing. The two calls must stay
    // paired, which the scope guarantees even when Open returns early.
    SystemAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~SystemAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    // A copy would enable leak checking twice for one disable.
    SystemAllocations(const SystemAllocations&) = delete;
    SystemAllocations& operator=(const SystemAllocations&) = delete;
};

// An empty value counts as unset, so DISPLAY= in the environment does not pass for a display.
bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Letters follow the keyboard's labels, so a player's "Q" is Key::Q on any layout.
std::optional<Key> keyOf(SDL_Keycode code) {
    // Two codes may give one Key: keypad Enter is Return, and keypad 1 to 5 are the digits. A code
    // not listed gives nothing, and the caller then drops the event.
    switch (code) {
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_F11:
            return Key::F11;
        case SDLK_a:
            return Key::A;
        case SDLK_d:
            return Key::D;
        case SDLK_q:
            return Key::Q;
        case SDLK_s:
            return Key::S;
        case SDLK_w:
            return Key::W;
        case SDLK_e:
            return Key::E;
        case SDLK_z:
            return Key::Z;
        case SDLK_x:
            return Key::X;
        case SDLK_p:
            return Key::P;
        case SDLK_b:
            return Key::B;
        case SDLK_c:
            return Key::C;
        case SDLK_f:
            return Key::F;
        case SDLK_g:
            return Key::G;
        case SDLK_h:
            return Key::H;
        case SDLK_i:
            return Key::I;
        case SDLK_j:
            return Key::J;
        case SDLK_k:
            return Key::K;
        case SDLK_l:
            return Key::L;
        case SDLK_m:
            return Key::M;
        case SDLK_n:
            return Key::N;
        case SDLK_o:
            return Key::O;
        case SDLK_r:
            return Key::R;
        case SDLK_t:
            return Key::T;
        case SDLK_u:
            return Key::U;
        case SDLK_v:
            return Key::V;
        case SDLK_y:
            return Key::Y;
        case SDLK_1:
        case SDLK_KP_1:
            return Key::Num1;
        case SDLK_2:
        case SDLK_KP_2:
            return Key::Num2;
        case SDLK_3:
        case SDLK_KP_3:
            return Key::Num3;
        case SDLK_4:
        case SDLK_KP_4:
            return Key::Num4;
        case SDLK_5:
        case SDLK_KP_5:
            return Key::Num5;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_LEFTBRACKET:
            return Key::LeftBracket;
        case SDLK_RIGHTBRACKET:
            return Key::RightBracket;
        default:
            return std::nullopt;
    }
}

}  // namespace

// A failure leaves its reason in `why` and returns null; whatever was made by then is undone by
// the backend's destructor, which copes with a window or renderer that was never created.
std::unique_ptr<SdlBackend> SdlBackend::Open(const WindowOptions& options, std::string& why) {
    // Asked for by name (a test's dummy driver), any driver will do; otherwise SDL would
    // quietly fall back to its offscreen driver and the player would see nothing.
    bool named = set("SDL_VIDEODRIVER");
    if (!named && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    SystemAllocations systemAllocations;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("SDL video does not start: ") + SDL_GetError();
        return nullptr;  // the destructor shuts SDL down
    }
    std::string_view driver = SDL_GetCurrentVideoDriver();
    if (!named && (driver == "offscreen" || driver == "dummy")) {
        why = "no display (SDL found only its " + std::string(driver) + " driver)";
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowSize size{options.width, options.height};
    // One missing side discards both: 800 by 0 opens at the default size, not 800 wide.
    if (size.width <= 0 || size.height <= 0) {
        // Centred on the first display, so that is the one to fit.
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
        size = DefaultWindowSize(usable.w, usable.h);
    }
    backend->window_ = SDL_CreateWindow("Lanefall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height, flags);
    if (backend->window_ == nullptr) {
        why = std::string("no window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(backend->window_, 135, 240);
    backend->files_.RaiseWhenAnswered(backend->window_);
    if (!options.icon.empty()) {
        // Without one the window shows none: nothing the game needs.
        int w = 0, h = 0, n = 0;
        // The 4 asks for RGBA whatever the file holds, hence rows of w * 4 bytes. The surface only
        // borrows the pixels, so it is freed before them; SDL keeps its own copy for the window.
        if (stbi_uc* pixels = stbi_load(options.icon.c_str(), &w, &h, &n, 4)) {
            if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4,
                                                                          SDL_PIXELFORMAT_RGBA32)) {
                SDL_SetWindowIcon(backend->window_, surface);
                SDL_FreeSurface(surface);
            }
            stbi_image_free(pixels);
        }
    }
    backend->renderer_ =
        SdlRenderer::ForWindow(backend->window_, options.softwareRenderer, options.font, why);
    if (!backend->renderer_) return nullptr;
    backend->clock_.real.SetDisplayPacing(backend->renderer_->PresentsWaitForRefresh());
    // Registered last, with the heap address of the backend, which stays the same when the
    // unique_ptr is returned to the caller.
    SDL_AddEventWatch(&SdlBackend::watchEvent, backend.get());
    return backend;
}

SdlBackend::~SdlBackend() {
    // The watch goes first, so SDL cannot call into an object being destroyed. The renderer goes
    // before the window it draws to, and SDL_Quit comes last because both need SDL running.
    SDL_DelEventWatch(&SdlBackend::watchEvent, this);
    renderer_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// The desktop full-screen flag contains the SDL_WINDOW_FULLSCREEN bit, so this one test covers
// either mode.
bool SdlBackend::Fullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlBackend::SetFullscreen(bool on) {
    if (on == Fullscreen()) return;
    // The desktop's own mode: no mode switch, and the letterbox scales the layout to it.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlBackend::KeepScreenAwake() {
    SDL_DisableScreenSaver();
}

// Waits in steps of at most a millisecond and pumps between them. Pumping queues events and so
// runs watchEvent: a key pressed 5 ms into a 16 ms wait is stamped about then, not at the end. The
// events stay queued for PollInput. It pumps once even when the time has already passed.
void SdlBackend::pumpUntil(RealTimeClock::Time until) {
    for (;;) {
        SDL_PumpEvents();
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        std::this_thread::sleep_until(std::min(until, now + std::chrono::milliseconds(1)));
    }
}

// SDL calls this as an event is added to its queue, before PollInput takes it out. Held-key
// repeats are skipped because handle ignores them too. SDL ignores the value a watch returns.
int SdlBackend::watchEvent(void* self, SDL_Event* event) {
    if (event->type != SDL_KEYDOWN || event->key.repeat != 0) return 0;
    auto& backend = *static_cast<SdlBackend*>(self);
    // SDL may run a watch on whichever thread adds the event, hence the lock shared with keyEarly.
    std::lock_guard lock(backend.stampsMutex_);
    backend.stamps_[backend.nextStamp_] = {event->key.timestamp, event->key.keysym.scancode,
                                           SDL_GetPerformanceCounter()};
    // With 32 slots the index runs from 31 back to 0. A 33rd press overwrites the oldest stamp; if
    // its event was still waiting, that press counts as 0 seconds early.
    backend.nextStamp_ = (backend.nextStamp_ + 1) % backend.stamps_.size();
    return 0;
}

float SdlBackend::keyEarly(const SDL_Event& event) {
    std::lock_guard lock(stampsMutex_);
    for (std::size_t i = 0; i < stamps_.size(); ++i) {
        // Oldest first: the same key twice in a millisecond pairs in order.
        KeyStamp& s = stamps_[(nextStamp_ + i) % stamps_.size()];
        if (s.scancode != event.key.keysym.scancode || s.ticks != event.key.timestamp) continue;
        s.scancode = -1;
        // Queued by the polling itself, after polledAt_ was read. The unsigned difference below
        // would wrap to a huge number.
        if (s.counter > polledAt_) return 0;
        return static_cast<float>(static_cast<double>(polledAt_ - s.counter) /
                                  static_cast<double>(SDL_GetPerformanceFrequency()));
    }
    return 0;
}

void SdlBackend::PollInput(Input& input) {
    files_.Poll();
    // Read before the loop because keyEarly measures back from it: a press stamped 5 ms before
    // this point is reported as 0.005.
    polledAt_ = SDL_GetPerformanceCounter();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        if (!typePath(event)) handle(event, input);
}

// Only text and key presses are taken. Key releases go on to the game, so a key held when the line
// opened is still let go, and window, quit and pointer events work as usual.
bool SdlBackend::typePath(const SDL_Event& event) {
    if (!files_.Typing()) return false;
    PathPrompt& prompt = files_.Prompt();
    switch (event.type) {
        case SDL_TEXTINPUT:
            prompt.Type(event.text.text);
            return true;
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    prompt.Confirm();
                    break;
                case SDLK_ESCAPE:
                    prompt.Cancel();
                    break;
                case SDLK_BACKSPACE:
                    prompt.Erase();
                    break;
                case SDLK_v:
                    // Without Ctrl a V arrives as text input instead. The clipboard string is
                    // SDL's allocation and has to go back through SDL_free.
                    if ((event.key.keysym.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
                        char* pasted = SDL_GetClipboardText();
                        prompt.Type(pasted);
                        SDL_free(pasted);
                    }
                    break;
                default:
                    break;
            }
            return true;  // no key press reaches the game while a path is typed
        default:
            return false;
    }
}

void SdlBackend::handle(const SDL_Event& event, Input& input) {
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    focused_ = false;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focused_ = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised_ = false;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = true;
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    input.LeavePointer();
                    break;
                default:
                    break;
            }
            // Worked out from both flags after each window event: a window restored but not yet
            // focused still counts as away.
            PauseWhileAway(clock_.paused, !focused_ || minimised_, *audio_, input);
            break;
        case SDL_KEYDOWN:
            // Paused, the keys are another window's: with no window manager X gives them to the
            // window under the pointer, focused or not, and pointer presses are dropped too.
            if (event.key.repeat != 0 || clock_.paused) break;
            if (event.key.keysym.sym == SDLK_F11) SetFullscreen(!Fullscreen());
            if (auto key = keyOf(event.key.keysym.sym)) input.Press(*key, keyEarly(event));
            break;
        // Releases count even while paused; otherwise a key let go while the window was away would
        // stay down in Input.
        case SDL_KEYUP:
            if (auto key = keyOf(event.key.keysym.sym)) input.Release(*key);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events too; their mouse copies would press twice.
            if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID)
                break;
            mouse(event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::PointerDown
                                                    : InputEvent::Kind::PointerUp,
                  event.button.x, event.button.y, input);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            mouse(InputEvent::Kind::PointerMove, event.motion.x, event.motion.y, input);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            int pw = 0, ph = 0;
            // Finger positions are fractions of the window from 0 to 1: 0.5 across an output 1080
            // pixels wide is pixel 540.
            SDL_GetRendererOutputSize(SDL_GetRenderer(window_), &pw, &ph);
            const InputEvent::Kind kind =
                event.type == SDL_FINGERDOWN ? InputEvent::Kind::PointerDown
                : event.type == SDL_FINGERUP ? InputEvent::Kind::PointerUp
                                             : InputEvent::Kind::PointerMove;
            pointer(kind, event.tfinger.x * static_cast<float>(pw),
                    event.tfinger.y * static_cast<float>(ph), input);
            // A lifted finger points nowhere: nothing stays lit under it.
            if (kind == InputEvent::Kind::PointerUp) input.LeavePointer();
            break;
        }
        default:
            break;
    }
}

// On a window 540 points wide with 1080 pixels of output, x = 100 becomes pixel 200. Both sizes
// are read anew each time because the window can be resized.
void SdlBackend::mouse(InputEvent::Kind kind, int x, int y, Input& input) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetRendererOutputSize(SDL_GetRenderer(window_), &pw, &ph);
    if (w <= 0 || h <= 0) return;
    // Window points to output pixels (they differ on high-density screens).
    pointer(kind, static_cast<float>(x) * static_cast<float>(pw) / static_cast<float>(w),
            static_cast<float>(y) * static_cast<float>(ph) / static_cast<float>(h), input);
}

// Mouse and touch meet here, in output pixels. Layout() fits the current output size just as Draw
// does, so a press lands on what is shown at that place. While paused, moves and releases are
// dropped as well as presses.
void SdlBackend::pointer(InputEvent::Kind kind, float x, float y, Input& input) {
    if (clock_.paused) return;
    const std::optional<Vector2> at = renderer_->Layout().ToLayout({x, y});
    // Off the layout (the bars beside it): the pointer has left the game's buttons.
    if (!at) {
        input.LeavePointer();
        return;
    }
    input.Apply({.kind = kind, .at = *at});
}

void SdlBackend::Render(const Scene& scene) {
    renderer_->Draw(scene);
}

}  // namespace lanefall::platform
