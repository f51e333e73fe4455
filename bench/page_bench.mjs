// Shared steps of the page benchmarks: a profile made through the vault's own
// commands, opened through the unlock screen, and measuring helpers put into
// the page. Everything is timed in the page with performance.now(), so the
// driver's round trips never count; the helpers only read the DOM and watch
// frames, and never call into the page's own script.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot, Keys } from '../e2e/harness.mjs';

export const PROFILE = 'Bench';
export const PASSWORD = 'bench password';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** `--name value` options of a script, with their defaults. */
export function options(defaults) {
  const argv = process.argv.slice(2);
  const out = { ...defaults };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in defaults)) throw new Error(`unknown option ${argv[i]}`);
    out[name] = typeof defaults[name] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return out;
}

/**
 * A data root (home/, data/, cache/, bin/) holding one profile of `notes`
 * generated notes plus the `extra` ones ({title, text}), newest last, made by
 * bench_make_profile. With `root` given and already holding the profile, that
 * root is used as it is and kept. Answers { root, made, remove }.
 */
export function profileRoot({ notes, extra = [], root = null }) {
  if (root && existsSync(join(root, 'data'))) return { root, made: 'existing', remove() {} };
  const maker = join(process.env.TISKO_BUILD_DIR || join(repoRoot, 'build'), 'bench', 'bench_make_profile');
  if (!existsSync(maker)) throw new Error(`no ${maker}: build first (bash scripts/build.sh --all)`);
  const dir = root || mkdtempSync(join(process.env.TISKO_BENCH_DIR || tmpdir(), 'tisko-bench-'));
  for (const d of ['home', 'data', 'cache', 'bin']) mkdirSync(join(dir, d), { recursive: true });
  const args = [join(dir, 'data'), PROFILE, PASSWORD, String(notes)];
  extra.forEach((n, i) => {
    const file = join(dir, `extra-${i}.md`);
    writeFileSync(file, n.text);
    args.push(n.title, file);
  });
  const made = execFileSync(maker, args, { encoding: 'utf8' }).trim();
  for (let i = 0; i < extra.length; i++) rmSync(join(dir, `extra-${i}.md`));
  return {
    root: dir,
    made,
    remove: () => {
      if (!root) rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Unlocks the only profile through its unlock screen and waits until the
 * workspace lists at least `cards` notes and the page has gone quiet. The
 * list draws only the cards in view; each card's aria-setsize says how many
 * notes the whole list holds.
 */
export async function unlock(app, cards) {
  await app.waitForSelector('#unlock-password', { visible: true, timeout: 30000 });
  await app.type('#unlock-password', PASSWORD + Keys.Enter);
  await app.waitFor(
    (n) =>
      !document.getElementById('app-screen').classList.contains('hidden') &&
      Number(document.querySelector('#notes-list .note-card')?.getAttribute('aria-setsize') || 0) >= n,
    [cards],
    { timeout: 120000, interval: 100, message: `the workspace never listed ${cards} notes` },
  );
  await installProbe(app);
  await settle(app, { quiet: 1000 });
}

// The measuring helpers, run in the page: window.__bench.
function pageProbe() {
  if (window.__bench) return;
  const B = {};
  window.__bench = B;

  // Runs `then(time)` once the frame after the current task has been drawn:
  // a message posted from a frame callback is handled after that frame's
  // layout and paint.
  B.afterPaint = (then) =>
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        ch.port1.close();
        then(performance.now());
      };
      ch.port2.postMessage(0);
    });

  // Main-thread blocks: the gaps between the turns of a message loop. Any
  // task, and any frame's style, layout and paint, shows as one gap.
  B.blocks = (busyMs = 20) => {
    const g = { max: 0, over50: 0, lastBusy: performance.now(), on: true };
    let last = performance.now();
    const ch = new MessageChannel();
    ch.port1.onmessage = () => {
      const now = performance.now();
      const gap = now - last;
      last = now;
      if (gap > g.max) g.max = gap;
      if (gap > busyMs) g.lastBusy = now;
      if (gap > 50) g.over50 += gap;
      if (g.on) ch.port2.postMessage(0);
      else ch.port1.close();
    };
    ch.port2.postMessage(0);
    g.stop = () => {
      g.on = false;
      return { max: g.max, over50: g.over50 };
    };
    return g;
  };

  // Frame gaps: the time between successive frame callbacks.
  B.frames = () => {
    const f = { max: 0, over50: 0, count: 0, on: true };
    let last = null;
    const tick = () => {
      const now = performance.now();
      if (last !== null) {
        const gap = now - last;
        if (gap > f.max) f.max = gap;
        if (gap > 50) f.over50 += gap;
      }
      last = now;
      f.count++;
      if (f.on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    f.stop = () => {
      f.on = false;
      return { max: f.max, over50: f.over50, frames: f.count };
    };
    return f;
  };

  // Resolves once no main-thread block longer than busyMs has been seen for
  // quietMs (or after maxMs, with timedOut set).
  B.settle = (quietMs = 500, maxMs = 60000, busyMs = 20) =>
    new Promise((resolve) => {
      const g = B.blocks(busyMs);
      const start = performance.now();
      const check = () => {
        const now = performance.now();
        if (now - g.lastBusy >= quietMs || now - start > maxMs) {
          g.stop();
          resolve({ timedOut: now - start > maxMs, ms: now - start });
        } else setTimeout(check, 50);
      };
      setTimeout(check, 50);
    });

  // Key to next frame: each key pressed while recording gets its time from
  // its keydown (this listener runs before any of the page's) to the frame
  // drawn after it.
  B.keys = [];
  B.recording = false;
  window.addEventListener(
    'keydown',
    (e) => {
      if (!B.recording) return;
      const t0 = performance.now();
      const key = e.key;
      B.afterPaint((t1) => B.keys.push({ key, t0, ms: t1 - t0 }));
    },
    true,
  );
  B.keyCount = () => B.keys.length;
  B.waitKey = (count, maxMs = 120000) =>
    new Promise((resolve, reject) => {
      const start = performance.now();
      const check = () => {
        if (B.keys.length > count) resolve(B.keys[count]);
        else if (performance.now() - start > maxMs) reject(new Error('no frame after the key'));
        else setTimeout(check, 5);
      };
      check();
    });

  // The time from the next click to the frame drawn once `holds(editor)`:
  // the editor's first element reads `first` and, when given, one of its
  // last elements holds `last`.
  B.watchOpen = (first, last) => {
    const editor = document.getElementById('rich-editor');
    const w = { t0: null };
    const onClick = () => {
      if (w.t0 === null) w.t0 = performance.now();
    };
    window.addEventListener('click', onClick, true);
    const holds = () => {
      const kids = editor.children;
      if (!kids.length || kids[0].textContent.trim() !== first) return false;
      if (!last) return true;
      for (let i = kids.length - 1; i >= Math.max(0, kids.length - 3); i--) {
        if (kids[i].textContent.includes(last)) return true;
      }
      return false;
    };
    w.done = new Promise((resolve) => {
      const mo = new MutationObserver(() => {
        if (w.t0 === null || !holds()) return;
        mo.disconnect();
        window.removeEventListener('click', onClick, true);
        B.afterPaint((t1) => resolve(t1 - w.t0));
      });
      mo.observe(editor, { childList: true, subtree: true, characterData: true });
    });
    B.open = w;
  };

  // Watches the note list: when each change was drawn and, with
  // `firstScreen` (ids) given, the first frame after the next key that shows
  // just those cards in view, in that order (checked after the key's own
  // frame and after each change of the list).
  B.watchList = (firstScreen = null) => {
    const list = document.getElementById('notes-list');
    const w = { lastChange: null, lastPaint: null, firstScreenPaint: null, keyed: false };
    const check = (t) => {
      if (!w.keyed || w.firstScreenPaint !== null) return;
      const now = B.cardsInView();
      if (now.length === firstScreen.length && now.every((id, i) => id === firstScreen[i])) w.firstScreenPaint = t;
    };
    if (firstScreen) {
      window.addEventListener(
        'keydown',
        () => {
          w.keyed = true;
          B.afterPaint(check);
        },
        { capture: true, once: true },
      );
    }
    w.mo = new MutationObserver(() => {
      w.lastChange = performance.now();
      B.afterPaint((t) => {
        w.lastPaint = t;
        if (firstScreen) check(t);
      });
    });
    w.mo.observe(list, { childList: true, subtree: true });
    B.list = w;
  };
  // Resolves once the list has not changed for quietMs (after its last
  // change was drawn) and the main thread is quiet.
  B.listQuiet = (quietMs = 1500, maxMs = 120000) =>
    new Promise((resolve) => {
      const w = B.list;
      const start = performance.now();
      const check = () => {
        const now = performance.now();
        const since = w.lastChange === null ? now - start : now - w.lastChange;
        if ((since >= quietMs && (w.lastChange === null || w.lastPaint >= w.lastChange)) || now - start > maxMs) {
          w.mo.disconnect();
          resolve({
            lastPaint: w.lastPaint,
            firstScreenPaint: w.firstScreenPaint,
            timedOut: now - start > maxMs,
            cards: listed(),
          });
        } else setTimeout(check, 50);
      };
      setTimeout(check, 50);
    });

  // How many notes the list holds (drawn or not), as its cards say.
  const listed = () => Number(document.querySelector('#notes-list .note-card')?.getAttribute('aria-setsize') || 0);

  // The ids of the note cards in view in the list, from the top.
  B.cardsInView = () => {
    const list = document.getElementById('notes-list');
    const box = list.getBoundingClientRect();
    const seen = [];
    for (const c of list.querySelectorAll('.note-card')) {
      const r = c.getBoundingClientRect();
      if (r.bottom > box.top && r.top < box.bottom && r.height > 0) seen.push([r.top, c.dataset.id]);
    }
    return seen.sort((a, b) => a[0] - b[0]).map((e) => e[1]);
  };

  // The card of the note titled `title`.
  B.card = (title) =>
    [...document.querySelectorAll('#notes-list .note-card')].find(
      (c) => c.querySelector('.note-card-title')?.textContent === title,
    ) || null;

  // Resolves once the save indicator has read "Saved" after this call and
  // the main thread has then been quiet for quietMs; answers the longest
  // block seen from this call on, and when the first click after it came.
  B.watchSave = (quietMs = 500, maxMs = 120000) => {
    const holder = document.getElementById('note-save-status');
    const g = B.blocks();
    let saved = false;
    let clickAt = null;
    window.addEventListener(
      'click',
      () => {
        clickAt = performance.now();
      },
      { capture: true, once: true },
    );
    const mo = new MutationObserver(() => {
      if (holder.textContent.trim() === 'Saved') saved = true;
    });
    mo.observe(holder, { childList: true, subtree: true, characterData: true });
    const start = performance.now();
    B.save = new Promise((resolve, reject) => {
      const check = () => {
        const now = performance.now();
        if (saved && now - g.lastBusy >= quietMs) {
          mo.disconnect();
          resolve({ ...g.stop(), clickAt });
        } else if (now - start > maxMs) {
          mo.disconnect();
          g.stop();
          reject(new Error('the note was never saved'));
        } else setTimeout(check, 50);
      };
      setTimeout(check, 50);
    });
  };
}

export async function installProbe(app) {
  await app.exec(pageProbe);
}

/** Waits until the page has been quiet (no block over 20 ms) for `quiet` ms. */
export async function settle(app, { quiet = 500, max = 60000 } = {}) {
  const r = await app.execAsync((q, m) => window.__bench.settle(q, m), [quiet, max], max + 30000);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

/**
 * Awaits window.__bench[name] in the page: a promise it keeps, or the
 * promise a helper of that name answers.
 */
export async function pagePromise(app, name, timeoutMs = 300000) {
  const r = await app.execAsync(
    (n) => {
      const v = window.__bench[n];
      return typeof v === 'function' ? v() : v;
    },
    [name],
    timeoutMs,
  );
  if (!r.ok) throw new Error(`${name}: ${r.error}`);
  return r.value;
}

/** Presses one key on the focused element; answers its key-to-frame time. */
export async function timedKey(app, key) {
  const count = await app.exec(() => {
    window.__bench.recording = true;
    return window.__bench.keyCount();
  });
  await app.pressKeys(key);
  const r = await app.execAsync((c) => window.__bench.waitKey(c), [count], 180000);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

/**
 * Clicks the note card titled `title` and answers the time from the click to
 * the frame drawn with the note in the editor (its first element reading
 * `first`, one of its last holding `last`).
 */
export async function timedOpen(app, title, first, last = null, timeoutMs = 300000) {
  const card = await app.exec((t) => window.__bench.card(t), [title]);
  if (!card) throw new Error(`no card titled ${title}`);
  await app.exec((f, l) => window.__bench.watchOpen(f, l), [first, last]);
  await app.click(card);
  return app
    .execAsync(() => window.__bench.open.done, [], timeoutMs)
    .then((r) => {
      if (!r.ok) throw new Error(`opening ${title}: ${r.error}`);
      return r.value;
    });
}

export const median = (xs) => {
  const s = xs.filter(Number.isFinite).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

export const round1 = (xs) => xs.map((x) => Math.round(x * 10) / 10);
