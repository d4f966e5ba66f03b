#!/usr/bin/env python3
# The characters the game draws: every one in its assets and in the texts of its sources, and
# the Latin letters a player's own song titles use (anything else falls back to the browser's
# sans-serif). font-text.py OUTPUT ROOT...
import pathlib
import sys

chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x250)}
chars |= {'\u2018', '\u2019', '\u201C', '\u201D', '\u2013', '\u2014', '\u2026', '\u20AC'}
for root in sys.argv[2:]:
    for path in sorted(pathlib.Path(root).rglob('*')):
        if path.suffix in ('.json', '.cpp', '.hpp', '.txt') and path.is_file():
            chars |= set(path.read_text(encoding='utf-8', errors='ignore'))
text = ''.join(sorted(c for c in chars if ord(c) >= 0x20))
pathlib.Path(sys.argv[1]).write_text(text, encoding='utf-8')
