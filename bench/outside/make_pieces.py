#!/usr/bin/env python3
"""Writes the outside evaluation set: short pieces in styles the game's own songs never use,
as standard MIDI files with their tempo map and time signatures (the ground truth the bench
reads back). Pattern-based and written from scratch here, apart from the game's composer.

    make_pieces.py OUT_DIR

Each piece is OUT_DIR/NAME.mid; OUT_DIR/pieces.txt lists "NAME SPLIT SOUNDFONT" per line, where
SPLIT is "tune" (the listener may be tuned on it) or "held" (held out: report only); a family
of pieces (one builder, pattern or root sequence) lies wholly in one split.
Only the standard library; the same files every run (seeded).
"""
import math
import os
import random
import struct
import sys

PPQ = 480
DRUMS = 9
FLUID = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
MUSE = "/usr/share/sounds/sf3/MuseScore_General.sf3"


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track_bytes(events):
    """events: (tick, order, bytes); order sorts offs before ons at one tick."""
    events.sort(key=lambda e: (e[0], e[1]))
    data = bytearray()
    last = 0
    for tick, _, payload in events:
        data += vlq(tick - last) + payload
        last = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


class Piece:
    def __init__(self, name, seed):
        self.name = name
        self.rng = random.Random(seed)
        self.conductor = []
        self.tracks = {}  # channel -> events
        self.programs = {}
        self.tick = 0  # start of the next bar
        self.bar_ticks = []  # (start tick, numerator, beat ticks)

    def program(self, channel, program):
        self.programs[channel] = program

    def meter(self, num, den):
        dd = {2: 1, 4: 2, 8: 3}[den]
        self.conductor.append((self.tick, 1, bytes([0xFF, 0x58, 4, num, dd, 24, 8])))

    def tempo(self, tick, quarter_bpm):
        us = int(round(60e6 / quarter_bpm))
        self.conductor.append((tick, 2, bytes([0xFF, 0x51, 3]) + us.to_bytes(3, "big")))

    def note(self, tick, length, channel, key, velocity, jitter=8):
        """jitter: ticks of human looseness either way."""
        tick = max(0, tick + self.rng.randint(-jitter, jitter))
        velocity = max(1, min(127, velocity + self.rng.randint(-8, 8)))
        ev = self.tracks.setdefault(channel, [])
        ev.append((tick, 3, bytes([0x90 | channel, key, velocity])))
        ev.append((tick + max(10, length), 0, bytes([0x80 | channel, key, 0])))

    def bars(self, count, num, den, bpm, play, bpm_end=None, rubato=0.0, compound=False):
        """count bars of num/den; bpm is the felt beat's (dotted quarter when compound), ramped
        to bpm_end; rubato is the largest share by which one beat's tempo strays. play(piece,
        bar_index, bar_start, beat_ticks, beats_per_bar) writes the notes."""
        self.meter(num, den)
        unit = PPQ * 4 // den
        beat = unit * 3 if compound else unit
        per_bar = num * unit // beat
        bpm_end = bpm if bpm_end is None else bpm_end
        total = count * per_bar
        for b in range(count):
            start = self.tick
            for k in range(per_bar):
                i = b * per_bar + k
                felt = bpm + (bpm_end - bpm) * i / max(1, total - 1)
                if rubato:
                    # A phrase breathes: slower at its end, with a little wander on every beat.
                    phrase = math.sin(math.pi * ((i % (per_bar * 4)) / (per_bar * 4)))
                    felt *= 1 + rubato * (0.6 * phrase - 0.3 + self.rng.uniform(-0.4, 0.4))
                self.tempo(start + k * beat, felt * beat / PPQ)
            self.bar_ticks.append((start, per_bar, beat))
            play(self, b, start, beat, per_bar)
            self.tick = start + num * unit

    def write(self, path):
        tracks = [track_bytes(list(self.conductor))]
        for channel in sorted(self.tracks):
            ev = list(self.tracks[channel])
            if channel != DRUMS:
                ev.append((0, 1, bytes([0xC0 | channel, self.programs.get(channel, 0)])))
            # No chorus: summed to mono a chorused stereo pair can cancel.
            ev.append((0, 1, bytes([0xB0 | channel, 93, 0])))
            tracks.append(track_bytes(ev))
        with open(path, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ))
            for t in tracks:
                f.write(t)


def t(start, beat, pos):
    return start + int(round(pos * beat))


def chord(root, minor=False, seventh=False):
    notes = [root, root + (3 if minor else 4), root + 7]
    if seventh:
        notes.append(root + 10)
    return notes


PROG_A = [(57, True), (53, False), (48, False), (55, False)]  # Am F C G
PROG_B = [(50, True), (55, False), (48, False), (45, True)]  # Dm G C Am
PROG_BLUES = [48, 48, 48, 48, 53, 53, 48, 48, 55, 53, 48, 55]


def bar_chord(prog, b, per=1):
    return prog[(b // per) % len(prog)]


# ---- the pieces ---------------------------------------------------------------------------

def techno(p):
    p.program(0, 38)  # synth bass
    p.program(1, 81)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b, 2)
        for k in range(n):
            p.note(t(s, beat, k), 60, DRUMS, 36, 110, 2)
            p.note(t(s, beat, k + 0.5), 60, DRUMS, 46, 80, 2)
            # The off-beat bass, loud and low: it must not take the beat.
            p.note(t(s, beat, k + 0.5), beat // 3, 0, root - 24, 120, 2)
            if k % 2:
                p.note(t(s, beat, k), 60, DRUMS, 39, 90, 2)
        if b % 2 == 1:
            for x in chord(root + 12, minor):
                p.note(t(s, beat, 1.75), beat // 4, 1, x, 70, 2)
    p.bars(36, 4, 4, 128, play)


def jazz_waltz(p):
    p.program(0, 32)
    p.program(1, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        walk = [root - 24, root - 20, root - 17]
        for k in range(3):
            p.note(t(s, beat, k), 80, DRUMS, 51, 70)
            p.note(t(s, beat, k), beat - 40, 0, walk[k], 85)
        p.note(t(s, beat, 1.67), 60, DRUMS, 51, 90)
        p.note(t(s, beat, 1), 40, DRUMS, 44, 60)
        # Comping on the swung off-beats, louder than the beat.
        for x in chord(root, minor, True):
            p.note(t(s, beat, 0.67), beat // 3, 1, x, 95)
            if b % 2:
                p.note(t(s, beat, 2.67), beat // 3, 1, x + 12, 90)
    p.bars(56, 3, 4, 150, play)


def five_four(p):
    p.program(0, 33)
    p.program(1, 4)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 2)
        for k in range(5):
            p.note(t(s, beat, k), 60, DRUMS, 51, 75)
            p.note(t(s, beat, k + 0.67), 60, DRUMS, 51, 55)
        p.note(t(s, beat, 0), 60, DRUMS, 36, 100)
        p.note(t(s, beat, 3), 60, DRUMS, 36, 95)
        p.note(t(s, beat, 1.67), 60, DRUMS, 38, 70)
        for pos, d in ((0, 1.5), (1.5, 1.5), (3, 1), (4, 1)):
            for x in chord(root, minor):
                p.note(t(s, beat, pos), int(beat * d) - 30, 1, x, 80)
        for pos, k in ((0, 0), (1.5, 7), (3, 12), (4, 10)):
            p.note(t(s, beat, pos), beat - 30, 0, root - 24 + k, 90)
    p.bars(32, 5, 4, 168, play)


def pop_drums(p, s, beat, n, fill=False):
    for k in range(n):
        p.note(t(s, beat, k), 60, DRUMS, 42, 70)
        p.note(t(s, beat, k + 0.5), 60, DRUMS, 42, 55)
        p.note(t(s, beat, k), 60, DRUMS, 36 if k % 2 == 0 else 38, 105)
    if fill:
        for i in range(4):
            p.note(t(s, beat, 3 + i / 4), 50, DRUMS, 45 - i, 90)


def accelerando(p):
    p.program(0, 34)
    p.program(1, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        pop_drums(p, s, beat, n, b % 8 == 7)
        for k in range(8):
            p.note(t(s, beat, k / 2), beat // 2 - 30, 0, root - 24, 90)
        for x in chord(root, minor):
            p.note(t(s, beat, 0), beat * 2 - 30, 1, x, 75)
            p.note(t(s, beat, 2.5), beat * 1 - 30, 1, x, 70)
    p.bars(40, 4, 4, 120, play, bpm_end=150)


def shuffle(p):
    p.program(0, 32)
    p.program(1, 61)

    def play(p, b, s, beat, n):
        root = [48, 53, 48, 55][b % 4]
        for k in range(4):
            p.note(t(s, beat, k), 60, DRUMS, 42, 80)
            p.note(t(s, beat, k + 0.67), 60, DRUMS, 42, 65)
            p.note(t(s, beat, k), beat - 30, 0, root - 24 + [0, 4, 7, 9][k], 85)
        p.note(t(s, beat, 0), 60, DRUMS, 36, 100)
        p.note(t(s, beat, 2), 60, DRUMS, 36, 95)
        p.note(t(s, beat, 1), 60, DRUMS, 38, 100)
        p.note(t(s, beat, 3), 60, DRUMS, 38, 100)
        for pos in (1.67, 3.67) if b % 2 else (0.67,):
            for x in chord(root + 12, False, True):
                p.note(t(s, beat, pos), beat // 2, 1, x, 100)
    p.bars(40, 4, 4, 132, play)


def blues_12_8(p):
    p.program(0, 33)
    p.program(1, 17)

    def play(p, b, s, beat, n):
        root = PROG_BLUES[b % 12]
        for k in range(4):
            for e in range(3):
                p.note(t(s, beat, k + e / 3), 60, DRUMS, 42, 75 if e == 0 else 55)
            p.note(t(s, beat, k), 60, DRUMS, 36 if k % 2 == 0 else 38, 100)
            p.note(t(s, beat, k), beat * 2 // 3 - 20, 0, root - 24, 90)
            p.note(t(s, beat, k + 2 / 3), beat // 3 - 20, 0, root - 17 + (2 if k % 2 else 0), 80)
        for x in chord(root, False, True):
            p.note(t(s, beat, 0), beat * 4 - 60, 1, x, 60)
    p.bars(20, 12, 8, 66, play, compound=True)


def jig(p):
    p.program(0, 40)
    p.program(1, 21)
    scale = [62, 64, 66, 67, 69, 71, 73, 74]

    def play(p, b, s, beat, n):
        for k in range(2):
            for e in range(3):
                idx = p.rng.randint(0, 7)
                p.note(t(s, beat, k + e / 3), beat // 3 - 20, 0, scale[idx] + 12,
                       95 if e == 0 else 65)
            root = [50, 55, 57, 50][(b // 2) % 4]
            p.note(t(s, beat, k), beat // 2, 1, root - 12, 85)
            for x in chord(root):
                p.note(t(s, beat, k + 2 / 3), beat // 3 - 10, 1, x, 60)
    p.bars(60, 6, 8, 112, play, compound=True)


def rocknroll(p):
    p.program(0, 33)
    p.program(1, 0)

    def play(p, b, s, beat, n):
        root = PROG_BLUES[b % 12]
        for k in range(4):
            p.note(t(s, beat, k), 50, DRUMS, 51, 75)
            p.note(t(s, beat, k + 0.5), 50, DRUMS, 51, 60)
            p.note(t(s, beat, k), 50, DRUMS, 36 if k % 2 == 0 else 38, 110)
            for h in (0, 0.5):
                p.note(t(s, beat, k + h), beat // 2 - 20, 0,
                       root - 24 + [0, 4, 7, 9, 10, 9, 7, 4][int(2 * (k + h))], 95)
        for pos in (0.5, 1.5, 2.5, 3.5):
            for x in chord(root + 12):
                p.note(t(s, beat, pos), beat // 3, 1, x, 80)
    p.bars(56, 4, 4, 200, play)


def bossa(p):
    p.program(0, 32)
    p.program(1, 24)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 2)
        for k in range(8):
            p.note(t(s, beat, k / 2), 40, DRUMS, 70, 60 if k % 2 else 75)
        clave = [0, 1.5, 3] if b % 2 == 0 else [1, 2.5]
        for pos in clave:
            p.note(t(s, beat, pos), 40, DRUMS, 37, 90)
        for pos in (0, 1.5, 2, 3.5):
            p.note(t(s, beat, pos), beat // 2, 0, root - 24 + (7 if pos >= 2 else 0), 85)
        for pos in (0, 1.5, 2.5, 3):
            for x in chord(root, minor, True):
                p.note(t(s, beat, pos), beat // 2, 1, x, 70)
    p.bars(36, 4, 4, 140, play)
    p.bars(8, 4, 4, 140, play, bpm_end=100)


def ballad(p):
    p.program(0, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        p.note(t(s, beat, 0), beat * 2, 0, root - 24, 85)
        p.note(t(s, beat, 2), beat * 2, 0, root - 17, 70)
        c = chord(root, minor)
        for e in range(8):
            p.note(t(s, beat, e / 2), beat // 2, 0, c[e % 3] + (12 if e > 3 else 0), 55)
        if b % 2 == 0:
            p.note(t(s, beat, 0), beat * 3, 0, c[2] + 24, 80)
            p.note(t(s, beat, 3), beat, 0, c[1] + 24, 75)
    p.bars(20, 4, 4, 70, play, rubato=0.08)


def classical(p):
    p.program(0, 48)
    p.program(1, 45)
    p.program(2, 73)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        c = chord(root, minor)
        p.note(t(s, beat, 0), beat * 3 - 30, 0, root - 12, 70)
        for k in range(3):
            p.note(t(s, beat, k), beat // 2, 1, c[k] if k else root - 12, 90 if k == 0 else 65)
        melody = [c[2] + 12, c[1] + 12, c[0] + 12]
        p.note(t(s, beat, 0), beat * 2 - 20, 2, melody[b % 3], 85)
        p.note(t(s, beat, 2), beat - 20, 2, melody[(b + 1) % 3] + 2, 75)
    p.bars(40, 3, 4, 84, play, rubato=0.1)


def orchestral(p):
    p.program(0, 48)
    p.program(1, 61)
    p.program(2, 47)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        for k in range(8):
            p.note(t(s, beat, k / 2), beat // 2 - 10, 0, root - 12 + (7 if k % 2 else 0), 70)
        p.note(t(s, beat, 0), beat, 2, root - 24, 100)
        p.note(t(s, beat, 2), beat, 2, root - 17, 90)
        for x in chord(root, minor):
            p.note(t(s, beat, 0), beat - 20, 1, x, 85)
            p.note(t(s, beat, 3), beat - 20, 1, x, 75)
        if 12 <= b < 24:
            for i in range(16):
                p.note(t(s, beat, i / 4), 40, DRUMS, 38, 85 if i % 4 == 0 else 50)
    p.bars(12, 4, 4, 92, play)
    p.bars(12, 4, 4, 126, play)
    p.bars(12, 4, 4, 104, play)


def reggae(p):
    p.program(0, 33)
    p.program(1, 27)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 2)
        for k in range(8):
            p.note(t(s, beat, k / 2), 40, DRUMS, 42, 60)
        p.note(t(s, beat, 2), 60, DRUMS, 36, 100)
        p.note(t(s, beat, 2), 60, DRUMS, 37, 95)
        for pos in (0.5, 1.5, 2.5, 3.5):
            for x in chord(root + 12, minor):
                p.note(t(s, beat, pos), beat // 4, 1, x, 105)
        for pos, k in ((0, 0), (0.75, 0), (1.5, 7), (2.5, 10), (3, 12)):
            p.note(t(s, beat, pos), beat // 2, 0, root - 24 + k, 95)
    p.bars(24, 4, 4, 76, play)


def funk(p):
    p.program(0, 36)
    p.program(1, 7)

    def play(p, b, s, beat, n):
        root = [52, 52, 57, 55][b % 4]
        for i in range(16):
            p.note(t(s, beat, i / 4), 30, DRUMS, 42, 70 if i % 2 == 0 else 45)
        for pos in (0, 0.75, 2.5, 3.25):
            p.note(t(s, beat, pos), 50, DRUMS, 36, 105)
        p.note(t(s, beat, 1), 50, DRUMS, 38, 110)
        p.note(t(s, beat, 3), 50, DRUMS, 38, 110)
        for pos, k in ((0, 0), (0.75, 12), (1.25, 10), (2.5, 7), (3.25, 0), (3.75, 12)):
            p.note(t(s, beat, pos), beat // 4, 0, root - 24 + k, 110)
        for pos in (0.25, 1.75, 2.25, 3.5):
            for x in chord(root + 12, True, True):
                p.note(t(s, beat, pos), beat // 5, 1, x, 80)
    p.bars(32, 4, 4, 104, play)


def hiphop(p):
    p.program(0, 38)
    p.program(1, 4)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b, 2)
        for k in range(4):
            p.note(t(s, beat, k), 40, DRUMS, 42, 70)
            p.note(t(s, beat, k + 0.6), 40, DRUMS, 42, 50)
        for pos in (0, 1.75, 2.5):
            p.note(t(s, beat, pos), 60, DRUMS, 36, 110)
        p.note(t(s, beat, 1), 60, DRUMS, 38, 105)
        p.note(t(s, beat, 3), 60, DRUMS, 38, 105)
        p.note(t(s, beat, 0), beat, 0, root - 24, 100)
        p.note(t(s, beat, 1.75), beat // 2, 0, root - 24, 90)
        p.note(t(s, beat, 2.5), beat, 0, root - 17, 90)
        for x in chord(root, minor, True):
            p.note(t(s, beat, 0), beat * 3, 1, x, 60)
    p.bars(24, 4, 4, 90, play)


def house_step(p):
    p.program(0, 39)
    p.program(1, 89)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b, 2)
        for k in range(4):
            p.note(t(s, beat, k), 60, DRUMS, 36, 110, 2)
            p.note(t(s, beat, k + 0.5), 50, DRUMS, 46, 85, 2)
            p.note(t(s, beat, k + 0.5), beat // 3, 0, root - 24, 100, 2)
            for x in chord(root, minor):
                p.note(t(s, beat, k + 0.5), beat // 4, 1, x, 75, 2)
        p.note(t(s, beat, 1), 50, DRUMS, 39, 90, 2)
        p.note(t(s, beat, 3), 50, DRUMS, 39, 90, 2)
    p.bars(20, 4, 4, 118, play)
    p.bars(20, 4, 4, 126, play)


def minuet(p):
    p.program(0, 6)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        c = chord(root, minor)
        p.note(t(s, beat, 0), beat - 20, 0, root - 24, 90)
        for k in (1, 2):
            for x in c:
                p.note(t(s, beat, k), beat // 2, 0, x, 60)
        for e in range(6):
            p.note(t(s, beat, e / 2), beat // 2 - 10, 0, c[(e + b) % 3] + 12 + (2 if e % 2 else 0),
                   80 if e % 2 == 0 else 65)
    p.bars(48, 3, 4, 116, play)


def piano60(p):
    p.program(0, 1)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        for k in range(4):
            for x in c:
                p.note(t(s, beat, k), beat - 20, 0, x - 12, 70 if k else 85)
            for i in range(4):
                p.note(t(s, beat, k + i / 4), beat // 4, 0, c[i % 3] + 12 + (12 if i == 3 else 0),
                       50 if i else 65)
    p.bars(18, 4, 4, 60, play)


def five_four_nodrums(p):
    p.program(0, 25)
    p.program(1, 32)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        p.note(t(s, beat, 0), beat * 3 - 20, 1, root - 24, 95)
        p.note(t(s, beat, 3), beat * 2 - 20, 1, root - 17, 85)
        for e in range(10):
            p.note(t(s, beat, e / 2), beat // 2, 0, c[e % 3] + (12 if e % 4 == 3 else 0),
                   80 if e in (0, 6) else 60)
    p.bars(30, 5, 4, 100, play)


def latin(p):
    p.program(0, 32)
    p.program(1, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 2)
        son = [0, 1.5, 3] if b % 2 == 0 else [1, 2]
        for pos in son:
            p.note(t(s, beat, pos), 40, DRUMS, 75, 100)
        for k in range(4):
            p.note(t(s, beat, k), 40, DRUMS, 56, 70)
        p.note(t(s, beat, 3), 60, DRUMS, 63, 95)
        p.note(t(s, beat, 3.5), 60, DRUMS, 64, 90)
        # The tumbao: the bass anticipates, on the "and" of two and on four.
        p.note(t(s, beat, 1.5), beat * 2 - 40, 0, root - 24, 105)
        p.note(t(s, beat, 3), beat, 0, root - 17, 100)
        for pos in (0.5, 1.5, 2, 3, 3.5):
            for x in chord(root + 12, minor):
                p.note(t(s, beat, pos), beat // 3, 1, x, 80)
    p.bars(52, 4, 4, 180, play)


def slow_68(p):
    p.program(0, 8)
    p.program(1, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        for k in range(2):
            p.note(t(s, beat, k), beat - 20, 1, root - 24 + (7 if k else 0), 80)
            for e in range(3):
                p.note(t(s, beat, k + e / 3), beat // 3, 0, c[(e + k) % 3] + 12, 75 if e == 0 else 55)
    p.bars(34, 6, 8, 60, play, compound=True, rubato=0.04)


def pop95(p):
    p.program(0, 38)
    p.program(1, 89)
    p.program(2, 80)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        pop_drums(p, s, beat, n, b % 8 == 7)
        for pos in (0, 0.75, 1.5, 2.5, 3.5):
            p.note(t(s, beat, pos), beat // 2, 0, root - 24, 95)
        for x in chord(root, minor):
            p.note(t(s, beat, -0.5) if b else s, beat * 4, 1, x, 60)
        for pos in (0.5, 1, 2.75):
            p.note(t(s, beat, pos), beat // 3, 2, chord(root, minor)[b % 3] + 12, 85)
    p.bars(28, 4, 4, 95, play)


def strings_accel(p):
    p.program(0, 49)
    p.program(1, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        c = chord(root, minor)
        for x in c:
            p.note(t(s, beat, 0), beat * 4 - 30, 0, x, 65)
        for e in range(8):
            p.note(t(s, beat, e / 2), beat // 2, 1, c[e % 3] + (12 if e % 2 else 0),
                   80 if e % 2 == 0 else 60)
        p.note(t(s, beat, 0), beat * 2, 1, root - 24, 85)
        p.note(t(s, beat, 2), beat * 2, 1, root - 17, 75)
    p.bars(32, 4, 4, 80, play, bpm_end=110)


def march(p):
    p.program(0, 58)
    p.program(1, 56)

    def play(p, b, s, beat, n):
        root = [46, 53, 46, 53][b % 4]
        p.note(t(s, beat, 0), beat // 2, 0, root - 12, 100)
        p.note(t(s, beat, 1), beat // 2, 0, root - 5, 95)
        # The "pah" of oom-pah on each off-beat.
        for pos in (0.5, 1.5):
            for x in chord(root + 12):
                p.note(t(s, beat, pos), beat // 3, 1, x, 100)
        p.note(t(s, beat, 0), 60, DRUMS, 36, 95)
        p.note(t(s, beat, 1), 60, DRUMS, 36, 90)
        for i in (0.5, 0.75, 1.5):
            p.note(t(s, beat, i), 40, DRUMS, 38, 80)
        p.note(t(s, beat, 0), 60, DRUMS, 49 if b % 8 == 0 else 57, 70)
    p.bars(64, 2, 4, 112, play)


def breakbeat(p):
    p.program(0, 33)
    p.program(1, 4)

    def play(p, b, s, beat, n):
        root = [50, 53, 55, 48][(b // 2) % 4]
        for i in range(16):
            p.note(t(s, beat, i / 4), 30, DRUMS, 42, 64 if i % 2 == 0 else 56, 4)
        # Kick and bass in a run of dotted eighths across the bar: three sixteenths is loud.
        for pos, k in ((0, 0), (0.75, 0), (1.5, 12), (2.25, 7), (3, 10)):
            if pos != 3:
                p.note(t(s, beat, pos), 50, DRUMS, 36, 108, 4)
            p.note(t(s, beat, pos), beat // 3, 0, root - 24 + k, 112, 4)
        p.note(t(s, beat, 1), 50, DRUMS, 38, 96, 4)
        p.note(t(s, beat, 3), 50, DRUMS, 38, 96, 4)
        for pos in (1.75, 3.25):
            p.note(t(s, beat, pos), 40, DRUMS, 38, 45, 4)
        for pos in (1.25, 2.75, 3.75):
            for x in chord(root + 12, True, True):
                p.note(t(s, beat, pos), beat // 6, 1, x, 78, 4)
    p.bars(36, 4, 4, 96, play)


def neo_soul(p):
    p.program(0, 34)
    p.program(1, 5)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        for i in range(16):
            p.note(t(s, beat, i / 4), 30, DRUMS, 44 if i % 4 == 2 else 42,
                   62 if i % 2 == 0 else 52, 6)
        # Kick and bass pushed in pairs three sixteenths apart, across the bar line of the beat.
        for pos, k in ((0, 0), (0.75, 7), (1.75, 12), (2.5, 10), (3.25, 7)):
            p.note(t(s, beat, pos), 50, DRUMS, 36, 104, 6)
            p.note(t(s, beat, pos), beat // 3, 0, root - 24 + k, 110, 6)
        p.note(t(s, beat, 1), 50, DRUMS, 37, 100, 6)
        p.note(t(s, beat, 3), 50, DRUMS, 38, 108, 6)
        for pos in (0.5, 2.25, 3.5):
            for x in chord(root, minor, True):
                p.note(t(s, beat, pos), beat // 4, 1, x + 12, 72, 6)
    p.bars(28, 4, 4, 86, play)


def harp_arpeggio(p):
    p.program(0, 46)
    p.program(1, 32)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        up = [c[0], c[1], c[2], c[0] + 12, c[1] + 12, c[2] + 12, c[0] + 24, c[2] + 12]
        for k in range(4):
            p.note(t(s, beat, k), beat - 30, 1, root - 24 + (7 if k % 2 else 0), 90)
            for i in range(4):
                p.note(t(s, beat, k + i / 4), beat // 2, 0, up[(4 * k + i) % 8],
                       72 if i == 0 else 52)
    p.bars(16, 4, 4, 54, play, rubato=0.03)


def nocturne(p):
    p.program(0, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        c = chord(root, minor)
        # A broken chord in sixteenths from the middle up, no bass under the beats; the tune
        # sings a note on each half bar above it.
        shape = [c[0], c[2], c[1] + 12, c[2]]
        for k in range(4):
            for i in range(4):
                p.note(t(s, beat, k + i / 4), beat // 3, 0, shape[i] + (12 if k % 2 else 0),
                       68 if i == 0 else 48)
        for half in (0, 2):
            p.note(t(s, beat, half), beat * 2 - 40, 0, c[(b + half) % 3] + 24, 82)
    p.bars(18, 4, 4, 64, play, rubato=0.05)


def organ_waltz(p):
    p.program(0, 19)  # church organ
    p.program(1, 45)  # pizzicato strings
    p.program(2, 46)  # harp

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b)
        c = chord(root, minor)
        p.note(t(s, beat, 0), beat // 2, 1, root - 24, 100)
        # The organ holds the "pah-pah" from two to the bar's end, swelling over the beats.
        for x in c:
            p.note(t(s, beat, 1), beat * 2 - 15, 0, x, 75)
        for k in range(3):
            p.note(t(s, beat, k), beat // 2, 2, c[(k + b) % 3] + 12, 95 if k == 0 else 75)
    p.bars(48, 3, 4, 138, play)


def pad_offbeats(p):
    p.program(0, 89)  # warm pad
    p.program(1, 24)  # nylon guitar

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        for k in range(4):
            p.note(t(s, beat, k), beat // 2, 1, root - 24 + (7 if k % 2 else 0), 95)
            p.note(t(s, beat, k), beat // 2, 1, c[k % 3] + 12, 80)
            # The pad swells in on the "and" and lets go just short of the next beat.
            for x in c:
                p.note(t(s, beat, k + 0.5), beat // 2 - 15, 0, x, 85)
    p.bars(28, 4, 4, 84, play)


def strings_marimba_68(p):
    p.program(0, 48)  # string ensemble
    p.program(1, 12)  # marimba
    p.program(2, 32)  # acoustic bass

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        for k in range(2):
            p.note(t(s, beat, k), beat // 2, 2, root - 24, 95)
            for e in range(3):
                p.note(t(s, beat, k + e / 3), beat // 3 - 10, 1, c[(e + k) % 3] + 12,
                       100 if e == 0 else 60)
            # Bowed strings from the second eighth to the beat's end, swelling as they go.
            for x in c:
                p.note(t(s, beat, k + 1 / 3), beat * 2 // 3 - 15, 0, x, 85)
    p.bars(32, 6, 8, 76, play, compound=True, rubato=0.05)


# ---- pieces written after the listener's last tuning, to judge it on what it has not heard ----

def afrobeat(p):
    p.program(0, 34)
    p.program(1, 28)
    p.program(2, 61)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 2)
        for i in range(8):
            p.note(t(s, beat, i / 2), 30, DRUMS, 42, 75 if i % 2 == 0 else 50)
        for pos in (0, 1.5, 2.75):
            p.note(t(s, beat, pos), 50, DRUMS, 36, 100)
        p.note(t(s, beat, 1), 50, DRUMS, 38, 95)
        p.note(t(s, beat, 3), 50, DRUMS, 38, 95)
        # The guitar's skank on each beat's "and" and the sixteenth after it.
        for i in range(16):
            if i % 4 in (2, 3):
                p.note(t(s, beat, i / 4), beat // 6, 1, root + 12 + (7 if i % 3 == 0 else 0),
                       80 if i % 4 == 3 else 55)
        for pos, k in ((0, 0), (0.75, 0), (1.5, 7), (2.25, 10), (2.75, 12), (3.5, 7)):
            p.note(t(s, beat, pos), beat // 3, 0, root - 24 + k, 100)
        if b % 4 == 3:
            for pos in (2.5, 3, 3.5):
                for x in chord(root + 12, minor):
                    p.note(t(s, beat, pos), beat // 3, 2, x, 95)
    p.bars(32, 4, 4, 112, play)


def nocturne_triplets(p):
    p.program(0, 0)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        # A left hand of triplet quavers: six to the beat would be too many; three rock under it.
        for k in range(4):
            for e in range(3):
                p.note(t(s, beat, k + e / 3), beat // 3, 0, [root - 24, c[1] - 12, c[2] - 12][e],
                       60 if e == 0 else 45)
        p.note(t(s, beat, 0), beat * 2 - 20, 0, c[2] + 12, 85)
        p.note(t(s, beat, 2), beat - 20, 0, c[1] + 12, 75)
        p.note(t(s, beat, 3), beat - 20, 0, c[0] + 14, 70)
    p.bars(16, 4, 4, 52, play, rubato=0.06)


def metal(p):
    p.program(0, 30)
    p.program(1, 33)

    def play(p, b, s, beat, n):
        root = [40, 40, 43, 38][b % 4]
        for i in range(8):
            p.note(t(s, beat, i / 2), 30, DRUMS, 36, 100, 2)
        p.note(t(s, beat, 1), 50, DRUMS, 38, 115, 2)
        p.note(t(s, beat, 3), 50, DRUMS, 38, 115, 2)
        for k in range(4):
            p.note(t(s, beat, k), 40, DRUMS, 51, 70, 2)
        for i in range(8):
            for x in (root, root + 7):
                p.note(t(s, beat, i / 2), beat // 2 - 20, 0, x, 95 if i % 2 == 0 else 80, 2)
            p.note(t(s, beat, i / 2), beat // 2 - 20, 1, root - 12, 90, 2)
    p.bars(48, 4, 4, 180, play)


def viennese(p):
    p.program(0, 48)
    p.program(1, 60)
    p.program(2, 71)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 2)
        p.note(t(s, beat, 0), beat - 20, 0, root - 24, 95)
        # The second beat comes a touch early in this dance.
        for pos in (0.9, 2):
            for x in chord(root, minor):
                p.note(t(s, beat, pos), beat // 2, 1, x, 75)
        p.note(t(s, beat, 0), beat * 2, 2, chord(root, minor)[b % 3] + 24, 85)
    p.bars(64, 3, 4, 180, play)


def gospel(p):
    p.program(0, 0)
    p.program(1, 32)

    def play(p, b, s, beat, n):
        root = [48, 53, 48, 55][b % 4]
        for k in range(4):
            for e in range(3):
                for x in chord(root + 12, False, e == 2):
                    p.note(t(s, beat, k + e / 3), beat // 3, 0, x, 70 if e == 0 else 50)
            p.note(t(s, beat, k), 60, DRUMS, 36 if k % 2 == 0 else 38, 100)
            p.note(t(s, beat, k), beat - 30, 1, root - 24 + (7 if k % 2 else 0), 90)
    p.bars(16, 12, 8, 50, play, compound=True)


def samba(p):
    p.program(0, 33)
    p.program(1, 24)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b, 2)
        for i in range(16):
            p.note(t(s, beat, i / 4), 25, DRUMS, 70, 80 if i % 4 == 3 else 55)
        # The surdo answers on two and four, louder than on one and three.
        for k in range(4):
            p.note(t(s, beat, k), 80, DRUMS, 41 if k % 2 else 43, 110 if k % 2 else 80)
        for pos in (0.5, 1.25, 2, 2.75, 3.5):
            p.note(t(s, beat, pos), 30, DRUMS, 76, 85)
        for pos in (0, 1.5, 2, 3.5):
            p.note(t(s, beat, pos), beat // 2, 0, root - 24 + (7 if pos >= 2 else 0), 90)
        for pos in (0.25, 1, 1.75, 2.5, 3.25):
            for x in chord(root, minor):
                p.note(t(s, beat, pos), beat // 4, 1, x, 70)
    p.bars(40, 4, 4, 100, play)


def two_step(p):
    p.program(0, 38)
    p.program(1, 91)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_B, b, 4)
        p.note(t(s, beat, 0), 50, DRUMS, 36, 110, 2)
        p.note(t(s, beat, 2.5), 50, DRUMS, 36, 105, 2)
        p.note(t(s, beat, 1), 50, DRUMS, 38, 115, 2)
        p.note(t(s, beat, 3), 50, DRUMS, 38, 115, 2)
        for i in range(8):
            p.note(t(s, beat, i / 2), 30, DRUMS, 42, 70 if i % 2 == 0 else 55, 2)
        p.note(t(s, beat, 0), beat * 2, 0, root - 24, 100, 2)
        p.note(t(s, beat, 2.5), beat, 0, root - 24 + 3, 95, 2)
        if b % 2 == 0:
            for x in chord(root, minor, True):
                p.note(t(s, beat, 0), beat * 8, 1, x, 55, 2)
    p.bars(48, 4, 4, 172, play)


def harp(p):
    p.program(0, 46)

    def play(p, b, s, beat, n):
        root, minor = bar_chord(PROG_A, b)
        c = chord(root, minor)
        up = [root - 12, c[1] - 12, c[2] - 12, root, c[1], c[2]]
        for e in range(6):
            p.note(t(s, beat, e / 2), beat, 0, up[e], 80 if e == 0 else 55)
        p.note(t(s, beat, 0), beat * 3, 0, c[2] + 12, 75)
    p.bars(24, 3, 4, 72, play)
    p.bars(8, 3, 4, 72, play, bpm_end=56)


# Pieces that share a builder, a pattern helper or a root sequence are one family, and a family
# lies wholly in one split, so that nothing tuned on is heard again among the held-out pieces.
# Shared by all, and so no family: the two soundfonts, the Am-F-C-G and Dm-G-C-Am progressions,
# and the generic bar settings (metre, ramp, rubato).
PIECES = [
    # name, builder, family, split, soundfont
    ("techno-offbeat-bass", techno, "four-on-the-floor", "tune", FLUID),
    ("jazz-waltz-swung", jazz_waltz, "jazz-waltz", "tune", MUSE),
    ("accelerando-120-150", accelerando, "pop-drums", "tune", FLUID),
    ("blues-12-8", blues_12_8, "blues-roots", "tune", MUSE),
    ("ballad-rubato-70", ballad, "ballad", "tune", FLUID),
    ("orchestral-steps", orchestral, "orchestral", "tune", MUSE),
    ("reggae-one-drop", reggae, "reggae", "tune", FLUID),
    ("jig-6-8", jig, "jig", "tune", MUSE),
    ("five-four-168", five_four, "five-four", "held", FLUID),
    ("shuffle-132", shuffle, "blues-roots", "tune", MUSE),
    ("rocknroll-200", rocknroll, "blues-roots", "tune", MUSE),
    ("bossa-ritardando", bossa, "bossa", "held", FLUID),
    ("classical-rubato", classical, "classical", "held", FLUID),
    ("funk-syncopated", funk, "funk", "held", MUSE),
    ("hiphop-90", hiphop, "hiphop", "held", FLUID),
    ("house-tempo-step", house_step, "four-on-the-floor", "tune", MUSE),
    ("minuet-3-4", minuet, "minuet", "held", MUSE),
    ("piano-60", piano60, "piano", "held", FLUID),
    ("five-four-no-drums", five_four_nodrums, "five-four-no-drums", "held", MUSE),
    ("latin-tumbao-180", latin, "latin", "held", FLUID),
    ("slow-6-8-60", slow_68, "slow-six-eight", "held", MUSE),
    ("pop-95-syncopated", pop95, "pop-drums", "tune", FLUID),
    ("strings-accelerando", strings_accel, "strings", "held", MUSE),
    ("march-2-4", march, "march", "held", FLUID),
    ("breakbeat-96", breakbeat, "breakbeat", "tune", FLUID),
    ("neo-soul-86", neo_soul, "neo-soul", "tune", MUSE),
    ("harp-arpeggio-54", harp_arpeggio, "harp-arpeggio", "tune", MUSE),
    ("nocturne-64", nocturne, "nocturne", "tune", FLUID),
    ("organ-waltz-138", organ_waltz, "organ-waltz", "tune", MUSE),
    ("pad-offbeats-84", pad_offbeats, "pad-offbeats", "tune", FLUID),
    ("strings-marimba-6-8", strings_marimba_68, "strings-marimba", "tune", MUSE),
    # Written after the listener's last tuning, and held out from the start.
    ("afrobeat-112", afrobeat, "afrobeat", "held", MUSE),
    ("nocturne-52", nocturne_triplets, "nocturne-triplets", "held", FLUID),
    ("metal-180", metal, "metal", "held", FLUID),
    ("viennese-waltz-180", viennese, "viennese", "held", MUSE),
    ("gospel-12-8-50", gospel, "gospel", "held", FLUID),
    ("samba-100", samba, "samba", "held", MUSE),
    ("two-step-172", two_step, "two-step", "held", FLUID),
    ("harp-ritardando", harp, "harp", "held", MUSE),
]


def check_families(pieces):
    """A family split across both would let the held-out pieces repeat what was tuned on."""
    splits = {}
    for name, _, family, split, _ in pieces:
        splits.setdefault(family, set()).add(split)
    mixed = sorted(f for f, s in splits.items() if len(s) > 1)
    if mixed:
        sys.exit("make_pieces.py: families in both splits: " + ", ".join(mixed))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_pieces.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    check_families(PIECES)
    lines = []
    # The seed follows the list's order: reordering it would make other pieces.
    for i, (name, build, _, split, font) in enumerate(PIECES):
        p = Piece(name, 1000 + i)
        build(p)
        p.write(os.path.join(out, name + ".mid"))
        lines.append(f"{name} {split} {font}\n")
    with open(os.path.join(out, "pieces.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
