#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Math.hpp"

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
    Count
};

// Input of the current frame: held keys, keys that went down this frame, pointer presses.
class Input {
  public:
    bool GetKey(Key key) const { return held_[index(key)]; }
    bool GetKeyDown(Key key) const { return down_[index(key)]; }
    bool GetKeyUp(Key key) const { return up_[index(key)]; }
    // Where the pointer went down this frame, in the reference layout (1080 x 1920, y up,
    // origin at the centre); a window backend maps its pixels to it.
    std::span<const Vector2> PointerPresses() const { return presses_; }

    // Called by the backend while it polls.
    void BeginFrame();
    void Press(Key key);
    void Release(Key key);
    void PressPointer(Vector2 at) { presses_.push_back(at); }

  private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }
    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    std::vector<Vector2> presses_;
};

}  // namespace lanefall::platform
