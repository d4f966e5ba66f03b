#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"

namespace lanefall::platform {

enum class Key : std::uint8_t {
    Left,
    Right,
    Up,
    Down,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    F11,
    A,
    D,
    Q,
    S,
    W,
    E,
    Z,
    X,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    LeftShift,
    RightShift,
    P,
    // The rest of the letters, for bindings of the player's own.
    B,
    C,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    R,
    T,
    U,
    V,
    Y,
    PageUp,
    PageDown,
    // The section loop's marks in practice.
    LeftBracket,
    RightBracket,
    Count
};

// The key's name as bindings and input scripts write it ("Left", "Space", "1"...).
std::string_view KeyName(Key key);
// The key of that name; none for an unknown name.
std::optional<Key> KeyNamed(std::string_view name);

// What the player does with keys they choose, each held by one key. Pause is also the menus'
// way back; Esc does both whatever is bound, so no binding can lock the player in.
// QuickRestart plays the song again at once, from play, the pause panel or the results.
enum class Action : std::uint8_t { MoveLeft, MoveRight, Hit, Pause, QuickRestart, Count };

// The action's name as the settings and the options menu write it ("MoveLeft"...).
std::string_view ActionName(Action action);

class KeyBindings {
  public:
    static constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);
    static Key Default(Action action);
    // Whether the action may be bound to the key: never Esc (it always pauses and goes back),
    // F11 (full screen) or the left Shift (it doubles a move); the pause and quick restart
    // keys work in the menus too (the pause panel, the results), so neither can be one they
    // move or press with (arrows, Tab, Return, Space).
    static bool Allowed(Action action, Key key);

    Key operator[](Action action) const { return keys_[static_cast<std::size_t>(action)]; }
    // The action the key is bound to, if any.
    std::optional<Action> ActionOf(Key key) const;

    enum class Bound : std::uint8_t { Refused, Bound, Swapped };
    // Binds the key; an action that held it takes this one's old key (Swapped), unless that
    // key is not allowed for it (Refused, nothing changes).
    Bound Bind(Action action, Key key);
    void Reset() { *this = KeyBindings{}; }

    friend bool operator==(const KeyBindings&, const KeyBindings&) = default;

  private:
    std::array<Key, kActions> keys_{Key::Left, Key::Right, Key::Space, Key::P, Key::R};
};

// One change of the input, as a backend or a driver reports it.
// Pointer is a tap: down and up at one point within the frame (what scripts and drivers
// send). A mouse or a finger sends its own down, up and moves, and leaves when it goes away.
struct InputEvent {
    enum class Kind : std::uint8_t {
        Press,
        Release,
        Pointer,
        PointerDown,
        PointerUp,
        PointerMove,
        PointerLeave
    };
    Kind kind = Kind::Press;
    Key key = Key::Space;  // Press and Release
    Vector2 at{};          // pointer events, in the reference layout
    // Seconds of wall time before the frame that reads it at which it happened: presses are
    // judged at their own moment, not the frame's (0: at the frame, or not known).
    float early = 0;
};

// Input of the current frame: held keys, keys that went down this frame, pointer presses.
class Input {
  public:
    bool GetKey(Key key) const { return held_[index(key)]; }
    bool GetKeyDown(Key key) const { return down_[index(key)]; }
    bool GetKeyUp(Key key) const { return up_[index(key)]; }
    // Seconds of wall time before this frame at which the key went down (0 when it did not
    // go down this frame, or the backend does not know).
    float KeyDownEarly(Key key) const { return downEarly_[index(key)]; }
    // The same for the action's key (the earlier of it and Esc for Pause).
    float ActionDownEarly(Action action) const;
    // Where the pointer went down this frame, in the reference layout (1080 x 1920, y up,
    // origin at the centre); a window backend maps its pixels to it.
    std::span<const Vector2> PointerPresses() const { return presses_; }
    // Whether the action's key went down this frame (Esc too for Pause).
    bool GetActionDown(Action action) const {
        return GetKeyDown(bindings_[action]) ||
               (action == Action::Pause && GetKeyDown(Key::Escape));
    }
    const KeyBindings& Bindings() const { return bindings_; }
    void SetBindings(const KeyBindings& bindings) { bindings_ = bindings; }
    // Where the pointer was let go this frame (taps included).
    std::span<const Vector2> PointerReleases() const { return releases_; }
    // Where a mouse or finger points now; none when it has left (or only taps came).
    std::optional<Vector2> PointerPosition() const { return position_; }

    // Called by the backend while it polls.
    void BeginFrame();
    void Press(Key key, float early = 0);
    void Release(Key key);
    // Every held key let go (the window or page went away while they were down).
    void ReleaseAll();
    // A tap: down and up at once.
    void PressPointer(Vector2 at);
    void PointerDown(Vector2 at);
    void PointerUp(Vector2 at);
    void MovePointer(Vector2 at);
    void LeavePointer();
    void Apply(const InputEvent& event);
    // What changed this frame, in order: presses of keys not held, releases of held keys and
    // the pointer's events (what a recording needs to give the same frame again).
    std::span<const InputEvent> Events() const { return events_; }

  private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }
    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    std::array<float, kKeys> downEarly_{};
    std::vector<Vector2> presses_, releases_;
    std::optional<Vector2> position_;
    std::vector<InputEvent> events_;
    KeyBindings bindings_;
};

}  // namespace lanefall::platform
