#!/usr/bin/env python3
"""Fails when a function's cyclomatic complexity (pmccabe's traditional McCabe figure) reaches
the limit, unless the baseline lets that function keep the figure it had when the check came in.
A baselined function may shrink; it may not grow, and no function joins the baseline by itself.

pmccabe parses C, not C++: it drops every function inside `namespace a::b {` and loses its
place after `override`, `final`, `noexcept` or `alignas(...)`. Each file is fed to it with those spelled in a
form it reads, line for line, so what it reports still points at the real source."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

LIMIT = 15
NESTED = re.compile(r"^(\s*namespace\s+)([A-Za-z_][\w:]*::[\w:]*)(\s*\{)")
KEYWORDS = re.compile(r"\b(override|final|noexcept|alignas\([^()]*\))")
JOINER = "__NS__"


def readable(text):
    out = []
    for line in text.splitlines():
        m = NESTED.match(line)
        if m:
            line = m.group(1) + m.group(2).replace("::", JOINER) + m.group(3) + line[m.end():]
        out.append(KEYWORDS.sub(lambda k: " " * len(k.group(0)), line))
    return "\n".join(out) + "\n"


def sources(roots):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".hpp", ".h", ".cc")):
                    yield os.path.join(folder, name)


def measure(paths):
    """(path, line, function, complexity) for every function pmccabe finds, and the places
    where it lost track of the braces (whatever follows such a place may go unmeasured)."""
    found, lost = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for path in paths:
            with open(path, encoding="utf-8") as f:
                text = readable(f.read())
            copy = os.path.join(tmp, os.path.basename(path))
            with open(copy, "w", encoding="utf-8") as f:
                f.write(text)
            run = subprocess.run(["pmccabe", copy], capture_output=True, text=True, check=False)
            for row in run.stdout.splitlines():
                fields = row.split("\t")
                m = re.match(r".*\((\d+)\): (.*)$", fields[-1])
                if len(fields) < 6 or not m:
                    continue
                name = m.group(2).replace(JOINER, "::")
                found.append((path, int(m.group(1)), name, int(fields[1])))
            for row in run.stderr.splitlines():
                m = re.match(r'.*", line (\d+): (.*)$', row)
                lost.append(f"{path}:{m.group(1)}: pmccabe: {m.group(2)}" if m else
                            f"{path}: pmccabe: {row}")
    return found, lost


def read_baseline(path):
    allowed = {}
    if not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 2)
            if len(parts) != 3 or not parts[0].isdigit():
                sys.exit(f"{path}:{number}: expected 'complexity file function'")
            allowed[(parts[1], parts[2])] = int(parts[0])
    return allowed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("roots", nargs="*", default=["src"])
    parser.add_argument("--baseline", default=os.path.join(os.path.dirname(__file__),
                                                           "complexity-baseline.txt"))
    parser.add_argument("--list", action="store_true",
                        help="print every function at or above the limit and exit")
    args = parser.parse_args()

    found, lost = measure(list(sources(args.roots)))
    heavy = sorted((f for f in found if f[3] >= LIMIT), key=lambda f: -f[3])
    if args.list:
        for path, line, name, figure in heavy:
            print(f"{figure}\t{path}\t{name}\t(line {line})")
        return 0

    allowed = read_baseline(args.baseline)
    failures = [f"{line} (spell it so pmccabe follows, or it measures nothing after it)"
                for line in lost]
    for path, line, name, figure in heavy:
        cap = allowed.get((path, name))
        if cap is None:
            failures.append(f"{path}:{line}: {name} has complexity {figure}; keep each "
                            f"function under {LIMIT} by splitting it into named steps")
        elif figure > cap:
            failures.append(f"{path}:{line}: {name} has complexity {figure}, up from {cap}; "
                            "it may shrink but not grow")
    # Not failures, so a branch that splits a function merges cleanly; the baseline only
    # ever loses lines or lowers figures.
    now = {}
    for path, line, name, figure in found:
        now[(path, name)] = max(figure, now.get((path, name), 0))
    for key, cap in sorted(allowed.items()):
        figure = now.get(key)
        if figure is None:
            print(f"note: {key[1]} in {key[0]} is gone; drop its line from the baseline")
        elif figure < LIMIT:
            print(f"note: {key[1]} in {key[0]} is down to {figure}; drop its line")
        elif figure < cap:
            print(f"note: {key[1]} in {key[0]} is down to {figure}; lower its line")
    for line in failures:
        print(line)
    if failures:
        return 1
    print(f"complexity: {len(found)} functions measured, none new at {LIMIT} or above, "
          f"{len(allowed)} held at their figure by the baseline")
    return 0


if __name__ == "__main__":
    sys.exit(main())
