// Prints the one table of bench/run.sh from the results it collected: each
// measure beside its floor (the raw work it wraps, measured in the same run),
// their ratio and the goal.
//
//   node bench/report.mjs <results dir>
//
// Google Benchmark rows take the fastest of their interleaved repetitions:
// other load on the machine only ever adds time, to both sides alike. The
// page's rows in the window take the median of theirs, and the opening of
// the profile the fastest of its runs.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import os from 'node:os';

const dir = process.argv[2] || 'build/bench-results';
const read = (name) => (existsSync(join(dir, name)) ? readFileSync(join(dir, name), 'utf8') : null);

const fastest = {};
for (const file of ['vault.json', 'io.json']) {
  const text = read(file);
  if (!text) continue;
  for (const b of JSON.parse(text).benchmarks) {
    if (b.run_type !== 'iteration' || b.error_occurred) continue;
    const ms = b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
    const name = b.run_name.replace(/\/real_time$/, '');
    fastest[name] = Math.min(fastest[name] ?? Infinity, ms);
  }
}

const rows = [];
// goal: the largest ratio that meets it, or null where none is set.
const pair = (what, ours, floorName, floor, goal) =>
  rows.push({ what, ours: fastest[ours], floorName, floor: fastest[floor], goal });

pair('unlock', 'BM_Unlock', 'one PBKDF2-HMAC-SHA-256 (100,000)', 'BM_RawPbkdf2', 1.05);
// The goals of a note's save and load are set at 100 KB; a save is measured
// against the least crash-safe replace, as it must do that much.
const notes = [
  [1024, '1 KB'],
  [102400, '100 KB'],
  [10485760, '10 MB'],
];
for (const [size, label] of notes) {
  const goal = size === 102400 ? 1.2 : null;
  pair(
    `save_note ${label}`,
    `BM_SaveNote/${size}`,
    'crash-safe replace: tmp, fsync, rename, dir fsync',
    `BM_RawSafeSaveNote/${size}`,
    goal,
  );
  pair(`  (same)`, `BM_SaveNote/${size}`, 'AES-256-GCM + write + fsync', `BM_RawSaveNote/${size}`, null);
}
for (const [size, label] of notes)
  pair(
    `load_note ${label}`,
    `BM_LoadNote/${size}`,
    'read + AES-256-GCM open',
    `BM_RawLoadNote/${size}`,
    size === 102400 ? 1.2 : null,
  );
pair(
  'load_index, 10,000 records',
  'BM_LoadIndex10000',
  'AES-256-GCM open of the index',
  'BM_RawDecryptIndex10000',
  1.5,
);
pair(
  'save_media 5 MB (base64)',
  'BM_SaveMedia',
  'base64 decode + AES-256-GCM + write + fsync',
  'BM_RawSaveMedia',
  null,
);
pair('load_media 5 MB (base64)', 'BM_LoadMedia', 'read + AES-256-GCM open + base64 encode', 'BM_RawLoadMedia', null);
pair(
  'change_password, 1,000 notes',
  'BM_ChangePassword1000Notes/iterations:5',
  'PBKDF2 + read, open, seal, write of each note',
  'BM_RawRewrite1000Notes/iterations:5',
  1.3,
);
pair(
  'serve every asset of the page',
  'BM_ServeAllAssets',
  'BrotliDecoderDecompress of each stream',
  'BM_RawBrotliAllAssets',
  null,
);

// Cold start and memory, beside MiniBrowser on the same page from disk.
const startup = read('startup.txt');
const startRow = (re) => {
  const m = startup && startup.match(re);
  return m ? { ms: Number(m[1]), mib: Number(m[2]) } : null;
};
const ours = startRow(/tisko-notes[^\n]*first paint\s+(\d+) ms\s+peak RSS\s+([\d.]+) MiB/);
const mini = startRow(/MiniBrowser[^\n]*first paint\s+(\d+) ms\s+peak RSS\s+([\d.]+) MiB/);
rows.push({
  what: 'cold start to painted auth screen',
  ours: ours?.ms,
  floorName: 'MiniBrowser, same page from disk',
  floor: mini?.ms,
  goal: 1.2,
});
rows.push({
  what: 'peak RSS (MiB)',
  ours: ours?.mib,
  floorName: 'MiniBrowser, same page from disk',
  floor: mini?.mib,
  goal: null,
  unit: 'MiB',
  absGoal: ours ? { ok: ours.mib <= 100, text: '≤ 100 MiB' } : null,
});

// The page in its window: big notes, then a profile of 10,000 notes.
const json = (name) => (read(name) ? JSON.parse(read(name)) : null);
const median = (xs) => {
  const v = (xs || []).filter(Number.isFinite).sort((a, b) => a - b);
  if (!v.length) return null;
  const m = Math.floor(v.length / 2);
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
};
// goal: a ratio to the floor; limit: {text, test(ours)}; floorPlus: ms over the floor.
const page = (what, pair, floorName, { goal = null, limit = null, floorPlus = null } = {}) => {
  const ours = median(pair?.ours);
  const floor = median(pair?.floor);
  let absGoal = null;
  if (limit) absGoal = { text: limit.text, ok: ours == null ? null : limit.test(ours) };
  if (floorPlus != null) {
    absGoal = {
      text: `≤ floor + ${floorPlus} ms`,
      ok: ours == null || floor == null ? null : ours <= floor + floorPlus,
    };
  }
  rows.push({ what, ours, floorName, floor, goal, absGoal });
};
const under = (ms, text) => ({ text, test: (v) => v < ms });
const atMost = (ms, text) => ({ text, test: (v) => v <= ms });

const note = json('note.json');
for (const label of ['10 KB', '100 KB', '1 MB']) {
  page(
    `open a ${label} note`,
    note?.open?.[label],
    'marked.parse of the same text',
    label === '1 MB' ? { limit: under(2000, '< 2 s') } : {},
  );
}
const perKb = (label) => {
  const o = note?.open?.[label];
  const ms = median(o?.ours);
  return ms == null ? null : ms / (o.bytes / 1024);
};
rows.push({
  what: '  open, ms per KB: 1 MB beside 10 KB',
  ours: perKb('1 MB'),
  floorName: 'ms per KB at 10 KB',
  floor: perKb('10 KB'),
  goal: 1.5,
});
page('type a letter in the 1 MB note', note?.typing?.letters, 'bare contenteditable, same HTML', { goal: 1.2 });
page('type a space in the 1 MB note', note?.typing?.spaces, 'bare contenteditable, same HTML', { goal: 1.2 });
page('autosave the 1 MB note: longest block', note?.autosave, 'a key, then the Save button at once', { floorPlus: 10 });

const prof = json('profile.json');
const n = (prof?.notes ?? 10000).toLocaleString('en');
page(`switch notes among ${n}`, prof?.switch, 'same, list filtered to its card', { limit: under(50, '< 50 ms') });
page('  largest frame gap, typing 50 keys', prof?.typingGap, 'same, list filtered to its card', {
  limit: atMost(50, '≤ 50 ms'),
});
page('  (time in gaps over 50 ms)', prof?.typingFrozen, 'same, list filtered to its card');
page('  search: first key to frame', prof?.searchFirst, 'a key in a bare field (one frame)', { goal: 1.2 });
const matches = median(prof?.searchAll?.matches);
page(`  search: all ${matches != null ? `${matches} ` : ''}matches of "b" drawn`, prof?.searchAll, '');
page('  clear the search: first screen drawn', prof?.clearFirst, 'a key in a bare field (one frame)', {
  limit: under(100, '< 100 ms'),
});
page('  (every card drawn again)', prof?.clearAll, '');

// Opening a profile of 10,000 notes in the real window.
const open = json('open.json');
rows.push({
  what: `open ${open?.notes ?? 10000} notes to a listed workspace`,
  ours: open?.fastestMs,
  floorName: 'load_index round trip and parse',
  floor: open?.fastestFloorMs,
  goal: null,
  absGoal: { ok: open ? open.fastestMs < 250 : null, text: '< 250 ms' },
});
if (open)
  rows.push({
    what: '  (the list holding every note)',
    ours: open.fastestAllMs,
    floorName: '',
    floor: null,
    goal: null,
  });

const fmt = (v, unit) =>
  v == null || !Number.isFinite(v)
    ? 'n/a'
    : unit === 'MiB'
      ? v.toFixed(1)
      : v >= 100
        ? v.toFixed(0)
        : v >= 1
          ? v.toFixed(2)
          : v.toFixed(4);
const lines = [];
lines.push(`| measure | ours (ms) | floor | floor (ms) | ratio | goal |`);
lines.push(`|---|---:|---|---:|---:|---|`);
for (const r of rows) {
  const ratio =
    r.ours != null && r.floor != null && Number.isFinite(r.ours) && Number.isFinite(r.floor) ? r.ours / r.floor : null;
  let goal = '';
  if (r.absGoal)
    goal = `${r.absGoal.text} ${r.absGoal.ok == null ? '(not measured)' : r.absGoal.ok ? 'met' : 'MISSED'}`;
  else if (r.goal != null)
    goal = ratio == null ? `≤ ${r.goal} (not measured)` : `≤ ${r.goal} ${ratio <= r.goal ? 'met' : 'MISSED'}`;
  lines.push(
    `| ${r.what} | ${fmt(r.ours, r.unit)} | ${r.floorName} | ${fmt(r.floor, r.unit)} | ${ratio == null ? '' : ratio.toFixed(2)} | ${goal} |`,
  );
}
const cpu = os.cpus()[0]?.model?.trim() || 'unknown CPU';
lines.push('');
lines.push(
  `Measured ${new Date().toISOString().slice(0, 10)} on ${cpu}, ${os.cpus().length} CPUs, ` +
    `${(os.totalmem() / 2 ** 30).toFixed(0)} GiB, ${os.type()} ${os.release()}, load average ${os.loadavg()[0].toFixed(1)} at the end.`,
);
console.log(lines.join('\n'));
