// The chart tool's inspect job done with the "bms" library from npm, as the baseline that
// chart_bench measures velnari-chart against: read the file, compile it, its bars, tempo changes
// and notes with the song position of each, written as one JSON document on stdout.
//
//   node javascript-baseline.js FILE     (with the library installed beside this script)
'use strict';
const fs = require('fs');
const bms = require('bms');

const text = bms.Reader.read(fs.readFileSync(process.argv[2]));
const { chart, warnings } = bms.Compiler.compile(text);
const timing = bms.Timing.fromBMSChart(chart);
const notes = bms.Notes.fromBMSChart(chart).all();

let lastMeasure = 0;
for (const object of chart.objects.all()) {
  lastMeasure = Math.max(lastMeasure, object.measure);
}
const bars = [];
for (let measure = 0; measure <= lastMeasure; measure++) {
  bars.push({
    index: measure,
    startBeat: chart.measureToBeat(measure, 0),
    lengthBeats: chart.timeSignatures.getBeats(measure),
  });
}
const tempos = timing.getEventBeats().map((beat) => ({ beat, bpm: timing.bpmAtBeat(beat) }));
const out = {
  bars,
  tempos,
  notes: notes.map((note) => ({
    column: note.column,
    beat: note.beat,
    endBeat: note.endBeat,
    timeMs: timing.beatToSeconds(note.beat) * 1000,
  })),
  noteCount: notes.length,
  warnings,
};
process.stdout.write(JSON.stringify(out) + '\n');
