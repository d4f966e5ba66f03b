/*
 * Keeps one frame's input state and the table of keys bound to actions. Key and pointer changes
 * come in through Apply or the single methods, which update the state and append to one ordered
 * event list. BeginFrame clears what belongs to a single frame, while held keys, the pointer's
 * position and the bindings carry over. Feeding a frame's recorded events back through Apply
 * passes them through the same filters as live input.
 */
#include "platform/input/Input.hpp"

#include <algorithm>
#include <cmath>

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
    namedKey{"B", Key::B},
    namedKey{"C", Key::C},
    namedKey{"F", Key::F},
    namedKey{"G", Key::G},
    namedKey{"H", Key::H},
    namedKey{"I", Key::I},
    namedKey{"J", Key::J},
    namedKey{"K", Key::K},
    namedKey{"L", Key::L},
    namedKey{"M", Key::M},
    namedKey{"N", Key::N},
    namedKey{"O", Key::O},
    namedKey{"R", Key::R},
    namedKey{"T", Key::T},
    namedKey{"U", Key::U},
    namedKey{"V", Key::V},
    namedKey{"Y", Key::Y},
    namedKey{"PageUp", Key::PageUp},
    namedKey{"PageDown", Key::PageDown},
    namedKey{"[", Key::LeftBracket},
    namedKey{"]", Key::RightBracket},
};
// A key added to the enum without an entry above stops the build. Entries may stand in any order,
// since both lookups search the table rather than index it.
static_assert(kKeyNames.size() == static_cast<std::size_t>(Key::Count));

constexpr std::array<std::string_view, KeyBindings::kActions> kActionNames{
    "MoveLeft", "MoveRight", "Hit", "Pause", "QuickRestart"};

}  // namespace

std::string_view ActionName(Action action) {
    // An action out of range gives an empty name instead of reading past the table.
    const auto i = static_cast<std::size_t>(action);
    return i < kActionNames.size() ? kActionNames[i] : std::string_view{};
}

Key KeyBindings::Default(Action action) {
    // Read from a fresh object, so the member initialiser of keys_ is the one place where defaults
    // are set.
    return KeyBindings{}[action];
}

bool KeyBindings::Allowed(Action action, Key key) {
    // Without this check Count and anything above it would reach the default case and be allowed.
    if (key >= Key::Count) return false;
    switch (key) {
        case Key::Escape:
        case Key::F11:
        case Key::LeftShift:
            return false;
        case Key::Left:
        case Key::Right:
        case Key::Up:
        case Key::Down:
        case Key::Tab:
        case Key::Return:
        case Key::Space:
            return action != Action::Pause && action != Action::QuickRestart;
        default:
            return true;
    }
}

std::optional<Action> KeyBindings::ActionOf(Key key) const {
    for (std::size_t i = 0; i < kActions; ++i)
        if (keys_[i] == key) return static_cast<Action>(i);
    return std::nullopt;
}

KeyBindings::Bound KeyBindings::Bind(Action action, Key key) {
    // The range check comes first because action indexes keys_ below.
    if (action >= Action::Count || !Allowed(action, key)) return Bound::Refused;
    Key& mine = keys_[static_cast<std::size_t>(action)];
    const std::optional<Action> holder = ActionOf(key);
    // A free key is simply taken, and binding an action to the key it already has also counts as
    // Bound. The action's old key is left with no action.
    if (!holder || *holder == action) {
        mine = key;
        return Bound::Bound;
    }
    // The holder must be able to live with the key it gets in exchange. With the defaults, binding
    // Hit to P is refused because Pause would get Space, while binding Pause to R swaps and leaves
    // QuickRestart on P.
    if (!Allowed(*holder, mine)) return Bound::Refused;
    // The holder is written first: mine refers to the slot itself, so setting it earlier would
    // lose the old key and leave both actions on the same one.
    keys_[static_cast<std::size_t>(*holder)] = mine;
    mine = key;
    return Bound::Swapped;
}

std::string_view KeyName(Key key) {
    for (const namedKey& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}

std::optional<Key> KeyNamed(std::string_view name) {
    auto it = std::find_if(kKeyNames.begin(), kKeyNames.end(),
                           [name](const namedKey& k) { return k.name == name; });
    if (it == kKeyNames.end()) return std::nullopt;
    return it->key;
}

void Input::BeginFrame() {
    // held_ and position_ are left alone, as a key or finger may stay down over many frames. This
    // has to run before the frame's changes come in, or it would wipe them.
    down_.fill(false);
    downEarly_.fill(0);
    up_.fill(false);
    presses_.clear();
    releases_.clear();
    events_.clear();
}

void Input::Press(Key key, float early) {
    if (key >= Key::Count) return;
    // A repeated press of a held key, such as keyboard auto-repeat, is neither a new press nor an
    // event.
    if (!held_[index(key)]) {
        // Down twice in a frame (down, up, down): the first press is the one that counts.
        early = std::isfinite(early) ? std::max(0.0f, early) : 0.0f;
        // If presses 0.012 and 0.004 seconds early arrive with a release between them, the key
        // keeps 0.012, while each event carries its own value.
        if (!down_[index(key)]) downEarly_[index(key)] = early;
        down_[index(key)] = true;
        events_.push_back({InputEvent::Kind::Press, key, {}, early});
    }
    held_[index(key)] = true;
}

float Input::ActionDownEarly(Action action) const {
    float early = GetKeyDown(bindings_[action]) ? KeyDownEarly(bindings_[action]) : 0.0f;
    // A larger value means further before the frame, so the maximum picks the first of the two
    // presses. With P at 0.002 and Escape at 0.010 the answer is 0.010.
    if (action == Action::Pause && GetKeyDown(Key::Escape))
        early = std::max(early, KeyDownEarly(Key::Escape));
    return early;
}

void Input::ReleaseAll() {
    // Every key can be passed blindly, since Release raises the up flag and an event just for
    // those held.
    for (std::size_t k = 0; k < static_cast<std::size_t>(Key::Count); ++k)
        Release(static_cast<Key>(k));
}

void Input::Release(Key key) {
    if (key >= Key::Count) return;
    if (held_[index(key)]) {
        // The down flag stays set, so a key tapped within one frame reads as both down and up.
        up_[index(key)] = true;
        events_.push_back({InputEvent::Kind::Release, key, {}});
    }
    held_[index(key)] = false;
}

void Input::PressPointer(Vector2 at) {
    // A tap fills both lists with the same point but leaves position_ alone, so it never creates a
    // hovering pointer. The key in pointer events is filler that Apply does not read.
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
    // An empty position differs from any point, so the first move after the pointer left is always
    // recorded, even at the old spot.
    if (position_ == at) return;
    position_ = at;
    events_.push_back({InputEvent::Kind::PointerMove, Key::Space, at});
}

void Input::LeavePointer() {
    if (!position_) return;
    position_.reset();
    events_.push_back({InputEvent::Kind::PointerLeave, Key::Space, {}});
}

void Input::Apply(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::Press:
            Press(event.key, event.early);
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
