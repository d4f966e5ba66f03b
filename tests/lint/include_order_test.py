#!/usr/bin/env python3
"""The include-order check refuses each kind of wrong include, at its file and line, and
accepts a tree whose includes all point down."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "lint-checks", "include-order.py")
FIXTURES = os.path.join(HERE, "fixtures", "include-order")


def run(tree):
    root = os.path.join(FIXTURES, tree)
    done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                          text=True, check=False)
    places = {line.split(": ", 1)[0][len(root) + 1:] for line in done.stdout.splitlines()
              if line.startswith(root)}
    return done.returncode, places, done.stdout


class IncludeOrder(unittest.TestCase):
    def test_refuses_each_wrong_include_where_it_is(self):
        code, places, out = run("tangled")
        self.assertEqual(code, 1, out)
        self.assertEqual(places, {
            "platform/time/Scheduler.cpp:2",    # time/ reaching up to scene/
            "platform/scene/Component.cpp:3",   # below Engine, including it
            "platform/draw/Button.hpp:3",       # below Backend, including it
            "platform/draw/Button.hpp:4",       # the layer including game code
            "platform/listen/Beats.cpp:1",      # a group including a backend
            "platform/services/HouseAds.cpp:2", # a single step up is still up
            "platform/stray/Loose.hpp:1",       # a folder in no group
            "core/SettingsKeys.hpp:3",          # core/ including the game's audio/
        }, out)
        self.assertIn('includes "platform/scene/Scene.hpp": time/ may include only itself and '
                      'base/, not scene/', out)

    def test_accepts_includes_that_point_down(self):
        code, places, out = run("clean")
        self.assertEqual((code, places), (0, set()), out)


if __name__ == "__main__":
    unittest.main()
