#!/usr/bin/python3
"""Packs the committed audio of content/audio/ into the sound banks the game loads, with the
velnari-bank tool of a C++ build folder, and writes the audio settings file.

    tools/content/banks.py BUILD [ASSETS]

"cue/ID.acb" + "cue/ID.awb" for every song (cue 0 is the whole song); "sound/se.acb" +
"sound/se.awb" for the effect bank, whose menu and title music loop; "sound/SoundGame.acf". A bank
is rebuilt when one of its audio files is newer than it, or when it cannot be read or does not
loop the cues it should (a bank made before cues could loop, say).
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import catalogue  # noqa: E402

AUDIO = os.path.join(catalogue.CONTENT, "audio")

# The menu music (cue 8) and the title music (cue 9) play round and round until a screen stops them;
# their files are cut so that the end runs straight into the start.
LOOPING_SE_CUES = {8, 9}

SETTINGS = """# Velnari audio settings
version 1
output_rate 44100
output_channels 2
buses 8
dsp_bus_setting normal master_volume 1.0
"""


def tool(build):
    for candidate in (os.path.join(build, "tools", "bank", "velnari-bank"), shutil.which("velnari-bank")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def stale(outputs, inputs):
    if not all(os.path.exists(o) for o in outputs):
        return True
    made = min(os.path.getmtime(o) for o in outputs)
    return any(os.path.getmtime(i) > made for i in inputs)


def loops_as_wanted(bank, acb, awb, looping):
    """True when the bank can be read and loops exactly the cues of `looping`."""
    info = subprocess.run([bank, "info", acb, awb], capture_output=True, text=True)
    if info.returncode != 0:
        return False
    try:
        cues = json.loads(info.stdout)["cues"]
        return {c["id"] for c in cues if c.get("loop")} == looping
    except (ValueError, KeyError, TypeError):
        return False


def song_ids():
    return sorted(int(n[4:-4]) for n in os.listdir(AUDIO) if n.startswith("song") and n.endswith(".ogg"))


def se_cues():
    return sorted(int(n[3:-4]) for n in os.listdir(AUDIO) if n.startswith("se-") and n.endswith(".ogg"))


def main():
    build = sys.argv[1]
    assets = sys.argv[2] if len(sys.argv) > 2 else os.path.join(catalogue.ROOT, "assets")
    os.makedirs(os.path.join(assets, "sound"), exist_ok=True)
    os.makedirs(os.path.join(assets, "cue"), exist_ok=True)
    acf = os.path.join(assets, "sound", "SoundGame.acf")
    with open(acf + ".tmp", "w", encoding="utf-8") as f:
        f.write(SETTINGS)
    os.replace(acf + ".tmp", acf)
    bank = tool(build)
    if bank is None:
        print(f"  banks: no velnari-bank in {build}; build it first (the banks are left as they are)")
        return 0
    jobs = [(os.path.join(assets, "cue", f"{i}.acb"), os.path.join(assets, "cue", f"{i}.awb"),
             {0: os.path.join(AUDIO, f"song{i}.ogg")}, set()) for i in song_ids()]
    se = {c: os.path.join(AUDIO, f"se-{c}.ogg") for c in se_cues()}
    jobs.append((os.path.join(assets, "sound", "se.acb"), os.path.join(assets, "sound", "se.awb"), se,
                 LOOPING_SE_CUES & se.keys()))
    for k, (acb, awb, cues, looping) in enumerate(jobs, 1):
        name = os.path.relpath(acb, assets)
        if not stale([acb, awb], cues.values()) and loops_as_wanted(bank, acb, awb, looping):
            print(f"  banks [{k}/{len(jobs)}] {name} is up to date", flush=True)
            continue
        pairs = [f"{c}={p}:loop" if c in looping else f"{c}={p}" for c, p in sorted(cues.items())]
        subprocess.run([bank, "build", acb, awb] + pairs, check=True)
        print(f"  banks [{k}/{len(jobs)}] {name}: {len(cues)} cue{'s' if len(cues) > 1 else ''}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
