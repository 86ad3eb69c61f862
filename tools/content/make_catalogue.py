#!/usr/bin/python3
"""Writes assets/catalogue.json: the artists, songs, packs and app version that the game server
serves, in the shape of its JSON replies. Songs come from content/songs/*.song.

    tools/content/make_catalogue.py OUT.json
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import catalogue  # noqa: E402
import songs  # noqa: E402


def build():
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
    return {"artists": artists, "songs": music, "packs": base["packs"], "version": [base["version"]]}


def main():
    out = sys.argv[1]
    text = json.dumps(build(), ensure_ascii=False, indent=1) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
