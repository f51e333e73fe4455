// Opening a profile of many notes to a listed workspace, in the real program
// in its real window: from the Enter key in the unlock field to the first
// painted frame of the workspace with its note list, and on to the first
// painted frame whose list holds every note (the list draws only the cards in
// view: its cards' aria-setsize counts them all). The page times it itself
// (performance.now), so the driver's round trips do not count. Floor, in the
// same window once it is listed: the load_index round trip and the parse of
// the index it answers, the least a listed workspace needs.
//
//   node bench/open_profile.mjs [--notes 10000] [--runs 3] [--settle 2000] [--root DIR] [--json out.json]
//
// Needs build/app/tisko-notes and build/bench/bench_make_profile (bench/run.sh
// builds both; $TISKO_BINARY and $TISKO_BUILD_DIR point elsewhere). Each run
// starts the program afresh on the same data. --root names a data root that
// already holds the profile (kept); without it one is made and removed.
import { writeFileSync } from 'node:fs';
import { startApp, Keys } from '../e2e/harness.mjs';
import { options, profileRoot, installProbe, PROFILE, PASSWORD } from './page_bench.mjs';

const opt = options({ notes: 10000, runs: 3, settle: 2000, root: '', json: '' });
const { notes, runs } = opt;
const jsonOut = opt.json || null;
// A person takes at least this long to type a password once the field shows;
// the page finishes its start-up meanwhile, as it would for them.
const settleMs = opt.settle;
const fixture = profileRoot({ notes, root: opt.root || null });
const root = fixture.root;
const password = PASSWORD;
const made = fixture.made;

const results = [];
try {
  for (let run = 0; run < runs; run++) {
    const app = await startApp({ root, waitFor: null, timeout: 60000, gpuPainting: true });
    try {
      await app.waitForSelector('#unlock-password', { visible: true, timeout: 30000 });
      await new Promise((r) => setTimeout(r, settleMs));
      await installProbe(app);
      await app.exec(
        (expected) => {
          const open = { t0: null, listed: null, done: null, cards: 0, firstCards: 0 };
          window.__benchOpen = open;
          document.getElementById('unlock-password').addEventListener(
            'keydown',
            (e) => {
              if (e.key === 'Enter' && open.t0 === null) open.t0 = performance.now();
            },
            { capture: true },
          );
          const list = document.getElementById('notes-list');
          // The notes the list holds: it draws only the cards in view, and
          // each card's aria-setsize counts the whole list.
          const seen = () => Number(list.querySelector('.note-card')?.getAttribute('aria-setsize') || 0);
          const afterPaint = window.__bench.afterPaint;
          let asked = false;
          const observer = new MutationObserver(() => {
            const n = seen();
            if (n > 0 && !asked) {
              asked = true;
              afterPaint(() => {
                open.listed = performance.now();
                open.firstCards = n;
              });
            }
            if (n < expected || open.done !== null) return;
            observer.disconnect();
            afterPaint(() => {
              open.done = performance.now();
              open.cards = seen();
            });
          });
          observer.observe(list, { childList: true });
        },
        [notes],
      );
      await app.type('#unlock-password', password + Keys.Enter);
      const r = await app.waitFor(() => window.__benchOpen.done !== null && window.__benchOpen, [], {
        timeout: 120000,
        interval: 100,
        message: 'the workspace never listed every note',
      });
      const floor = await app.execAsync(
        async (profile) => {
          const t0 = performance.now();
          JSON.parse(await window.NativeShell.invoke('load_index', { profile }));
          return performance.now() - t0;
        },
        [PROFILE],
        60000,
      );
      if (!floor.ok) throw new Error(`load_index: ${floor.error}`);
      results.push({
        ms: r.listed - r.t0,
        allMs: r.done - r.t0,
        firstCards: r.firstCards,
        cards: r.cards,
        floorMs: floor.value,
      });
    } finally {
      await app.stop({ keepData: true });
    }
  }
} finally {
  fixture.remove();
}

const sorted = (key) => results.map((r) => r[key]).sort((a, b) => a - b);
const median = (xs) => xs[Math.floor((xs.length - 1) / 2)];
const summary = {
  notes,
  runs: results,
  fixture: made.trim(),
  fastestMs: sorted('ms')[0],
  medianMs: median(sorted('ms')),
  fastestAllMs: sorted('allMs')[0],
  medianAllMs: median(sorted('allMs')),
  fastestFloorMs: sorted('floorMs')[0],
};
console.log(
  `open a profile of ${notes} notes: list shown after ` +
    results.map((r) => `${r.ms.toFixed(0)} ms (${r.firstCards} cards)`).join(', ') +
    '; every card in the list after ' +
    results.map((r) => `${r.allMs.toFixed(0)} ms`).join(', ') +
    '; load_index and its parse ' +
    results.map((r) => `${r.floorMs.toFixed(0)} ms`).join(', '),
);
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(summary, null, 2));
