// A profile of 10,000 notes in the real program in its real window:
// switching notes, typing with autosaves, searching and clearing the search,
// each beside its floor measured in the same window, in turns.
//
//   node bench/big_profile.mjs [--notes 10000] [--rounds 3] [--typing 1] [--root DIR] [--json out.json]
//
// Switching: from the click on a card to the first frame drawn with that
// note in the editor; floor: the same switch with the list filtered (by the
// search field) to that one card.
// Typing: the largest gap between frames, and the time in gaps over 50 ms,
// while typing 50 keys in bursts of ten with an autosave after each; floor:
// the same typing with the list filtered to the open note's card.
// Search: the first character's key to next frame, and its key to the frame
// with the last of its matching cards drawn; clearing it: the key to the
// frame with the cards that were in view before the search back in view,
// and to the last card drawn. Floor of both: a key in a bare text field of
// ours (one frame), in the same state of the list.
//
// --root names a data root that already holds the profile (bench/run.sh
// shares one with open_profile.mjs); without it one is made and removed.
import { writeFileSync } from 'node:fs';
import { startApp, Keys } from '../e2e/harness.mjs';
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

const opt = options({ notes: 10000, rounds: 3, typing: 1, root: '', json: '' });
const fixture = profileRoot({ notes: opt.notes, root: opt.root || null });
const result = { notes: opt.notes, fixture: fixture.made };
const log = (...a) => console.log(...a);
const ms = (xs) => xs.map((x) => x.toFixed(0)).join(', ');

let app;
try {
  app = await startApp({ root: fixture.root, waitFor: null, timeout: 60000, gpuPainting: true });
  await unlock(app, opt.notes);
  const titles = await app.exec(() =>
    [...document.querySelectorAll('#notes-list .note-card-title')].slice(0, 2).map((t) => t.textContent),
  );

  // Sets the search field's text as a person would (select all, delete,
  // type) and waits until the list has been drawn and the page is quiet.
  const search = async (text) => {
    await app.click('#search-input');
    await app.exec(() => window.__bench.watchList());
    await app.pressKeys(Keys.Control, 'a');
    await app.pressKeys(Keys.Backspace);
    if (text) await app.type('#search-input', text);
    await pagePromise(app, 'listQuiet');
    await settle(app);
  };
  const open = async (title) => {
    const t = await timedOpen(app, title, title);
    await settle(app);
    return t;
  };
  // Fifty keys in bursts of ten, each burst left for its autosave; answers
  // the frame gaps from the first key until the saved list has been drawn.
  const typeFifty = async () => {
    await app.click('#rich-editor > p');
    await app.pressKeys(Keys.End);
    await settle(app);
    await app.exec(() => {
      window.__benchFrames = window.__bench.frames();
    });
    const text = 'the quick brown fox jumps over the lazy dog, twice ';
    for (let i = 0; i < 50; i++) {
      await app.pressKeys(text[i]);
      await sleep(i % 10 === 9 ? 1600 : 120);
    }
    await app.waitFor(() => document.getElementById('note-save-status').textContent.trim() === 'Saved', [], {
      timeout: 120000,
      interval: 100,
    });
    await app.exec(() => window.__bench.watchList());
    await pagePromise(app, 'listQuiet');
    const f = await app.exec(() => window.__benchFrames.stop());
    await settle(app);
    return f;
  };
  // A text field of ours, with no handler, over the corner of the window.
  await app.exec(() => {
    const field = document.createElement('input');
    field.id = 'bench-bare-field';
    field.style.cssText = 'position: fixed; left: 0; top: 0; width: 120px; z-index: 2147483647;';
    document.body.append(field);
  });
  const oneFrame = async () => {
    await app.click('#bench-bare-field');
    await settle(app);
    const k = await timedKey(app, 'b');
    await app.exec(() => {
      document.getElementById('bench-bare-field').value = '';
    });
    await settle(app);
    return k.ms;
  };

  const r = {
    switch: { ours: [], floor: [] },
    typing: { ours: [], floor: [] },
    frameFull: [],
    frameFiltered: [],
    firstChar: [],
    allMatches: [],
    matches: [],
    clearFirst: [],
    clearAll: [],
  };
  await open(titles[0]);
  let current = titles[0];
  const other = () => (current === titles[0] ? titles[1] : titles[0]);
  for (let round = 0; round < opt.rounds; round++) {
    // Switching: the full list, then the list filtered to the card clicked.
    for (const side of round % 2 ? ['floor', 'ours'] : ['ours', 'floor']) {
      for (let k = 0; k < 2; k++) {
        const target = other();
        if (side === 'floor') await search(target);
        r.switch[side].push(await open(target));
        current = target;
      }
      if (side === 'floor') await search('');
    }
    // Typing fifty keys with autosaves, in the open note.
    if (round < opt.typing) {
      for (const side of round % 2 ? ['floor', 'ours'] : ['ours', 'floor']) {
        if (side === 'floor') await search(current);
        r.typing[side].push(await typeFifty());
        if (side === 'floor') await search('');
      }
    }
    // Searching for "b" and clearing it again.
    const firstScreen = await app.exec(() => window.__bench.cardsInView());
    r.frameFull.push(await oneFrame());
    await app.click('#search-input');
    await settle(app);
    await app.exec(() => window.__bench.watchList());
    const key = await timedKey(app, 'b');
    const drawn = await pagePromise(app, 'listQuiet');
    r.firstChar.push(key.ms);
    r.allMatches.push(drawn.lastPaint - key.t0);
    r.matches.push(drawn.cards);
    await settle(app);
    r.frameFiltered.push(await oneFrame());
    await app.click('#search-input');
    await app.pressKeys(Keys.End);
    await settle(app);
    await app.exec((ids) => window.__bench.watchList(ids), [firstScreen]);
    const clear = await timedKey(app, Keys.Backspace);
    const back = await pagePromise(app, 'listQuiet');
    if (back.firstScreenPaint === null) throw new Error('the cards in view before the search never came back');
    r.clearFirst.push(back.firstScreenPaint - clear.t0);
    r.clearAll.push(back.lastPaint - clear.t0);
    await settle(app);
    log(
      `round ${round + 1}: switch ${ms(r.switch.ours.slice(-2))} ms, filtered ${ms(r.switch.floor.slice(-2))} ms; ` +
        `"b" ${r.firstChar.at(-1).toFixed(0)} ms, ${r.matches.at(-1)} cards after ${r.allMatches.at(-1).toFixed(0)} ms; ` +
        `cleared ${r.clearFirst.at(-1).toFixed(0)} ms, every card ${r.clearAll.at(-1).toFixed(0)} ms; ` +
        `one frame ${r.frameFull.at(-1).toFixed(0)} / ${r.frameFiltered.at(-1).toFixed(0)} ms`,
    );
  }
  for (const side of ['ours', 'floor']) {
    for (const t of r.typing[side])
      log(
        `typing 50 keys (${side}): largest frame gap ${t.max.toFixed(0)} ms, ${t.over50.toFixed(0)} ms in gaps over 50 ms`,
      );
  }
  Object.assign(result, {
    switch: { ours: round1(r.switch.ours), floor: round1(r.switch.floor) },
    typingGap: { ours: round1(r.typing.ours.map((t) => t.max)), floor: round1(r.typing.floor.map((t) => t.max)) },
    typingFrozen: {
      ours: round1(r.typing.ours.map((t) => t.over50)),
      floor: round1(r.typing.floor.map((t) => t.over50)),
    },
    searchFirst: { ours: round1(r.firstChar), floor: round1(r.frameFull) },
    searchAll: { ours: round1(r.allMatches), matches: r.matches },
    clearFirst: { ours: round1(r.clearFirst), floor: round1(r.frameFiltered) },
    clearAll: { ours: round1(r.clearAll) },
  });
  log(
    `medians: switch ${median(r.switch.ours).toFixed(0)} / ${median(r.switch.floor).toFixed(0)} ms; ` +
      `first character ${median(r.firstChar).toFixed(0)} / ${median(r.frameFull).toFixed(0)} ms; ` +
      `cleared ${median(r.clearFirst).toFixed(0)} ms`,
  );
} finally {
  await app?.stop({ keepData: true });
  fixture.remove();
}
if (opt.json) writeFileSync(opt.json, JSON.stringify(result, null, 2));
