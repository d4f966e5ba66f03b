#!/usr/bin/env python3
"""Checks that the engine layer's folders include one another only downwards:

    base -> time -> store -> scene -> audio -> input -> draw -> listen -> services
         -> Engine.hpp, Backend.hpp (at platform/) -> the backends

A group includes itself and the groups before it, never one after it; so nothing below Engine
includes platform/Engine.hpp or platform/Backend.hpp. No file of the layer includes game code.
Game code may include any of the layer, but core/ stays clear of the game's audio/ (the
manager registry, which builds every manager, excepted). Prints each offending include as
file:line and fails when there is one."""

import argparse
import os
import re
import sys

GROUPS = ["base", "time", "store", "scene", "audio", "input", "draw", "listen", "services"]
TOP = len(GROUPS)  # Engine and Backend, at platform/ itself
# Each backend stands on the whole layer; a folder shared by backends sits beside them.
BACKENDS = ["sdl", "web", "headless", "openal", "player"]
GAME = ["core", "ui", "gameplay", "audio", "midi", "menus", "ads", "visuals", "app"]
# The registry that builds every manager, the audio ones among them.
CORE_MAY_INCLUDE_AUDIO = {"core/Manager.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def rank_of(platform_path):
    """The rank of a path below platform/ ('scene/Scene.hpp', 'Engine.hpp'), or None when its
    folder is in no group."""
    parts = platform_path.split("/")
    if len(parts) == 1:
        return TOP
    if parts[0] in GROUPS:
        return GROUPS.index(parts[0])
    if parts[0] in BACKENDS:
        return TOP + 1
    return None


def name_of(rank):
    if rank < TOP:
        return GROUPS[rank] + "/"
    return "Engine/Backend" if rank == TOP else "the backends"


def allowed_text(rank):
    if rank == 0:
        return "only base/"
    below = [name_of(r) for r in range(rank)]
    return "only itself and " + ", ".join(below)


def check_file(root, rel, problems):
    path = os.path.join(root, rel)
    in_platform = rel.startswith("platform/")
    own = rank_of(rel[len("platform/"):]) if in_platform else None
    if in_platform and own is None:
        folder = rel.split("/")[1]
        problems.append(f"{path}:1: platform/{folder}/ is in no group of the layer's order; "
                        "put the file in a group or add the folder to scripts/lint-checks/"
                        "include-order.py")
        return
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            where = f"{path}:{number}: includes \"{target}\""
            first = target.split("/", 1)[0]
            if in_platform and target.startswith("platform/"):
                theirs = rank_of(target[len("platform/"):])
                if theirs is None:
                    problems.append(f"{where}, a folder in no group of the layer's order")
                elif theirs > own:
                    problems.append(f"{where}: {name_of(own)} may include "
                                    f"{allowed_text(own)}, not {name_of(theirs)}")
            elif in_platform and first in GAME:
                problems.append(f"{where}: the engine layer includes no game code")
            elif rel.startswith("core/") and first == "audio" and \
                    rel not in CORE_MAY_INCLUDE_AUDIO:
                problems.append(f"{where}: core/ includes nothing of audio/")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default="src", help="the source folder (default: src)")
    args = parser.parse_args()
    problems = []
    for folder, dirs, files in os.walk(args.root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".cpp", ".hpp", ".h", ".cc", ".inl")):
                rel = os.path.relpath(os.path.join(folder, name), args.root).replace(os.sep, "/")
                check_file(args.root, rel, problems)
    for line in problems:
        print(line)
    if problems:
        print(f"include order: {len(problems)} include(s) out of order", file=sys.stderr)
        return 1
    print("include order: every include of the engine layer points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
