"""Charts from a song's own events: the lead melody and the drum hits, so that every note of a
chart lies on a sound of the music. Writes "note/%i-%i.bms" (1 Easy, 2 Normal, 3 Hard).

What makes the three difficulties:
- Easy follows the melody on the beat, about 1.5 notes a second, long notes as holds;
- Normal follows the melody on the eighths and fills its rests with the drums;
- Hard takes every note of the melody, fills rests with the drums on the eighths and doubles
  the accents, up to about 8 notes a second.
Every chart keeps to two thumbs: at most two notes at once, and while a hold is held the other
notes come one at a time, on the other hand's side.
"""

import bisect
import os
from dataclasses import dataclass
from fractions import Fraction

UP, DOWN, LEFT, RIGHT = 2, 3, 4, 5
FIRST_NOTE_SECONDS = 1.5
FLICK_ROOM = 0.2  # seconds free after a note for it to be flicked now and then
FILL_FLICKS = (LEFT, RIGHT, UP, DOWN)
LEFT_HAND, RIGHT_HAND = {1, 2}, {4, 5}


@dataclass
class ChartNote:
    step: int
    lane: int
    kind: str  # "tap", "flick" or "hold"
    direction: int = 0  # flick direction 2..5; for a hold, the direction of its ending flick or 0
    end: int = 0  # hold end step
    source: str = "lead"
    pitch: int = 0


@dataclass
class Chart:
    song: object
    difficulty: int
    notes: list

    def note_count(self):
        """Notes as the game counts them: a hold is two, its start and its end."""
        return sum(2 if n.kind == "hold" else 1 for n in self.notes)

    def times(self):
        return [self.song.seconds(n.step) for n in self.notes]

    def peak_density(self):
        t = sorted(self.times())
        best, j = 0, 0
        for i in range(len(t)):
            while t[i] - t[j] >= 1.0:
                j += 1
            best = max(best, i - j + 1)
        return float(best)


LEVELS = {
    # grid: melody notes on multiples of this many sixteenths; drum_grid the same for the drum
    # and arpeggio notes that fill in; gap the shortest time between two notes; a melody note
    # becomes a hold from hold_steps sixteenths and hold seconds; peak the notes in any second.
    1: dict(grid=4, drum_grid=4, gap=0.42, hold=0.85, hold_steps=8, doubles=False, one_hand=True, peak=2, accents=False,
            drums=("kick", "snare", "clap"), rests_only=False, flick_every=0),
    2: dict(grid=2, drum_grid=2, gap=0.23, hold=0.5, hold_steps=6, doubles=True, one_hand=False, peak=5, accents=True,
            drums=("kick", "snare", "clap", "arp"), rests_only=False, flick_every=8),
    3: dict(grid=1, drum_grid=1, gap=0.11, hold=0.45, hold_steps=6, doubles=True, one_hand=False, peak=8, accents=True,
            drums=("kick", "snare", "clap", "arp", "keys", "hat"), rests_only=False, flick_every=6),
}


def phrase_ends(song):
    """Lead notes followed by a rest of at least a beat, or ending their section."""
    ends = set()
    starts = {song.bar_start[b] for b, _ in song.section_starts}
    lead = song.lead
    for i, n in enumerate(lead):
        nxt = lead[i + 1].step if i + 1 < len(lead) else None
        stop = n.step + n.length
        if nxt is None or nxt - stop >= 4 or any(stop <= s <= nxt for s in starts if s > n.step):
            ends.add(n.step)
    return ends


def grid(song, bar, steps):
    """A grid of a quarter note becomes the beat of three eighths in a compound metre."""
    return 6 if steps == 4 and song.compound(bar) else steps


def on_beat(song, step):
    bar, pos = song.bar_of(step)
    return pos % grid(song, bar, 4) == 0


def candidates(song, level):
    lead_steps = set()
    out = []
    for n in song.lead:
        bar, pos = song.bar_of(n.step)
        if pos % grid(song, bar, level["grid"]) == 0:
            out.append(ChartNote(n.step, 0, "tap", source="lead", pitch=n.pitch, end=n.step + n.length))
        for s in range(n.step, n.step + n.length):
            lead_steps.add(s)
    onsets = {n.step for n in song.lead}
    fills = list(song.drums)
    if "arp" in level["drums"]:
        fills += [(n.step, "arp", n.velocity) for n in song.notes if n.channel == 4]
    if "keys" in level["drums"]:
        fills += [(n.step, "keys", n.velocity) for n in song.notes if n.channel in (1, 5)]
    for step, inst, vel in fills:
        if inst not in level["drums"]:
            continue
        bar, pos = song.bar_of(step)
        if pos % grid(song, bar, level["drum_grid"]):
            continue
        # Easy takes the drums only where the melody rests, so it keeps singing the tune; the
        # others fill in between the melody's notes.
        if level["rests_only"] and any(s in lead_steps for s in range(step - 1, step + 2)):
            continue
        if step in onsets:
            continue
        out.append(ChartNote(step, 0, "tap", source=inst, pitch=0))
    # The first notes come after a moment of music, so the player hears the beat before playing.
    out = [c for c in out if song.seconds(c.step) >= FIRST_NOTE_SECONDS]
    # One candidate a step: the melody before the drums.
    out.sort(key=lambda c: (c.step, c.source != "lead"))
    seen, unique = set(), []
    for c in out:
        if c.step not in seen:
            seen.add(c.step)
            unique.append(c)
    return unique


def thin(song, cands, level):
    kept = []
    for c in cands:
        t = song.seconds(c.step)
        if kept and t - song.seconds(kept[-1].step) < level["gap"] - 1e-9:
            # A note on the beat wins over the off-beat note just before it (the short note of a
            # swung pair), where the note before that leaves room.
            room = len(kept) < 2 or t - song.seconds(kept[-2].step) >= level["gap"] - 1e-9
            if room and on_beat(song, c.step) and not on_beat(song, kept[-1].step):
                kept[-1] = c
            continue
        kept.append(c)
    # Keep every second of the chart under the peak density, dropping drum notes first.
    changed = True
    while changed:
        changed = False
        times = [song.seconds(c.step) for c in kept]
        j = 0
        for i in range(len(kept)):
            while times[i] - times[j] >= 1.0:
                j += 1
            if i - j + 1 > level["peak"]:
                window = list(range(j, i + 1))
                # Off-beat sixteenths of the fill go first, then the rest of the fill, then
                # the melody's own off-beat notes.
                def cost(k):
                    c = kept[k]
                    odd = song.bar_of(c.step)[1] % 2
                    return (c.source != "lead", odd, c.source in ("arp", "hat", "keys"), -abs(k - (i + j) / 2))
                drop = max(window, key=cost)
                del kept[drop]
                changed = True
                break
    return kept


def lane_for_pitch(p, lo, hi):
    if hi <= lo:
        return 3
    return 1 + int(round(4 * (p - lo) / (hi - lo)))


def hand(lane):
    return "L" if lane in LEFT_HAND else "R" if lane in RIGHT_HAND else "C"


def section_ranges(song):
    """Lowest and highest lead pitch of every section, by the step where the section starts."""
    bounds = [song.bar_start[b] for b, _ in song.section_starts] + [song.steps_total()]
    ranges = []
    for a, b in zip(bounds, bounds[1:]):
        ps = [n.pitch for n in song.lead if a <= n.step < b]
        ranges.append((a, b, min(ps) if ps else 60, max(ps) if ps else 72))
    return ranges


def shape(song, kept, level, difficulty):
    ends = phrase_ends(song)
    accented = {n.step for n in song.lead if n.velocity > 110}
    leaps = {b.step for a, b in zip(song.lead, song.lead[1:]) if abs(b.pitch - a.pitch) >= 7}
    ranges = section_ranges(song)
    notes = []
    lead_steps = [c.step for c in kept if c.source == "lead"]
    roomy = 0
    for i, c in enumerate(kept):
        # Notes of the other hand may come during a hold; the melody's next note may not.
        k = bisect.bisect_right(lead_steps, c.step)
        nxt = lead_steps[k] if k < len(lead_steps) else song.steps_total()
        nxt_any = kept[i + 1].step if i + 1 < len(kept) else song.steps_total()
        n = ChartNote(c.step, 0, "tap", source=c.source, pitch=c.pitch)
        if c.source == "lead":
            length = c.end - c.step
            secs = song.seconds(c.end) - song.seconds(c.step)
            if secs >= level["hold"] and c.end <= nxt and length >= level["hold_steps"] \
                    and c.end < song.steps_total():
                n.kind, n.end = "hold", c.end
            # Where two notes can come at once the accents are doubled (add_doubles) instead.
            accent = level["accents"] and not level["doubles"] and c.step in accented and n.kind == "tap"
            # A leap of the tune (a fifth or more) is flicked when there is room after it.
            leap = level["accents"] and n.kind == "tap" and c.step in leaps and \
                song.seconds(nxt) - song.seconds(c.step) >= 0.25
            if c.step in ends or accent or leap:
                if n.kind == "hold":
                    if difficulty > 1 or len(notes) % 3 == 0:
                        n.direction = -1  # chosen with the lane
                else:
                    n.kind, n.direction = "flick", -1
        # Now and then a note with room after it is flicked (every sixth on Hard, eighth on
        # Normal), so the flicks keep coming between the phrase ends.
        if level["flick_every"] and n.kind == "tap" and song.seconds(nxt_any) - song.seconds(c.step) >= FLICK_ROOM:
            roomy += 1
            if roomy % level["flick_every"] == 0:
                n.kind = "flick"
                # The fill has no tune to follow: its flicks go every way in turn.
                n.direction = -1 if c.source == "lead" else FILL_FLICKS[roomy // level["flick_every"] % 4]
        notes.append(n)
    # Lanes, in time order, keeping to two thumbs.
    last_lane, last_time = 3, -10.0
    lane_free = {k: -10.0 for k in range(1, 6)}
    hold_lane, hold_end = 0, -1
    prev_pitch = None
    turns = {True: 0, False: 0}
    fills = 0
    for n in notes:
        t = song.seconds(n.step)
        if hold_lane and n.step >= hold_end:
            hold_lane = 0
        if n.source == "lead":
            lo, hi = next((lo, hi) for a, b, lo, hi in ranges if a <= n.step < b)
            want = lane_for_pitch(n.pitch, lo, hi)
        else:
            # The fill goes to the hand the melody is not using, moving between its two lanes.
            side = {"L": "R", "R": "L"}.get(hand(last_lane), "L" if fills % 2 else "R")
            want = (4, 5, 4, 3)[fills % 4] if side == "R" else (2, 1, 2, 3)[fills % 4]
            fills += 1
        fast = t - last_time < 0.21
        if fast and (want == last_lane or (hand(want) == hand(last_lane) and hand(want) != "C")):
            want = 6 - want if want != 3 else (4 if hand(last_lane) == "L" else 2)
        if hold_lane:
            held = hand(hold_lane)
            if want == hold_lane or (held != "C" and hand(want) == held):
                want = 6 - want if 6 - want != hold_lane else 3
            if want == hold_lane:
                want = 4 if held != "R" else 2
        want = max(1, min(5, want))
        # A lane is free again 0.3 s after its last note (or the end of its hold).
        if t - lane_free[want] < 0.3:
            for alt in sorted(range(1, 6), key=lambda k: (abs(k - want), k)):
                if t - lane_free[alt] >= 0.3 and alt != hold_lane and not (
                        hold_lane and hand(hold_lane) != "C" and hand(alt) == hand(hold_lane)):
                    want = alt
                    break
        n.lane = want
        if n.direction == -1:
            # The flick follows the tune: up or right when it rises, down or left when it falls,
            # each pair taken in turn.
            rising = prev_pitch is None or n.pitch >= prev_pitch
            n.direction = (UP, RIGHT)[turns[rising] % 2] if rising else (DOWN, LEFT)[turns[rising] % 2]
            turns[rising] += 1
        if n.kind == "hold":
            hold_lane, hold_end = n.lane, n.end
            lane_free[n.lane] = song.seconds(n.end)
        else:
            lane_free[n.lane] = t
        if n.source == "lead":
            prev_pitch = n.pitch
        last_lane, last_time = n.lane, t
    if level["doubles"]:
        accents = {song.bar_start[b] for b, _ in song.section_starts}
        accents |= {n.step for n in song.lead if n.velocity > 110}
        notes = add_doubles(song, notes, accents, level["peak"] + 1)
        if not any(a.step == b.step for a, b in zip(notes, notes[1:])):
            # A chart without accents where both thumbs are free: the first notes that leave room.
            notes = add_doubles(song, notes, {n.step for n in notes}, level["peak"] + 1, FEWEST_DOUBLES)
        notes = every_flick(song, notes)
    if level["one_hand"]:
        notes = one_hand(song, notes)
    return keep_peak(song, notes, level["peak"] + 1)


def keep_peak(song, notes, peak):
    """No second with more than `peak` notes and hold ends: single fill taps give way."""
    while True:
        times = [song.seconds(n.step) for n in notes]
        events = sorted(times + [song.seconds(n.end) for n in notes if n.kind == "hold"])
        steps = [n.step for n in notes]
        spare = [i for i, n in enumerate(notes) if n.kind == "tap" and n.source != "lead" and steps.count(n.step) == 1]
        over = [i for i in spare if busiest_second(events, times[i]) > peak]
        if not over:
            return notes
        del notes[over[0]]


FEWEST_DOUBLES = 2  # two notes at once this often at least, from Normal up


def every_flick(song, notes):
    """Every way of flicking at least once: a way the chart lacks goes to the single tap with the
    most room after it (a note of the tune that moves that way first)."""
    times = [song.seconds(n.step) for n in notes]
    taken = {n.direction for n in notes if n.kind == "flick"}
    together = {n.step for a, n in zip(notes, notes[1:]) if a.step == n.step}
    prev, rising = None, {}
    for i, n in enumerate(notes):
        if n.source == "lead":
            rising[i] = prev is None or n.pitch >= prev
            prev = n.pitch
    for way in (UP, DOWN, LEFT, RIGHT):
        if way in taken:
            continue
        wants_rise = way in (UP, RIGHT)

        def fit(i):
            room = (times[i + 1] if i + 1 < len(notes) else times[i] + 1.0) - times[i]
            return (rising.get(i, wants_rise) == wants_rise, room)

        taps = [i for i, n in enumerate(notes) if n.kind == "tap" and n.step not in together]
        if taps:
            best = max(taps, key=fit)
            notes[best].kind, notes[best].direction = "flick", way
    return notes


ONE_HAND_LIFT = 0.2  # seconds a finger needs between the end of a hold and its next note


def one_hand(song, notes):
    """Nothing starts while a hold is held or just after it, so that one finger plays the chart."""
    out, free = [], -1.0
    for n in notes:
        t = song.seconds(n.step)
        if t < free:
            continue
        out.append(n)
        if n.kind == "hold":
            free = song.seconds(n.end) + ONE_HAND_LIFT
    return out


DOUBLE_ROOM = 0.2  # seconds free of other notes around two notes at once
DOUBLE_LANE_FREE = 0.3  # seconds the second lane of a chord is free before and after it


def busiest_second(events, t):
    """The most events (sorted times) in any one second that holds the time t."""
    lo = bisect.bisect_left(events, t - 1.0 + 1e-9)
    best = 0
    for start in events[lo:bisect.bisect_right(events, t)] + [t]:
        best = max(best, bisect.bisect_left(events, start + 1.0 - 1e-9) - bisect.bisect_left(events, start))
    return best


def add_doubles(song, notes, accents, peak, most=None):
    """Two notes at once on the accents (the first beat of a section and accented melody notes),
    where both thumbs are free: the fill notes next to an accent give way, the melody's do not.
    No second holds more than `peak` notes and hold ends with them; at most `most` of them."""
    holds = [(n.step, n.end) for n in notes if n.kind == "hold"]
    times = [song.seconds(n.step) for n in notes]
    events = sorted(times + [song.seconds(n.end) for n in notes if n.kind == "hold"])
    dropped, added = set(), []
    for i, n in enumerate(notes):
        if n.step not in accents or n.kind != "tap" or i in dropped or len(added) == most:
            continue
        if any(a <= n.step <= b for a, b in holds):
            continue
        t = times[i]
        near = [k for k in range(len(notes)) if k != i and k not in dropped and abs(times[k] - t) < DOUBLE_ROOM]
        if any(notes[k].source == "lead" or notes[k].kind != "tap" for k in near):
            continue
        lane = 6 - n.lane if n.lane != 3 else 1
        if any(m.lane == lane and abs(times[k] - t) < DOUBLE_LANE_FREE
               for k, m in enumerate(notes) if k not in dropped and k not in near):
            continue
        if busiest_second(events, t) + 1 - len(near) > peak:
            continue
        dropped.update(near)
        for k in near:
            events.remove(times[k])
        bisect.insort(events, t)
        added.append(ChartNote(n.step, lane, "tap", source=n.source, pitch=n.pitch))
    out = [n for k, n in enumerate(notes) if k not in dropped] + added
    out.sort(key=lambda n: (n.step, n.lane))
    return out


def make_chart(song, difficulty):
    level = LEVELS[difficulty]
    kept = thin(song, candidates(song, level), level)
    return Chart(song, difficulty, shape(song, kept, level, difficulty))


# ---------------------------------------------------------------- BMS

def hex2(v):
    return f"{v:02X}"


def bms(chart):
    song = chart.song
    lines = [
        "*---------------------- HEADER FIELD",
        "#PLAYER 1",
        "#GENRE Velnari",
        f"#TITLE {song.title}",
        f"#ARTIST {song.artist_name}",
        f"#BPM {song.tempos[0][2]:g}",
        f"#PLAYLEVEL {song.levels[chart.difficulty - 1]}",
        "#RANK 2",
    ]
    changes = [t for t in song.tempos if (t[0], t[1]) != (1, 0)]
    defs = {}
    if song.tempo_channel == "08":
        for k, bpm in enumerate(sorted({t[2] for t in changes}), 1):
            defs[bpm] = k
        for bpm, k in sorted(defs.items(), key=lambda x: x[1]):
            lines.append(f"#BPM{hex2(k)} {bpm:g}")
    lines += ["", "*---------------------- MAIN DATA FIELD"]
    bars = len(song.bar_steps)
    objects = {}  # (bar, channel) -> {step in bar: value}

    def put(bar, channel, pos, value):
        slot = objects.setdefault((bar, channel), {})
        if pos in slot:
            raise ValueError(f"song {song.id} chart {chart.difficulty}: two objects at bar {bar} ch {channel} pos {pos}")
        slot[pos] = value

    for bar, step, bpm in changes:
        if song.tempo_channel == "03":
            if bpm != int(bpm) or not 1 <= bpm <= 255:
                raise ValueError(f"song {song.id}: tempo {bpm} cannot be written on channel 03")
            put(bar, 3, step, int(bpm))
        else:
            put(bar, 8, step, defs[bpm])
    for n in chart.notes:
        bar, pos = song.bar_of(n.step)
        if n.kind == "hold":
            pair = n.direction if n.direction in (UP, DOWN, LEFT, RIGHT) else 1
            put(bar + 1, 50 + n.lane, pos, pair)
            ebar, epos = song.bar_of(n.end)
            put(ebar + 1, 50 + n.lane, epos, pair)
        elif n.kind == "flick":
            put(bar + 1, 10 + n.lane, pos, n.direction)
        else:
            put(bar + 1, 10 + n.lane, pos, 1)
    for b in range(1, bars + 1):
        steps = song.bar_steps[b - 1]
        if steps != 16:
            lines.append(f"#{b:03d}02:{Fraction(steps, 16).numerator / Fraction(steps, 16).denominator:g}")
        for (bar, channel), slot in sorted(objects.items()):
            if bar != b:
                continue
            split = steps
            cells = ["00"] * split
            for pos, value in slot.items():
                cells[pos] = hex2(value)
            lines.append(f"#{b:03d}{channel:02d}:{''.join(reduce_cells(cells))}")
    return "\n".join(lines) + "\n"


def reduce_cells(cells):
    """The shortest equal division of the bar that keeps every object in place."""
    n = len(cells)
    for parts in range(1, n + 1):
        if n % parts:
            continue
        stride = n // parts
        if all(c == "00" for i, c in enumerate(cells) if i % stride):
            return cells[::stride]
    return cells


def write_charts(song, assets):
    counts = []
    folder = os.path.join(assets, "note")
    os.makedirs(folder, exist_ok=True)
    for d in (1, 2, 3):
        chart = make_chart(song, d)
        path = os.path.join(folder, f"{song.id}-{d}.bms")
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(bms(chart))
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
        counts.append(chart.note_count())
    return counts
