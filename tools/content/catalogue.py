"""The catalogue of the packaged content: artists and packs from content/artists.json, songs
from the headers of content/songs/*.song. Shared by the picture, chart and catalogue builders."""

import json
import os
import re

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENT = os.path.join(ROOT, "content")


def load_artists():
    with open(os.path.join(CONTENT, "artists.json"), encoding="utf-8") as f:
        return json.load(f)


def song_paths():
    folder = os.path.join(CONTENT, "songs")
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".song"))


HEADER = re.compile(r"^([a-z_-]+):\s*(.*?)\s*$")


def read_header(path):
    """The "key: value" lines at the top of a song source, up to its first other line."""
    header = {}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            m = HEADER.match(line)
            if not m:
                break
            header[m.group(1)] = m.group(2)
    return header
