#!/usr/bin/python3
"""The sounds of the effect bank "sound/se.acb": interface sounds (cues 1 to 7) and touch sounds
(100 to 102) synthesised here, the menu music (cue 8) and title music (cue 9) rendered from
content/loops/*.song as seamless loops. Output: content/audio/se-ID.ogg.

    tools/content/effects.py     render every sound of the effect bank
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import catalogue  # noqa: E402
import songs  # noqa: E402

RATE = 44100
LOOPS = {8: "menu.song", 9: "title.song"}


def t_axis(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def env(t, attack, decay):
    a = np.clip(t / max(attack, 1e-4), 0, 1)
    return a * np.exp(-np.maximum(t - attack, 0) / decay)


def tone(freq, seconds, attack=0.003, decay=0.2, harmonics=(1.0, 0.3, 0.12), start=0.0, total=None):
    total = total or seconds + start
    out = np.zeros(int(total * RATE) + 2)
    t = t_axis(seconds)
    wave = sum(a * np.sin(2 * np.pi * freq * (k + 1) * t) for k, a in enumerate(harmonics))
    s = int(start * RATE)
    out[s:s + len(t)] += wave * env(t, attack, decay)
    return out


def noise(seconds, decay, seed=1, lowpass=0.5):
    rnd = np.random.default_rng(seed)
    t = t_axis(seconds)
    n = rnd.standard_normal(len(t))
    # A one-pole low-pass: lowpass near 1 keeps the bright part.
    y = np.zeros_like(n)
    acc = 0.0
    for i, v in enumerate(n):
        acc += lowpass * (v - acc)
        y[i] = acc
    return y * env(t, 0.001, decay)


def mix(*parts):
    n = max(len(p) for p in parts)
    out = np.zeros(n)
    for p in parts:
        out[:len(p)] += p
    return out


def finish(x, peak=0.7):
    fade = min(len(x), int(0.01 * RATE))
    x = x.copy()
    x[-fade:] *= np.linspace(1, 0, fade)
    return x / (np.max(np.abs(x)) or 1) * peak


def note(n):
    return 440.0 * 2 ** ((n - 69) / 12)


def sounds():
    s = {}
    # 1: entering from the title, a bright rising chime
    s[1] = finish(mix(tone(note(76), 0.6, decay=0.25), tone(note(83), 0.6, decay=0.3, start=0.07),
                      tone(note(88), 0.7, decay=0.35, start=0.14)))
    # 2: a button, a short soft blip
    s[2] = finish(mix(tone(note(84), 0.08, decay=0.025, harmonics=(1.0, 0.2)), noise(0.02, 0.004, 2, 0.6) * 0.2), 0.55)
    # 3: a panel opening or closing, an airy pop
    s[3] = finish(mix(tone(note(72), 0.22, decay=0.06, harmonics=(1.0, 0.5)), tone(note(79), 0.2, decay=0.05, start=0.04),
                      noise(0.2, 0.05, 3, 0.15) * 0.4), 0.55)
    # 4: a tab, a crisp tick
    s[4] = finish(mix(tone(note(91), 0.06, decay=0.015, harmonics=(1.0, 0.4, 0.2)), noise(0.03, 0.006, 4, 0.8) * 0.3), 0.5)
    # 5: a play starts, a sweep up into a chord
    t = t_axis(0.5)
    sweep = np.sin(2 * np.pi * np.cumsum(np.linspace(200, 1200, len(t))) / RATE) * env(t, 0.3, 0.2) * 0.4
    s[5] = finish(mix(sweep, *(tone(note(n), 1.0, attack=0.01, decay=0.45, start=0.45) for n in (72, 76, 79, 84))))
    # 6: the end-of-play display, a short fanfare
    parts = [tone(note(n), 0.9, attack=0.005, decay=0.35, start=k * 0.11) for k, n in enumerate((72, 76, 79, 84))]
    parts += [tone(note(n), 1.2, attack=0.01, decay=0.6, start=0.5) for n in (72, 76, 79, 84, 88)]
    s[6] = finish(mix(*parts))
    # 7: the rank is revealed, a shimmer
    parts = [tone(note(n), 0.5, decay=0.15, start=k * 0.045, harmonics=(1.0, 0.1)) for k, n in enumerate((84, 88, 91, 96, 100, 103))]
    parts.append(noise(0.6, 0.2, 7, 0.9) * 0.08)
    s[7] = finish(mix(*parts), 0.6)
    # 100 to 102: touch sounds, short and sharp so they sit on the beat
    s[100] = finish(mix(noise(0.06, 0.012, 100, 0.7), tone(note(60), 0.06, attack=0.001, decay=0.02) * 0.6), 0.6)
    s[101] = finish(mix(tone(note(79), 0.08, attack=0.0005, decay=0.018, harmonics=(1.0, 0.0, 0.5, 0.0, 0.2)),
                        noise(0.01, 0.002, 101, 0.9) * 0.3), 0.6)
    s[102] = finish(tone(note(96), 0.12, attack=0.0005, decay=0.04, harmonics=(1.0, 0.0, 0.25)), 0.5)
    return s


def encode(x, out, quality=3):
    pcm = (np.clip(x, -1, 1) * 32767).astype("<i2")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "x.wav")
        import wave
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        tmp_ogg = out + ".tmp"
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", "1", "-o", tmp_ogg, wav], check=True)
        os.replace(tmp_ogg, out)


def render_all():
    os.makedirs(songs.AUDIO, exist_ok=True)
    made = sounds()
    for i, (cue, x) in enumerate(sorted(made.items()), 1):
        encode(x, os.path.join(songs.AUDIO, f"se-{cue}.ogg"))
    print(f"  effects: {len(made)} interface and touch sounds", flush=True)
    for cue, name in LOOPS.items():
        song = songs.load(os.path.join(catalogue.CONTENT, "loops", name))
        songs.render_midi(songs.midi(song), song.seconds(song.steps_total()), os.path.join(songs.AUDIO, f"se-{cue}.ogg"),
                          loop=True)
        print(f"  effects: cue {cue} loop {song.title}", flush=True)


def cue_files():
    """Every cue of the effect bank with its file."""
    return {cue: os.path.join(songs.AUDIO, f"se-{cue}.ogg") for cue in (1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102)}


if __name__ == "__main__":
    render_all()
