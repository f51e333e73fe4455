// Big notes in the real program in its real window: opening notes of 10 KB,
// 100 KB and 1 MB of ordinary Markdown, typing in the 1 MB note and its
// autosave, each beside its floor measured in the same window, in turns.
//
//   node bench/big_note.mjs [--reps 5] [--budget 60] [--rounds 3] [--saves 5] [--sizes 10,100,1024] [--json out.json]
//
// --sizes gives the notes' sizes in KB; typing and the autosave use the
// largest.
// Opening: from the click on the note's card to the first frame drawn with
// the whole note in the editor; floor: marked.parse of the same text in the
// page. Each size repeats up to --reps times, and stops repeating once it
// has taken --budget seconds (one turn of each at least).
// Typing: key to next frame, letters and spaces apart; floor: a bare
// contenteditable holding the same HTML, in the editor's place, with no
// handler of its own.
// Autosave: the longest main-thread block from the key that starts the
// autosave until the page is quiet after "Saved"; floor: the same, with the
// Save button pressed at once after the key (its Markdown conversion and
// excerpt, without what the autosave adds).
import { writeFileSync } from 'node:fs';
import { startApp, Keys } from '../e2e/harness.mjs';
import { markdownNote, endMarker } from './markdown_corpus.mjs';
import {
  options,
  profileRoot,
  unlock,
  settle,
  timedKey,
  timedOpen,
  pagePromise,
  median,
  round1,
  sleep,
} from './page_bench.mjs';

const opt = options({ reps: 5, budget: 60, rounds: 3, saves: 5, sizes: '10,100,1024', json: '' });
const SIZES = opt.sizes
  .split(',')
  .map(Number)
  .sort((a, b) => a - b)
  .map((kb) => [kb % 1024 ? `${kb} KB` : `${kb / 1024} MB`, kb * 1024]);
const SMALL = 'Bench note small';
const notes = [
  { title: SMALL, text: markdownNote(1500, SMALL, 1) },
  ...SIZES.map(([label, bytes]) => ({
    title: `Bench note ${label}`,
    text: markdownNote(bytes, `Bench note ${label}`),
  })),
];

const fixture = profileRoot({ notes: 0, extra: notes });
const result = { fixture: fixture.made, open: {}, typing: {}, autosave: {} };
const log = (...a) => console.log(...a);
let app;
try {
  app = await startApp({ root: fixture.root, waitFor: null, timeout: 60000, gpuPainting: true });
  await unlock(app, notes.length);
  await app.exec(
    (texts) => {
      window.__benchTexts = texts;
    },
    [Object.fromEntries(notes.map((n) => [n.title, n.text]))],
  );

  // --- opening, beside marked.parse of the same text ---
  const open = async (title) => {
    const ms = await timedOpen(app, title, title, endMarker(title));
    await settle(app);
    return ms;
  };
  const parse = async (title) => {
    const r = await app.execAsync(
      (t) => {
        const text = window.__benchTexts[t];
        const t0 = performance.now();
        globalThis.marked.parse(text);
        return performance.now() - t0;
      },
      [title],
      600000,
    );
    if (!r.ok) throw new Error(`marked.parse: ${r.error}`);
    await settle(app);
    return r.value;
  };
  for (const [label] of SIZES) {
    const title = `Bench note ${label}`;
    const row = { ours: [], floor: [] };
    const start = Date.now();
    for (let rep = 0; rep < opt.reps && (rep === 0 || Date.now() - start < opt.budget * 1000); rep++) {
      // The open note is the small one before each opening.
      await open(SMALL);
      if (rep % 2) row.ours.push(await open(title));
      row.floor.push(await parse(title));
      if (!(rep % 2)) row.ours.push(await open(title));
    }
    result.open[label] = {
      bytes: notes.find((n) => n.title === title).text.length,
      ours: round1(row.ours),
      floor: round1(row.floor),
    };
    log(
      `open ${label}: ${row.ours.map((x) => x.toFixed(0)).join(', ')} ms; marked.parse ${row.floor.map((x) => x.toFixed(0)).join(', ')} ms`,
    );
  }

  // --- typing in the largest note (open since its last opening) ---
  const WORDS = 'lorem ipsum dolor ';
  // A bare contenteditable in the editor's place, holding the same HTML.
  await app.exec(() => {
    const editor = document.getElementById('rich-editor');
    const bare = document.createElement('div');
    bare.id = 'bench-bare-editor';
    bare.className = editor.className;
    bare.style.cssText = editor.style.cssText;
    bare.setAttribute('contenteditable', 'true');
    bare.setAttribute('spellcheck', editor.getAttribute('spellcheck') || 'false');
    bare.innerHTML = editor.innerHTML;
    bare.style.display = 'none';
    editor.after(bare);
  });
  // Shows the editor or the bare one (the other out of the layout), and puts
  // the caret at the end of the first line of its first paragraph.
  const use = async (which) => {
    await app.exec(
      (w) => {
        const editor = document.getElementById('rich-editor');
        const bare = document.getElementById('bench-bare-editor');
        if (window.__benchEditorDisplay === undefined) window.__benchEditorDisplay = editor.style.display;
        editor.style.display = w === 'ours' ? window.__benchEditorDisplay : 'none';
        bare.style.display = w === 'ours' ? 'none' : '';
      },
      [which],
    );
    await settle(app);
    await app.click(which === 'ours' ? '#rich-editor > p' : '#bench-bare-editor > p');
    await app.pressKeys(Keys.End);
    await settle(app);
  };
  const typing = { letters: { ours: [], floor: [] }, spaces: { ours: [], floor: [] } };
  for (let round = 0; round < opt.rounds; round++) {
    for (const side of round % 2 ? ['floor', 'ours'] : ['ours', 'floor']) {
      await use(side);
      for (const ch of WORDS) {
        const k = await timedKey(app, ch);
        typing[ch === ' ' ? 'spaces' : 'letters'][side].push(k.ms);
        await sleep(20);
      }
      // The autosave of what was typed finishes before the other side types.
      if (side === 'ours')
        await app.waitFor(() => document.getElementById('note-save-status').textContent.trim() === 'Saved', [], {
          timeout: 120000,
          interval: 100,
        });
      await settle(app);
    }
  }
  for (const k of ['letters', 'spaces']) {
    result.typing[k] = { ours: round1(typing[k].ours), floor: round1(typing[k].floor) };
    log(`typing ${k}: median ${median(typing[k].ours).toFixed(1)} ms; bare ${median(typing[k].floor).toFixed(1)} ms`);
  }
  await app.exec(() => {
    document.getElementById('bench-bare-editor').remove();
    document.getElementById('rich-editor').style.display = window.__benchEditorDisplay;
  });
  await settle(app);

  // --- the largest note's autosave, beside a save through the Save button ---
  const saves = { ours: [], floor: [] };
  const AUTOSAVE_DELAY = 1000;
  for (let rep = 0; rep < opt.saves; rep++) {
    for (const side of rep % 2 ? ['floor', 'ours'] : ['ours', 'floor']) {
      // Both sides type one key first: the save after an edit is the one
      // to compare (it costs more than saving an unchanged editor).
      for (let attempt = 0; ; attempt++) {
        await app.click('#rich-editor > p');
        await app.pressKeys(Keys.End);
        await settle(app);
        const key = await timedKey(app, 'x');
        await app.exec(() => window.__bench.watchSave());
        if (side === 'floor') await app.click('#btn-save-note');
        const r = await pagePromise(app, 'save', 180000);
        await settle(app);
        // The Save button must come before the autosave it cancels would
        // have started; on a machine too busy for that, try again.
        if (side === 'floor' && r.clickAt - key.t0 >= AUTOSAVE_DELAY * 0.9 && attempt < 3) continue;
        saves[side].push(r.max);
        break;
      }
    }
  }
  result.autosave = { ours: round1(saves.ours), floor: round1(saves.floor) };
  log(
    `autosave: longest block ${saves.ours.map((x) => x.toFixed(0)).join(', ')} ms; Save button ${saves.floor.map((x) => x.toFixed(0)).join(', ')} ms`,
  );
} finally {
  await app?.stop({ keepData: true });
  fixture.remove();
}
if (opt.json) writeFileSync(opt.json, JSON.stringify(result, null, 2));
