#!/usr/bin/env python3
"""The complexity check finds functions pmccabe alone would skip, fails at the limit and on a
baselined function that grew, and lets a baselined one keep or lower its figure."""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "lint-checks", "complexity.py")
FIXTURE = os.path.join(HERE, "fixtures", "complexity")


class Complexity(unittest.TestCase):
    def test_limit_and_baseline(self):
        done = subprocess.run([sys.executable, CHECK, "src", "--baseline", "baseline.txt"],
                              cwd=FIXTURE, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 1, done.stdout)
        failures = [line for line in done.stdout.splitlines() if not line.startswith("note:")]
        self.assertEqual(failures, [
            "src/Held.cpp:23: game::grown has complexity 18, up from 17; it may shrink but not "
            "grow",
            # Inside `namespace a::b {`, marked `final`, after `override`, `noexcept`, `alignas`.
            "src/Nested.cpp:16: game::detail::Last::AtTheLimit has complexity 15; keep each "
            "function under 15 by splitting it into named steps",
        ])
        self.assertIn("note: game::shrunk in src/Held.cpp is down to 16; lower its line",
                      done.stdout)


if __name__ == "__main__":
    if shutil.which("pmccabe") is None:
        print("pmccabe is not installed (./scripts/deps --lint installs it)")
        sys.exit(77)
    unittest.main()
