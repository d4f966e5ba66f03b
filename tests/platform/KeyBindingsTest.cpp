#include <gtest/gtest.h>

#include <optional>

#include "platform/input/Input.hpp"

namespace lanefall::platform {
namespace {

using Bound = KeyBindings::Bound;

// One key per action whatever is asked: a key taken is swapped for the asker's old one, and
// a key that would lock the player out (or that the menus move with, for pause) is refused
// with nothing changed.
TEST(KeyBindings, BindSwapsOrRefusesAndKeepsOneKeyPerAction) {
    struct Row {
        Action action;
        Key key;
        Bound result;
        Key left, right, hit, pause;  // afterwards
    };
    const Row rows[] = {
        {Action::Hit, Key::J, Bound::Bound, Key::Left, Key::Right, Key::J, Key::P},
        {Action::MoveLeft, Key::Right, Bound::Swapped, Key::Right, Key::Left, Key::Space, Key::P},
        {Action::Pause, Key::K, Bound::Bound, Key::Left, Key::Right, Key::Space, Key::K},
        {Action::Hit, Key::Escape, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::MoveLeft, Key::F11, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::Hit, Key::LeftShift, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::Pause, Key::Space, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::Pause, Key::Return, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        // Tab moves the menus' focus, which a pause key would take over.
        {Action::Pause, Key::Tab, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::Pause, Key::Up, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::Hit, Key::Tab, Bound::Bound, Key::Left, Key::Right, Key::Tab, Key::P},
        // Pause would have to take Space in exchange, which it cannot.
        {Action::Hit, Key::P, Bound::Refused, Key::Left, Key::Right, Key::Space, Key::P},
        {Action::Hit, Key::Space, Bound::Bound, Key::Left, Key::Right, Key::Space, Key::P},
    };
    for (const Row& row : rows) {
        KeyBindings keys;
        EXPECT_EQ(keys.Bind(row.action, row.key), row.result)
            << ActionName(row.action) << " " << KeyName(row.key);
        EXPECT_EQ(keys[Action::MoveLeft], row.left) << KeyName(row.key);
        EXPECT_EQ(keys[Action::MoveRight], row.right) << KeyName(row.key);
        EXPECT_EQ(keys[Action::Hit], row.hit) << KeyName(row.key);
        EXPECT_EQ(keys[Action::Pause], row.pause) << KeyName(row.key);
    }
    KeyBindings keys;
    keys.Bind(Action::Hit, Key::J);
    EXPECT_EQ(keys.ActionOf(Key::J), Action::Hit);
    EXPECT_EQ(keys.ActionOf(Key::Space), std::nullopt);
    keys.Reset();
    EXPECT_EQ(keys, KeyBindings{});
}

// Esc pauses and goes back whatever pause is bound to; the old pause key no longer does.
TEST(KeyBindings, EscAlwaysWorksThePauseAction) {
    Input input;
    KeyBindings keys;
    keys.Bind(Action::Pause, Key::K);
    input.SetBindings(keys);
    for (Key key : {Key::K, Key::Escape}) {
        input.BeginFrame();
        input.Press(key);
        EXPECT_TRUE(input.GetActionDown(Action::Pause)) << KeyName(key);
        input.Release(key);
    }
    input.BeginFrame();
    input.Press(Key::P);
    EXPECT_FALSE(input.GetActionDown(Action::Pause));
    EXPECT_FALSE(input.GetActionDown(Action::Hit));
}

TEST(KeyBindings, EveryKeyHasANameThatReadsBack) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(Key::Count); ++k) {
        const auto key = static_cast<Key>(k);
        ASSERT_FALSE(KeyName(key).empty()) << k;
        EXPECT_EQ(KeyNamed(KeyName(key)), key) << KeyName(key);
    }
}

}  // namespace
}  // namespace lanefall::platform
