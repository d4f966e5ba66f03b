/*
 * Turns key and pointer calls into the state of one frame and records each accepted change in
 * events_ in the order it came. BeginFrame() has to run before a frame's calls, since it clears
 * the edges, pointer lists and events, while held_ and position_ carry over. Apply() feeds a
 * recorded event back through the same methods, so a replay rebuilds the state and records the
 * events again. A table at the top maps keys to names and back.
 */
#include "platform/Input.hpp"

#include <algorithm>

namespace lanefall::platform {

namespace {

struct namedKey {
    std::string_view name;
    Key key;
};

constexpr std::array kKeyNames{
    namedKey{"Left", Key::Left},
    namedKey{"Right", Key::Right},
    namedKey{"Up", Key::Up},
    namedKey{"Down", Key::Down},
    namedKey{"Space", Key::Space},
    namedKey{"Return", Key::Return},
    namedKey{"Escape", Key::Escape},
    namedKey{"Backspace", Key::Backspace},
    namedKey{"Tab", Key::Tab},
    namedKey{"F11", Key::F11},
    namedKey{"A", Key::A},
    namedKey{"D", Key::D},
    namedKey{"Q", Key::Q},
    namedKey{"S", Key::S},
    namedKey{"W", Key::W},
    namedKey{"E", Key::E},
    namedKey{"Z", Key::Z},
    namedKey{"X", Key::X},
    namedKey{"1", Key::Num1},
    namedKey{"2", Key::Num2},
    namedKey{"3", Key::Num3},
    namedKey{"4", Key::Num4},
    namedKey{"5", Key::Num5},
    namedKey{"LeftShift", Key::LeftShift},
    namedKey{"RightShift", Key::RightShift},
    namedKey{"P", Key::P},
};
// Catches a key added without a name, by count alone; a duplicate entry paired with a forgotten
// key would still pass.
static_assert(kKeyNames.size() == static_cast<std::size_t>(Key::Count));

}  // namespace

std::string_view KeyName(Key key) {
    for (const namedKey& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}

// The match is exact and case-sensitive: "Left" is found, "left" gives nullopt.
std::optional<Key> KeyNamed(std::string_view name) {
    auto it = std::find_if(kKeyNames.begin(), kKeyNames.end(),
                           [name](const namedKey& k) { return k.name == name; });
    if (it == kKeyNames.end()) return std::nullopt;
    return it->key;
}

void Input::BeginFrame() {
    down_.fill(false);
    up_.fill(false);
    presses_.clear();
    releases_.clear();
    events_.clear();
}

void Input::Press(Key key) {
    if (key >= Key::Count) return;
    // A repeated press of a held key is ignored, so key repeat gives one down edge. A press and
    // release within one frame leave both down_ and up_ set with held_ false, so a quick tap is
    // still seen.
    if (!held_[index(key)]) {
        down_[index(key)] = true;
        events_.push_back({InputEvent::Kind::Press, key, {}});
    }
    held_[index(key)] = true;
}

// Goes through Release(), so keys that were held get their up edge and event, and the others get
// nothing.
void Input::ReleaseAll() {
    for (std::size_t k = 0; k < static_cast<std::size_t>(Key::Count); ++k)
        Release(static_cast<Key>(k));
}

void Input::Release(Key key) {
    if (key >= Key::Count) return;
    if (held_[index(key)]) {
        up_[index(key)] = true;
        events_.push_back({InputEvent::Kind::Release, key, {}});
    }
    held_[index(key)] = false;
}

// A whole click at one point: it counts as press and release but is one event, and position_ stays
// as it was. Key::Space merely fills the key field, which Apply() does not read for pointer kinds.
void Input::PressPointer(Vector2 at) {
    presses_.push_back(at);
    releases_.push_back(at);
    events_.push_back({InputEvent::Kind::Pointer, Key::Space, at});
}

void Input::PointerDown(Vector2 at) {
    presses_.push_back(at);
    position_ = at;
    events_.push_back({InputEvent::Kind::PointerDown, Key::Space, at});
}

void Input::PointerUp(Vector2 at) {
    releases_.push_back(at);
    position_ = at;
    events_.push_back({InputEvent::Kind::PointerUp, Key::Space, at});
}

void Input::MovePointer(Vector2 at) {
    // An empty position_ equals no point, so the first move after a leave is recorded even at the
    // old spot.
    if (position_ == at) return;
    position_ = at;
    events_.push_back({InputEvent::Kind::PointerMove, Key::Space, at});
}

void Input::LeavePointer() {
    if (!position_) return;
    position_.reset();
    events_.push_back({InputEvent::Kind::PointerLeave, Key::Space, {}});
}

// The methods' own filters still hold here: a Press event for a key already held changes nothing.
void Input::Apply(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::Press:
            Press(event.key);
            break;
        case InputEvent::Kind::Release:
            Release(event.key);
            break;
        case InputEvent::Kind::Pointer:
            PressPointer(event.at);
            break;
        case InputEvent::Kind::PointerDown:
            PointerDown(event.at);
            break;
        case InputEvent::Kind::PointerUp:
            PointerUp(event.at);
            break;
        case InputEvent::Kind::PointerMove:
            MovePointer(event.at);
            break;
        case InputEvent::Kind::PointerLeave:
            LeavePointer();
            break;
    }
}

}  // namespace lanefall::platform
