// Prints the one table of bench/run.sh from the results it collected: each
// measure beside its floor (the raw work it wraps, measured in the same run),
// their ratio and the goal.
//
//   node bench/report.mjs <results dir>
//
// Google Benchmark rows take the fastest of their interleaved repetitions:
// other load on the machine only ever adds time, to both sides alike.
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
for (const [size, label] of [[1024, '1 KB'], [102400, '100 KB'], [10485760, '10 MB']]) {
  pair(`save_note ${label}`, `BM_SaveNote/${size}`, 'AES-256-GCM + write + fsync', `BM_RawSaveNote/${size}`, 1.2);
  pair(`  (same)`, `BM_SaveNote/${size}`, 'crash-safe replace: tmp, fsync, rename, dir fsync', `BM_RawSafeSaveNote/${size}`, null);
}
for (const [size, label] of [[1024, '1 KB'], [102400, '100 KB'], [10485760, '10 MB']])
  pair(`load_note ${label}`, `BM_LoadNote/${size}`, 'read + AES-256-GCM open', `BM_RawLoadNote/${size}`, 1.2);
pair('load_index, 10,000 records', 'BM_LoadIndex10000', 'AES-256-GCM open of the index', 'BM_RawDecryptIndex10000', null);
pair('save_media 5 MB (base64)', 'BM_SaveMedia', 'base64 decode + AES-256-GCM + write + fsync', 'BM_RawSaveMedia', null);
pair('load_media 5 MB (base64)', 'BM_LoadMedia', 'read + AES-256-GCM open + base64 encode', 'BM_RawLoadMedia', null);
pair('change_password, 1,000 notes', 'BM_ChangePassword1000Notes/iterations:5',
  'PBKDF2 + read, open, seal, write of each note', 'BM_RawRewrite1000Notes/iterations:5', 1.3);
pair('serve every asset of the page', 'BM_ServeAllAssets', 'BrotliDecoderDecompress of each stream', 'BM_RawBrotliAllAssets', null);

// Cold start and memory, beside MiniBrowser on the same page from disk.
const startup = read('startup.txt');
const startRow = (re) => {
  const m = startup && startup.match(re);
  return m ? { ms: Number(m[1]), mib: Number(m[2]) } : null;
};
const ours = startRow(/tisko-notes[^\n]*first paint\s+(\d+) ms\s+peak RSS\s+([\d.]+) MiB/);
const mini = startRow(/MiniBrowser[^\n]*first paint\s+(\d+) ms\s+peak RSS\s+([\d.]+) MiB/);
rows.push({ what: 'cold start to painted auth screen', ours: ours?.ms, floorName: 'MiniBrowser, same page from disk', floor: mini?.ms, goal: 1.2 });
rows.push({ what: 'peak RSS (MiB)', ours: ours?.mib, floorName: 'MiniBrowser, same page from disk', floor: mini?.mib, goal: null, unit: 'MiB',
  absGoal: ours ? { ok: ours.mib <= 100, text: '≤ 100 MiB' } : null });

// Opening a profile of 10,000 notes in the real window.
const open = read('open.json') && JSON.parse(read('open.json'));
rows.push({ what: `open ${open?.notes ?? 10000} notes to a listed workspace`, ours: open?.fastestMs, floorName: 'goal: under 1 s', floor: 1000, goal: null,
  absGoal: open ? { ok: open.fastestMs < 1000, text: '< 1 s' } : null });
if (open) rows.push({ what: '  (every card in the list)', ours: open.fastestAllMs, floorName: '', floor: null, goal: null });

const fmt = (v, unit) => (v == null || !Number.isFinite(v) ? 'n/a' : unit === 'MiB' ? v.toFixed(1) :
  v >= 100 ? v.toFixed(0) : v >= 1 ? v.toFixed(2) : v.toFixed(4));
const lines = [];
lines.push(`| measure | ours (ms) | floor | floor (ms) | ratio | goal |`);
lines.push(`|---|---:|---|---:|---:|---|`);
for (const r of rows) {
  const ratio = r.ours != null && r.floor != null && Number.isFinite(r.ours) && Number.isFinite(r.floor) ? r.ours / r.floor : null;
  let goal = '';
  if (r.absGoal) goal = `${r.absGoal.text} ${r.absGoal.ok ? 'met' : 'MISSED'}`;
  else if (r.goal != null) goal = ratio == null ? `≤ ${r.goal} (not measured)` : `≤ ${r.goal} ${ratio <= r.goal ? 'met' : 'MISSED'}`;
  lines.push(`| ${r.what} | ${fmt(r.ours, r.unit)} | ${r.floorName} | ${fmt(r.floor, r.unit)} | ${ratio == null ? '' : ratio.toFixed(2)} | ${goal} |`);
}
const cpu = os.cpus()[0]?.model?.trim() || 'unknown CPU';
lines.push('');
lines.push(`Measured ${new Date().toISOString().slice(0, 10)} on ${cpu}, ${os.cpus().length} CPUs, ` +
  `${(os.totalmem() / 2 ** 30).toFixed(0)} GiB, ${os.type()} ${os.release()}, load average ${os.loadavg()[0].toFixed(1)} at the end.`);
console.log(lines.join('\n'));
