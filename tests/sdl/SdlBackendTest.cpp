/*
 * Feeds made-up SDL events through the real queue and checks what the opened backend makes of
 * them: pointer presses in layout units, key states, quit and pause. An event pushed by a helper
 * has no effect the tests look at until poll() starts a new input frame and lets the backend read
 * the queue. Pausing is one state seen in several places, so the focus tests read the backend, its
 * audio device, its clock and the input together.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.hpp"
#include "platform/audio/NullAudioDevice.hpp"
#include "platform/input/Input.hpp"
#include "platform/sdl/SdlBackend.hpp"

namespace lanefall::platform {
namespace {

void push(SDL_Event e) {
    // SDL copies the event into its queue, so the local copy may go away. A failed ASSERT leaves
    // only this helper; the calling test runs on.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// SDL marks mouse events it makes up from touches with SDL_TOUCH_MOUSEID in which; 0 stands for an
// ordinary mouse here.
void click(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

void key(Uint32 type, SDL_Keycode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    push(e);
}

void window(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    push(e);
}

struct SdlBackendTest : ::testing::Test {
    void SetUp() override {
        // The last argument 0 keeps a driver the environment already names. This has to come
        // before Open, since SDL picks its video driver when it initialises.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        std::string why;
        WindowOptions look;
        look.width = 540;  // half the layout
        look.height = 960;
        backend = SdlBackend::Open(look, why);
        ASSERT_NE(backend, nullptr) << why;
        backend->SetAudioDevice(std::make_unique<NullAudioDevice>());
    }
    void poll() {
        input.BeginFrame();
        backend->PollInput(input);
    }
    std::vector<Vector2> presses() const {
        return {input.PointerPresses().begin(), input.PointerPresses().end()};
    }

    std::unique_ptr<SdlBackend> backend;
    Input input;
};

TEST_F(SdlBackendTest, PressesAndKeysReachTheGameInLayoutTerms) {
    EXPECT_EQ(backend->ScreenSize(), (Vector2{1080, 1920}));
    // The window is half the layout, so pixel (x, y) is layout (2x - 540, 960 - 2y): (270, 480)
    // gives (0, 0) and (0, 0) gives (-540, 960).
    click(270, 480);
    click(0, 0);
    click(100, 100, SDL_TOUCH_MOUSEID);  // the mouse copy of a touch
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    // Touch positions are fractions of the window: 0.75 of 540 is pixel 405 and 0.25 of 960 is
    // 240, which is (270, 480) in the layout.
    finger.tfinger.x = 0.75f;
    finger.tfinger.y = 0.25f;
    push(finger);
    key(SDL_KEYDOWN, SDLK_a);
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    // Down and up within one poll must still count as a press, though the key is no longer held.
    key(SDL_KEYUP, SDLK_ESCAPE);
    poll();
    EXPECT_EQ(presses(), (std::vector<Vector2>{{0, 0}, {-540, 960}, {270, 480}}));
    EXPECT_TRUE(input.GetKeyDown(Key::A));
    EXPECT_TRUE(input.GetKeyDown(Key::Escape));
    EXPECT_FALSE(input.GetKey(Key::Escape));

    poll();
    EXPECT_TRUE(input.GetKey(Key::A));
    EXPECT_FALSE(input.GetKeyDown(Key::A));
    EXPECT_FALSE(backend->QuitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    poll();
    EXPECT_TRUE(backend->QuitRequested());
}

TEST_F(SdlBackendTest, OutOfFocusTimeStopsSoundPausesAndKeysLetGo) {
    key(SDL_KEYDOWN, SDLK_RIGHT);
    poll();
    EXPECT_GT(backend->Clock().NextFrameTime(60), 0);

    window(SDL_WINDOWEVENT_FOCUS_LOST);
    // Queued after the focus loss but read in the same poll, so the pause must take hold between
    // two events, not at the end of the poll.
    click(270, 480);
    poll();
    EXPECT_TRUE(backend->Paused());
    EXPECT_TRUE(backend->Audio().IsPaused());
    // No key-up was pushed: losing the focus itself has to release the held key.
    EXPECT_TRUE(input.GetKeyUp(Key::Right));
    EXPECT_FALSE(input.GetKey(Key::Right));
    EXPECT_TRUE(presses().empty());
    EXPECT_EQ(backend->Clock().NextFrameTime(60), 0);

    // Minimised and then refocused: still paused until restored.
    window(SDL_WINDOWEVENT_MINIMIZED);
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    poll();
    EXPECT_TRUE(backend->Paused());
    window(SDL_WINDOWEVENT_RESTORED);
    poll();
    EXPECT_FALSE(backend->Paused());
    EXPECT_FALSE(backend->Audio().IsPaused());
    EXPECT_GT(backend->Clock().NextFrameTime(60), 0);
}

// A paused window takes no keys: with no window manager X hands them to the window under the
// pointer even when it has no focus.
TEST_F(SdlBackendTest, KeysPressedWhileAnotherWindowHasTheFocusAreNoPresses) {
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    poll();
    EXPECT_FALSE(input.GetKeyDown(Key::Escape));
    key(SDL_KEYUP, SDLK_ESCAPE);
    // The release comes while still paused, and the focus returns in a poll of its own, so the
    // next key-down is a fresh press.
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    poll();
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    poll();
    EXPECT_TRUE(input.GetKeyDown(Key::Escape));
}

}  // namespace
}  // namespace lanefall::platform
