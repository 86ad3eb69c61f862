#!/usr/bin/python3
"""Writes assets/catalogue.json: the artists, songs, packs and app version that the game server
serves, in the shape of its JSON replies. Songs come from content/songs/*.song.

    tools/content/make_catalogue.py OUT.json [BUILD]

With BUILD (the C++ build folder), each song also gets "note_counts": the note count of its Easy,
Normal and Hard charts (next to OUT.json, in note/), as the build's velnari-chart counts them. The
game ignores the key; the server checks submitted results against it.
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import catalogue  # noqa: E402
import songs  # noqa: E402


NOTE_COUNTS = "note_counts"


def note_counts(build_dir, assets, song):
    """The note count of each of the song's three charts, from `velnari-chart inspect`; None for a
    chart that is missing."""
    tool = os.path.join(build_dir, "tools", "chart", "velnari-chart")
    counts = []
    for difficulty in (1, 2, 3):
        path = os.path.join(assets, "note", f"{song['id']}-{difficulty}.bms")
        if not os.path.exists(path):
            counts.append(None)
            continue
        out = subprocess.run([tool, "inspect", path, "--bpm", song["bpm"]], check=True, capture_output=True,
                             text=True).stdout
        counts.append(json.loads(out)["noteCount"])
    return counts


def build(build_dir=None, assets=None):
    base = catalogue.load_artists()
    artists = [{k: a[k] for k in ("id", "artist", "artist_e", "link", "release")} for a in base["artists"]]
    names = {a["id"]: a for a in artists}
    music = []
    for path in catalogue.song_paths():
        song = songs.load(path)
        a = names[song.artist]
        music.append({
            "id": song.id, "grp": song.artist, "art": song.art, "pack": song.pack, "music": song.id,
            "release": 20260101, "title": song.title, "artist": a["artist"], "artist_e": a["artist_e"],
            "bpm": song.bpm_text(), "v1": song.levels[0], "v2": song.levels[1], "v3": song.levels[2],
            "preview": song.preview_ms(), "end": song.length_ms(),
        })
    music.sort(key=lambda m: m["id"])
    if build_dir:
        for m in music:
            m[NOTE_COUNTS] = note_counts(build_dir, assets, m)
    return {"artists": artists, "songs": music, "packs": base["packs"], "version": [base["version"]]}


def main():
    out = sys.argv[1]
    build_dir = sys.argv[2] if len(sys.argv) > 2 else None
    assets = os.path.dirname(os.path.abspath(out))
    text = json.dumps(build(build_dir, assets), ensure_ascii=False, indent=1) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
