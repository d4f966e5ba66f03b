#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
    Count
};

// Keyboard state of the current frame: held keys and keys that went down this frame.
class Input {
  public:
    bool GetKey(Key key) const { return held_[index(key)]; }
    bool GetKeyDown(Key key) const { return down_[index(key)]; }
    bool GetKeyUp(Key key) const { return up_[index(key)]; }

    // Called by the backend while it polls.
    void BeginFrame();
    void Press(Key key);
    void Release(Key key);

  private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }
    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
};

}  // namespace lanefall::platform
