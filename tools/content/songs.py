#!/usr/bin/python3
"""Songs: reads a song source (content/songs/*.song, described in docs/song-source.md) and makes
from it both the music (a General MIDI file rendered with fluidsynth, trimmed so that time 0 is
the start of bar 001, level-normalised and encoded to Ogg Vorbis) and the three charts
"note/%i-%i.bms", so that every note of a chart lies on an event of the music.

    tools/content/songs.py charts [ASSETS]    write the charts of every song
    tools/content/songs.py render [SONG_ID…]  render the music of the songs (all, and the effect
                                              bank, by default)
    tools/content/songs.py info               tempos, lengths and note counts of every song
"""

import bisect
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass, field
from fractions import Fraction

sys.path.insert(0, os.path.dirname(__file__))
import catalogue  # noqa: E402

import chart as chartmaker  # noqa: E402

TICKS = 480  # MIDI ticks per quarter note
STEP_TICKS = TICKS // 4  # one step is a sixteenth note
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
AUDIO = os.path.join(catalogue.CONTENT, "audio")


class SongError(Exception):
    pass


# ---------------------------------------------------------------- pitches and chords

NOTE_NAMES = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}


def pitch(token):
    """'c4' is middle C (60); sharps with '#', flats with 'b' after the letter: 'f#4', 'bb3'."""
    m = re.fullmatch(r"([a-g])(#|b)?(-?\d)", token.lower())
    if not m:
        raise SongError(f"not a note: {token}")
    n = NOTE_NAMES[m.group(1)] + (1 if m.group(2) == "#" else -1 if m.group(2) == "b" else 0)
    return 12 * (int(m.group(3)) + 1) + n


QUALITIES = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "maj7": (0, 4, 7, 11), "m7": (0, 3, 7, 10),
             "sus4": (0, 5, 7), "sus2": (0, 2, 7), "dim": (0, 3, 6), "add9": (0, 4, 7, 14), "6": (0, 4, 7, 9),
             "m9": (0, 3, 7, 10, 14), "9": (0, 4, 7, 10, 14), "aug": (0, 4, 8)}


def chord(token):
    """A chord name such as C, Am, F#m7, Bbmaj7, Gsus4; returns (root pitch class, intervals)."""
    m = re.fullmatch(r"([A-G])(#|b)?(.*)", token)
    if not m or m.group(3) not in QUALITIES:
        raise SongError(f"not a chord: {token}")
    root = NOTE_NAMES[m.group(1).lower()] + (1 if m.group(2) == "#" else -1 if m.group(2) == "b" else 0)
    return root % 12, QUALITIES[m.group(3)]


# ---------------------------------------------------------------- the song model

@dataclass
class Note:
    step: int  # absolute step from the start of bar 001
    length: int  # in steps
    pitch: int
    velocity: int
    channel: int


@dataclass
class Section:
    name: str
    bars: int
    lines: dict = field(default_factory=dict)
    last_key: str = ""


@dataclass
class Song:
    path: str
    id: int = 0
    title: str = ""
    artist: int = 0
    art: int = 0
    pack: int = 1
    levels: tuple = (1, 4, 7)
    tempo_channel: str = "03"
    tempos: list = field(default_factory=list)  # (bar, step in bar, bpm)
    meters: list = field(default_factory=list)  # (bar, numerator, denominator)
    instruments: dict = field(default_factory=dict)  # name -> (program, volume, pan)
    sections: dict = field(default_factory=dict)
    form: list = field(default_factory=list)
    preview_section: str = ""
    fade_bar: int = 0  # the music fades out from the start of this bar to its end (0: no fade)
    artist_name: str = ""
    # Built by arrange():
    bar_steps: list = field(default_factory=list)  # steps of each bar, index 0 = bar 001
    bar_meters: list = field(default_factory=list)  # (numerator, denominator) of each bar
    bar_start: list = field(default_factory=list)  # first absolute step of each bar
    notes: list = field(default_factory=list)
    lead: list = field(default_factory=list)
    drums: list = field(default_factory=list)
    section_starts: list = field(default_factory=list)  # (bar index, section name)

    # -- time
    def steps_total(self):
        return self.bar_start[-1] + self.bar_steps[-1]

    def tempo_at_steps(self):
        """The tempo changes as (absolute step, bpm), sorted."""
        out = []
        for bar, step, bpm in self.tempos:
            out.append((self.bar_start[bar - 1] + step if bar - 1 < len(self.bar_start) else 10 ** 9, bpm))
        return sorted(out)

    def seconds(self, step):
        """Seconds from the start of bar 001 to an absolute step (fractions allowed)."""
        t, last_step, last_bpm = 0.0, 0, None
        for s, bpm in self.tempo_at_steps():
            if s > step:
                break
            if last_bpm is not None:
                t += (s - last_step) * 15.0 / last_bpm
            last_step, last_bpm = s, bpm
        return t + (step - last_step) * 15.0 / last_bpm

    def compound(self, bar):
        """Whether a bar (index 0 = bar 001) counts its beats in three eighths: 6/8, 9/8, 12/8."""
        n, d = self.bar_meters[bar]
        return d == 8 and n % 3 == 0

    def bar_of(self, step):
        i = bisect.bisect_right(self.bar_start, step) - 1
        return i, step - self.bar_start[i]

    def length_ms(self):
        return int(round(self.seconds(self.steps_total()) * 1000)) + 2000

    def preview_ms(self):
        for bar, name in self.section_starts:
            if name == self.preview_section:
                return int(self.seconds(self.bar_start[bar]) * 1000)
        return 0

    def bpm_text(self):
        first = self.tempos[0][2]
        return f"{first:g}"


def parse(path):
    song = Song(path)
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if " #" in line and not line.startswith("title"):
                line = line.split(" #", 1)[0].rstrip()
            try:
                current = parse_line(song, current, line)
            except (SongError, ValueError, KeyError, IndexError) as e:
                raise SongError(f"{path}:{number}: {e}") from None
    if not song.tempos:
        raise SongError(f"{path}: no tempo")
    if not song.form:
        raise SongError(f"{path}: no form")
    return song


def parse_line(song, current, line):
    m = re.fullmatch(r"([a-z_-]+):\s*(.*)", line)
    if m and current is None:
        key, value = m.group(1), m.group(2)
        if key == "id":
            song.id = int(value)
        elif key == "title":
            song.title = value
        elif key == "artist":
            song.artist = int(value)
        elif key == "art":
            song.art = int(value)
        elif key == "pack":
            song.pack = int(value)
        elif key == "levels":
            song.levels = tuple(int(v) for v in value.split())
        elif key == "tempo-channel":
            if value not in ("03", "08"):
                raise SongError("tempo-channel is 03 or 08")
            song.tempo_channel = value
        elif key == "preview":
            song.preview_section = value
        elif key == "form":
            song.form = value.split()
        else:
            raise SongError(f"unknown header key {key}")
        return None
    words = line.split()
    head = words[0]
    if head == "tempo":
        bar, _, step = words[1].partition(":")
        song.tempos.append((int(bar), int(step or 0), float(words[2])))
        return None
    if head == "fade":
        song.fade_bar = int(words[1])
        return None
    if head == "meter":
        n, d = words[2].split("/")
        song.meters.append((int(words[1]), int(n), int(d)))
        return None
    if head == "instrument":
        opts = dict(zip(words[3::2], words[4::2]))
        song.instruments[words[1]] = (int(words[2]), int(opts.get("volume", 100)), int(opts.get("pan", 64)))
        return None
    if head == "section":
        current = Section(words[1], int(words[2]))
        song.sections[current.name] = current
        return current
    if head == "end":
        return None
    if head == "form:" or (m and m.group(1) == "form"):
        song.form = line.split(":", 1)[1].split()
        return None
    if current is not None and m:
        current.lines[m.group(1)] = m.group(2)
        current.last_key = m.group(1)
        return current
    if current is not None and current.last_key:
        # A line without a key continues the previous one (long melodies).
        current.lines[current.last_key] += " " + line
        return current
    raise SongError(f"cannot read: {line}")


# ---------------------------------------------------------------- arrangement

DRUM = {"kick": 36, "snare": 38, "clap": 39, "hat": 42, "open": 46, "crash": 49, "ride": 51, "tom1": 50,
        "tom2": 47, "tom3": 45, "rim": 37, "shaker": 70}

# Drum styles for a 16-step bar: instrument -> (steps, velocity). 12-step (3/4) bars use the
# "waltz" style or the first 12 steps of the others.
DRUM_STYLES = {
    "beat": {"kick": ([0, 7, 8], 110), "snare": ([4, 12], 105), "hat": ([0, 2, 4, 6, 8, 10, 12, 14], 70)},
    "four": {"kick": ([0, 4, 8, 12], 115), "clap": ([4, 12], 100), "open": ([2, 6, 10, 14], 70),
             "hat": ([0, 4, 8, 12], 50)},
    "half": {"kick": ([0, 10], 105), "snare": ([8], 100), "hat": ([0, 4, 8, 12], 60)},
    "drive": {"kick": ([0, 4, 8, 10, 12], 115), "snare": ([4, 12], 110), "hat": (list(range(0, 16, 2)), 80),
              "ride": ([0, 4, 8, 12], 60)},
    "shuffle": {"kick": ([0, 6, 8], 105), "snare": ([4, 12], 100), "hat": ([0, 3, 4, 7, 8, 11, 12, 15], 65)},
    "light": {"kick": ([0, 8], 90), "rim": ([4, 12], 80), "shaker": (list(range(0, 16, 2)), 55)},
    "waltz": {"kick": ([0], 100), "snare": ([4, 8], 70), "hat": ([0, 2, 4, 6, 8, 10], 55)},
    "pulse": {"kick": ([0, 4, 8, 12], 100)},
    # Compound and odd metres: 6/8 (12 steps, two beats of three eighths), 12/8 swing (24 steps,
    # four beats, the ride on the first and third eighth of each) and 7/8 (14 steps, 2+2+3).
    "six": {"kick": ([0], 105), "snare": ([6], 90), "hat": ([0, 2, 4, 6, 8, 10], 60)},
    "swing": {"kick": ([0, 12], 100), "snare": ([6, 18], 85), "ride": ([0, 4, 6, 10, 12, 16, 18, 22], 75),
              "hat": ([6, 18], 60)},
    "seven": {"kick": ([0, 8], 110), "snare": ([4, 10], 100), "hat": ([0, 2, 4, 6, 8, 10, 12], 70)},
    "none": {},
}


def fill(steps):
    """A snare and tom roll over the second half of the bar."""
    out = []
    half = steps // 2
    toms = ["snare", "tom1", "tom2", "tom3"]
    for s in range(half, steps):
        out.append((s, toms[(s - half) * 4 // (steps - half)], 70 + 40 * (s - half) // (steps - half)))
    out.append((0, "kick", 110))
    return out


BASS_STYLES = ("root8", "root4", "drive", "walk", "long", "waltz", "octave", "six", "none")
KEYS_STYLES = ("pad", "stab", "arp", "waltz", "piano", "six", "none")


def chords_of(section, bar_steps):
    """One list of (step in section, length, chord) from the section's "chords:" line."""
    text = section.lines.get("chords", "")
    bars = [b.split() for b in text.split("|") if b.strip()]
    if len(bars) != section.bars:
        raise SongError(f"section {section.name}: {len(bars)} bars of chords for {section.bars} bars")
    out = []
    pos = 0
    for i, names in enumerate(bars):
        n = bar_steps[i]
        # "C . G ." gives C for half a bar and G for the other half; "." continues the chord.
        share = n // len(names)
        last = None
        for k, name in enumerate(names):
            if name == ".":
                if out:
                    out[-1] = (out[-1][0], out[-1][1] + share, out[-1][2])
                continue
            last = chord(name)
            out.append((pos + k * share, share if k < len(names) - 1 else n - k * share, last))
        pos += n
    return out


def melody(text, total, name):
    """Notes "e5/4 g5/2 -/2" (pitch/steps, '-' a rest); '|' marks bars for the reader only.
    A pitch followed by '>' is accented."""
    out = []
    pos = 0
    for tok in text.replace("|", " ").split():
        p, _, length = tok.partition("/")
        n = int(length)
        if n <= 0:
            raise SongError(f"section {name}: length {n}")
        if p != "-":
            # Accented notes stand out; notes on the beat lead, those between them lean back.
            accent = p.endswith(">")
            out.append((pos, n, pitch(p.rstrip(">")), 118 if accent else 102 if pos % 4 == 0 else 90))
        pos += n
    if pos != total:
        raise SongError(f"section {name}: melody lasts {pos} steps, the section {total}")
    return out


def arrange(song):
    """Expands the form into the notes of every instrument, the lead line and the drum hits."""
    meter_at = {1: (4, 4)}
    for bar, n, d in song.meters:
        meter_at[bar] = (n, d)
    bars = sum(song.sections[name].bars for name in song.form)
    steps, meter = [], (4, 4)
    for b in range(1, bars + 1):
        meter = meter_at.get(b, meter)
        song.bar_meters.append(meter)
        if 16 * meter[0] % meter[1] != 0:
            raise SongError(f"bar {b}: meter {meter} is not a whole number of sixteenths")
        steps.append(16 * meter[0] // meter[1])
    song.bar_steps = steps
    song.bar_start = [sum(steps[:i]) for i in range(len(steps))]
    ch = {"lead": 0, "keys": 1, "pad": 2, "bass": 3, "arp": 4, "counter": 5}
    bar = 0
    for name in song.form:
        sec = song.sections.get(name)
        if sec is None:
            raise SongError(f"form names an unknown section {name}")
        song.section_starts.append((bar, name))
        local = steps[bar:bar + sec.bars]
        if len(set(local)) > 1 and "melody" in sec.lines:
            pass
        start = song.bar_start[bar]
        total = sum(local)
        chords = chords_of(sec, local)
        for role in ("lead", "counter"):
            if role in sec.lines:
                for s, n, p, v in melody(sec.lines[role], total, sec.name):
                    note = Note(start + s, n, p, v, ch[role])
                    song.notes.append(note)
                    if role == "lead":
                        song.lead.append(note)
        bass_style = sec.lines.get("bass", "none").split()
        add_bass(song, start, chords, bass_style[0], int(bass_style[1]) if len(bass_style) > 1 else 2, ch["bass"])
        for role in ("keys", "pad", "arp"):
            style = sec.lines.get(role, "none").split()
            add_keys(song, start, chords, style[0], int(style[1]) if len(style) > 1 else 4, ch[role])
        drums = sec.lines.get("drums", "none").split()
        add_drums(song, bar, sec.bars, drums[0], "fill" in drums[1:], "nocrash" not in drums[1:])
        bar += sec.bars
    song.notes.sort(key=lambda n: (n.step, n.channel, n.pitch))
    song.lead.sort(key=lambda n: n.step)
    song.drums.sort()


def add_bass(song, start, chords, style, octave, channel):
    if style not in BASS_STYLES:
        raise SongError(f"unknown bass style {style}")
    if style == "none":
        return
    for s, n, (root, iv) in chords:
        base = 12 * (octave + 1) + root
        pos = start + s
        if style == "long":
            song.notes.append(Note(pos, n, base, 100, channel))
        elif style == "six":
            # Root and fifth on the beats of a compound metre (a beat is three eighths).
            for k in range(0, n, 6):
                song.notes.append(Note(pos + k, min(5, n - k), base if k % 12 == 0 else base + 7, 100, channel))
        elif style == "waltz":
            for k in range(0, n, 12):
                song.notes.append(Note(pos + k, 4, base, 105, channel))
                song.notes.append(Note(pos + k + 8, 4, base + iv[2] - 12 if iv[2] > 5 else base + 7, 85, channel))
        else:
            every = {"root8": 2, "root4": 4, "drive": 2, "walk": 4, "octave": 2}[style]
            tones = [0, iv[1], iv[2], iv[2] + 2 if style == "walk" else 12]
            for k, q in enumerate(range(0, n, every)):
                if style == "walk":
                    p = base + tones[k % 4]
                elif style in ("drive", "octave"):
                    p = base + (12 if k % 2 else 0)
                else:
                    p = base
                v = 110 if q % 8 == 0 else 92
                song.notes.append(Note(pos + q, min(every, n - q) if style != "root8" else 2, p, v, channel))


def voicing(root, iv, octave):
    base = 12 * (octave + 1) + root
    return [base + i for i in iv]


def add_keys(song, start, chords, style, octave, channel):
    if style not in KEYS_STYLES:
        raise SongError(f"unknown keys style {style}")
    if style == "none":
        return
    for s, n, (root, iv) in chords:
        pos = start + s
        tones = voicing(root, iv, octave)
        if style == "pad":
            for p in tones:
                song.notes.append(Note(pos, n, p, 70, channel))
        elif style == "stab":
            for q in range(2, n, 4):
                for p in tones:
                    song.notes.append(Note(pos + q, 1, p, 80, channel))
        elif style == "piano":
            for q in (0, 6, 8, 14):
                if q < n:
                    for p in tones:
                        song.notes.append(Note(pos + q, 2 if q % 8 else 4, p, 85 if q % 8 == 0 else 70, channel))
        elif style == "six":
            # The second and third eighth of every beat of a compound metre.
            for k in range(0, n, 6):
                for q in (2, 4):
                    if k + q < n:
                        for p in tones:
                            song.notes.append(Note(pos + k + q, 2, p, 70, channel))
        elif style == "waltz":
            for k in range(0, n, 12):
                for q in (4, 8):
                    for p in tones:
                        song.notes.append(Note(pos + k + q, 3, p, 70, channel))
        elif style == "arp":
            seq = tones + [tones[0] + 12]
            order = seq + seq[-2:0:-1]
            for k, q in enumerate(range(0, n, 1 if len(song.bar_steps) and song.tempos[0][2] < 140 else 2)):
                song.notes.append(Note(pos + q, 1, order[k % len(order)], 68 if k % 4 else 82, channel))


def add_drums(song, bar, bars, style, with_fill, crash):
    if style not in DRUM_STYLES:
        raise SongError(f"unknown drum style {style}")
    pattern = DRUM_STYLES[style]
    for b in range(bar, bar + bars):
        n = song.bar_steps[b]
        start = song.bar_start[b]
        hits = []
        if with_fill and b == bar + bars - 1 and style != "none":
            hits = [(s, i, v) for s, i, v in fill(n)]
            keep = {"hat", "kick"}
            for inst, (where, v) in pattern.items():
                if inst in keep:
                    hits += [(s, inst, v) for s in where if s < n // 2 and s != 0]
        else:
            for inst, (where, v) in pattern.items():
                hits += [(s, inst, v) for s in where if s < n]
        if crash and b == bar and style != "none":
            hits.append((0, "crash", 100))
        for s, inst, v in hits:
            if inst in ("hat", "shaker", "open") and s % 4:
                v -= 18  # the hats swing between strong and light
            song.drums.append((start + s, inst, v))
            song.notes.append(Note(start + s, 1, DRUM[inst], v, 9))


# ---------------------------------------------------------------- MIDI

def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi(song):
    """A type-0 MIDI file of the whole song."""
    events = []  # (tick, order, bytes)
    for s, bpm in song.tempo_at_steps():
        us = int(round(60_000_000 / bpm))
        events.append((s * STEP_TICKS, 0, b"\xff\x51\x03" + us.to_bytes(3, "big")))
    channels = {"lead": 0, "keys": 1, "pad": 2, "bass": 3, "arp": 4, "counter": 5}
    for name, (program, volume, pan) in song.instruments.items():
        c = channels[name]
        events.append((0, 1, bytes([0xC0 | c, program])))
        events.append((0, 1, bytes([0xB0 | c, 7, volume])))
        events.append((0, 1, bytes([0xB0 | c, 10, pan])))
        events.append((0, 1, bytes([0xB0 | c, 91, 40])))  # reverb send
    events.append((0, 1, bytes([0xB9, 7, 110])))
    for n in song.notes:
        on = n.step * STEP_TICKS
        # Drum hits and short notes are released a little early so repeated notes re-strike.
        off = on + max(STEP_TICKS // 2, n.length * STEP_TICKS - 10)
        events.append((on, 3, bytes([0x90 | n.channel, n.pitch, n.velocity])))
        events.append((off, 2, bytes([0x80 | n.channel, n.pitch, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    last = 0
    for tick, _, data in events:
        track += varlen(tick - last) + data
        last = tick
    track += varlen(TICKS * 8) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


# ---------------------------------------------------------------- rendering

def read_wav(path):
    import numpy as np
    with wave.open(path) as w:
        rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
        data = np.frombuffer(w.readframes(frames), dtype="<i2").astype(np.float32) / 32768.0
    return rate, data.reshape(-1, channels)


def write_wav(path, rate, data):
    import numpy as np
    pcm = (np.clip(data, -1.0, 1.0) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(data.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def normalise(data, target_rms=0.12, peak=0.89):
    """Scales to a common loudness, then keeps the peaks below about -1 dBFS with a soft knee."""
    import numpy as np
    rms = float(np.sqrt(np.mean(data ** 2))) or 1.0
    data = data * (target_rms / rms)
    over = np.abs(data) > peak * 0.8
    if over.any():
        knee = peak * 0.8
        s = np.sign(data)
        a = np.abs(data)
        data = np.where(over, s * (knee + (peak - knee) * np.tanh((a - knee) / (peak - knee))), data)
    return data


FADE_FLOOR_DB = -30.0  # where a song's long fade ends, at its last bar line


def render_midi(mid_bytes, seconds, out_ogg, loop=False, quality=2, fade_from=None):
    """Renders MIDI with fluidsynth, keeps `seconds` from time 0 (plus a faded tail unless it is
    a loop, whose tail is folded back onto its start so that it repeats without a click). From
    `fade_from` seconds on, the music fades out evenly in decibels down to FADE_FLOOR_DB."""
    import numpy as np
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "song.mid")
        wav = os.path.join(tmp, "song.wav")
        with open(mid, "wb") as f:
            f.write(mid_bytes)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", "44100", "-F", wav, SOUNDFONT, mid],
                       check=True, stdout=subprocess.DEVNULL)
        rate, data = read_wav(wav)
        n = int(round(seconds * rate))
        if loop:
            body = np.zeros((n, data.shape[1]), np.float32)
            body[:min(n, len(data))] = data[:n]
            tail = data[n:n + 2 * rate]
            body[:len(tail)] += tail  # the ringing of the last bar continues over the first
        else:
            tail = int(2.0 * rate)
            body = np.zeros((n + tail, data.shape[1]), np.float32)
            body[:min(len(body), len(data))] = data[:len(body)]
            ramp = np.linspace(1.0, 0.0, tail)[:, None]
            if fade_from is not None:
                a = int(round(fade_from * rate))
                db = np.linspace(0.0, FADE_FLOOR_DB, n - a)
                body[a:n] *= (10.0 ** (db / 20.0))[:, None]
                ramp *= 10.0 ** (FADE_FLOOR_DB / 20.0)
            body[n:] *= ramp
        body = normalise(body)
        out_wav = os.path.join(tmp, "out.wav")
        write_wav(out_wav, rate, body)
        os.makedirs(os.path.dirname(out_ogg), exist_ok=True)
        tmp_ogg = out_ogg + ".tmp"
        # A fixed stream serial number keeps the output the same from one render to the next.
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", "1", "-o", tmp_ogg, out_wav], check=True)
        os.replace(tmp_ogg, out_ogg)


def render(song):
    out = os.path.join(AUDIO, f"song{song.id}.ogg")
    fade = song.seconds(song.bar_start[song.fade_bar - 1]) if song.fade_bar else None
    render_midi(midi(song), song.seconds(song.steps_total()), out, fade_from=fade)
    return out


# ---------------------------------------------------------------- commands

def load(path):
    song = parse(path)
    arrange(song)
    names = {a["id"]: a["artist_e"] for a in catalogue.load_artists()["artists"]}
    song.artist_name = names.get(song.artist, "")
    return song


def all_songs():
    return [load(p) for p in catalogue.song_paths()]


def main(argv):
    cmd = argv[1] if len(argv) > 1 else "info"
    if cmd == "render":
        wanted = {int(a) for a in argv[2:]}
        songs = [s for s in all_songs() if not wanted or s.id in wanted]
        for i, s in enumerate(songs, 1):
            print(f"  music [{i}/{len(songs)}] song {s.id} {s.title} ({s.seconds(s.steps_total()):.0f} s)", flush=True)
            render(s)
        if not wanted:  # the effect bank too, when every song is rendered again
            import effects
            effects.render_all()
    elif cmd == "charts":
        assets = argv[2] if len(argv) > 2 else os.path.join(catalogue.ROOT, "assets")
        songs = all_songs()
        for i, s in enumerate(songs, 1):
            counts = chartmaker.write_charts(s, assets)
            print(f"  charts [{i}/{len(songs)}] song {s.id}: {' / '.join(str(c) for c in counts)} notes", flush=True)
    elif cmd == "info":
        for s in all_songs():
            charts = [chartmaker.make_chart(s, d) for d in (1, 2, 3)]
            secs = s.seconds(s.steps_total())
            tempos = sorted({t[2] for t in s.tempos})
            print(f"{s.id} {s.title}: {'/'.join(f'{t:g}' for t in tempos)} BPM, {secs:.1f} s, "
                  f"notes {' / '.join(str(c.note_count()) for c in charts)}, "
                  f"peak density {' / '.join(f'{c.peak_density():.1f}' for c in charts)} per s, "
                  f"mean {' / '.join(f'{c.note_count() / secs:.2f}' for c in charts)} per s")
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
