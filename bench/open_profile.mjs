// Opening a profile of many notes to a listed workspace, in the real program
// in its real window: from the Enter key in the unlock field to the first
// painted frame of the workspace with its note list, and on to the first
// painted frame with every note's card in the list. The page times it itself
// (performance.now), so the driver's round trips do not count.
//
//   node bench/open_profile.mjs [--notes 10000] [--runs 3] [--settle 2000] [--json out.json]
//
// Needs build/app/tisko-notes and build/bench/bench_make_profile (bench/run.sh
// builds both; $TISKO_BINARY and $TISKO_BUILD_DIR point elsewhere). Each run starts the program afresh on the same data.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, repoRoot, Keys } from '../e2e/harness.mjs';

const argv = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : dflt;
};
const notes = Number(opt('--notes', 10000));
const runs = Number(opt('--runs', 3));
const jsonOut = opt('--json', null);
// A person takes at least this long to type a password once the field shows;
// the page finishes its start-up meanwhile, as it would for them.
const settleMs = Number(opt('--settle', 2000));
const maker = join(process.env.TISKO_BUILD_DIR || join(repoRoot, 'build'), 'bench', 'bench_make_profile');
if (!existsSync(maker)) {
  console.error(`no ${maker}: build first (bash scripts/build.sh)`);
  process.exit(1);
}

const root = mkdtempSync(join(process.env.TISKO_BENCH_DIR || tmpdir(), 'tisko-open-'));
for (const d of ['home', 'data', 'cache', 'bin']) mkdirSync(join(root, d), { recursive: true });
const password = 'bench password';
const made = execFileSync(maker, [join(root, 'data'), 'Bench', password, String(notes)], { encoding: 'utf8' });

const results = [];
try {
  for (let run = 0; run < runs; run++) {
    const app = await startApp({ root, waitFor: null, timeout: 60000 });
    try {
      await app.waitForSelector('#unlock-password', { visible: true, timeout: 30000 });
      await new Promise((r) => setTimeout(r, settleMs));
      await app.exec((expected) => {
        const open = { t0: null, listed: null, done: null, cards: 0, firstCards: 0 };
        window.__benchOpen = open;
        document.getElementById('unlock-password').addEventListener('keydown', (e) => {
          if (e.key === 'Enter' && open.t0 === null) open.t0 = performance.now();
        }, { capture: true });
        const list = document.getElementById('notes-list');
        const seen = () => list.querySelectorAll('.note-card').length;
        // The second frame callback runs once the frame drawn after the first
        // has been painted.
        const afterPaint = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
        let asked = false;
        const observer = new MutationObserver(() => {
          const n = seen();
          if (n > 0 && !asked) {
            asked = true;
            afterPaint(() => { open.listed = performance.now(); open.firstCards = n; });
          }
          if (n < expected || open.done !== null) return;
          observer.disconnect();
          afterPaint(() => { open.done = performance.now(); open.cards = seen(); });
        });
        observer.observe(list, { childList: true });
      }, [notes]);
      await app.type('#unlock-password', password + Keys.Enter);
      const r = await app.waitFor(() => window.__benchOpen.done !== null && window.__benchOpen, [],
        { timeout: 120000, interval: 100, message: 'the workspace never listed every note' });
      results.push({ ms: r.listed - r.t0, allMs: r.done - r.t0, firstCards: r.firstCards, cards: r.cards });
    } finally {
      await app.stop({ keepData: true });
    }
  }
} finally {
  rmSync(root, { recursive: true, force: true });
}

const sorted = (key) => results.map((r) => r[key]).sort((a, b) => a - b);
const median = (xs) => xs[Math.floor((xs.length - 1) / 2)];
const summary = {
  notes, runs: results, fixture: made.trim(),
  fastestMs: sorted('ms')[0], medianMs: median(sorted('ms')),
  fastestAllMs: sorted('allMs')[0], medianAllMs: median(sorted('allMs')),
};
console.log(`open a profile of ${notes} notes: list shown after ` +
  results.map((r) => `${r.ms.toFixed(0)} ms (${r.firstCards} cards)`).join(', ') +
  '; every card in the list after ' + results.map((r) => `${r.allMs.toFixed(0)} ms`).join(', '));
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(summary, null, 2));
