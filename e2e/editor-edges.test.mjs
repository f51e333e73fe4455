// Edits at the edges of the editor's tools, in the real window: a style
// given to a selection that begins or ends with a space, and undo and redo
// around what is typed after an undo.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Keys, sleep } from './harness.mjs';
import {
  openWorkspace,
  newNote,
  openNote,
  openStoredNote,
  saveAndLoad,
  storedText,
  clickTool,
  waitSaveStatus,
  pastAutosave,
  AUTOSAVE_MS,
} from './helpers.mjs';

const editorText = (app) => app.exec(() => document.getElementById('rich-editor').textContent.replace(/\u00a0/g, ' '));

// Selects `length` characters from `start` of the editor's one line, with the
// keyboard, as a person does.
async function selectWithKeys(app, start, length) {
  await app.pressKeys(Keys.Home);
  for (let i = 0; i < start; i++) await app.pressKeys(Keys.ArrowRight);
  for (let i = 0; i < length; i++) await app.pressKeys(Keys.Shift, Keys.ArrowRight);
}

describe('editor edges', () => {
  let app;
  let parking;
  before(async () => {
    app = await openWorkspace();
    parking = await newNote(app, 'Parking', 'parked');
  });
  after(async () => {
    await app?.stop();
  });

  // [tool, what to select of "Plain bold tail" (start, length), stored text, element it shows as]
  const styles = [
    ['tb-bold', 5, 5, 'Plain **bold** tail', 'b, strong'],
    ['tb-bold', 6, 5, 'Plain **bold** tail', 'b, strong'],
    ['tb-bold', 5, 6, 'Plain **bold** tail', 'b, strong'],
    ['tb-italic', 5, 5, 'Plain *bold* tail', 'i, em'],
    ['tb-italic', 6, 5, 'Plain *bold* tail', 'i, em'],
    ['tb-strike', 5, 6, 'Plain ~~bold~~ tail', 's, strike, del'],
    ['tb-bold', 5, 1, 'Plain bold tail', null],
  ];
  for (const [tool, start, length, stored, shownAs] of styles) {
    const picked = JSON.stringify('Plain bold tail'.slice(start, start + length));
    test(`${tool} on ${picked} keeps its spaces outside the markers`, async () => {
      await newNote(app, null, 'Plain bold tail');
      await selectWithKeys(app, start, length);
      await clickTool(app, tool);
      const first = (await saveAndLoad(app)).replace(/\u00a0/g, ' ');
      assert.equal(first.replace(/ {2,}/g, ' '), stored);
      const id = await app.exec(() => document.querySelector('#notes-list .note-card.active').dataset.id);
      await openNote(app, parking);
      await openNote(app, id);
      const r = await app.exec(
        (css) => ({
          text: document.getElementById('rich-editor').textContent.replace(/\s+/g, ' ').trim(),
          styled: css ? document.querySelector('#rich-editor').querySelector(css)?.textContent : null,
        }),
        [shownAs],
      );
      assert.deepEqual(r, { text: 'Plain bold tail', styled: shownAs ? 'bold' : null }, 'opened again, no asterisks');
      assert.equal(await saveAndLoad(app), await storedText(app, id));
    });
  }

  test('typing after an undo empties the redo stack: redo never overwrites new text', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'alpha beta gamma');
    await app.pressKeys(Keys.Control, 'z');
    const typed = (await editorText(app)) + ' TYPED';
    assert.notEqual(typed, 'alpha beta gamma TYPED', 'undo went back');
    await app.type('#rich-editor', ' TYPED');
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(await editorText(app), typed);
    await app.pressKeys(Keys.Control, Keys.Shift, 'z');
    assert.equal(await editorText(app), typed);
    await waitSaveStatus(app, 'Saved');
    assert.equal((await storedText(app)).replace(/\u00a0/g, ' '), typed);
    // Undo and redo still work on what was typed.
    await app.pressKeys(Keys.Control, 'z');
    assert.notEqual(await editorText(app), typed);
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(await editorText(app), typed);
  });

  // Where the typing starts: a new note, a new note whose title was typed
  // first (its autosave comes once the caret is in the text), or a stored
  // note opened from its card (the caret is not in the text when it opens)
  // and clicked at its end. Each answers the text typing starts from.
  const starts = {
    new: async () => {
      await newNote(app);
      return '';
    },
    titled: async () => {
      await newNote(app);
      await app.type('#note-title-input', 'Counting');
      await app.click('#rich-editor');
      await pastAutosave();
      return '';
    },
    stored: async () => {
      await openStoredNote(app, 'Start');
      await app.click('#rich-editor');
      await app.pressKeys(Keys.End);
      await app.type('#rich-editor', ' ');
      return 'Start ';
    },
  };
  // Pauses (ms) after the typing, between the Ctrl+Z presses and before the
  // Ctrl+Y presses: a pause past the autosave lets it take its snapshot.
  const past = AUTOSAVE_MS + 500;
  const timings = [
    ['new', 0, 0, 0],
    ['new', 0, 0, past],
    ['new', 0, past, 0],
    ['new', past, 0, past],
    ['new', 0, 300, 700],
    ['titled', 0, 0, 0],
    ['titled', 0, past, 0],
    ['stored', 0, 0, 0],
    ['stored', 0, past, 0],
    ['stored', past, 0, past],
  ];
  for (const [start, afterTyping, betweenUndos, beforeRedo] of timings) {
    const pauses = `${afterTyping}/${betweenUndos}/${beforeRedo} ms`;
    test(`redo walks back what undo went through (${start} note, pauses ${pauses})`, async () => {
      const base = await starts[start]();
      await app.type('#rich-editor', 'one two three');
      await sleep(afterTyping);
      const seen = [await editorText(app)];
      for (let i = 0; i < 4; i++) {
        await app.pressKeys(Keys.Control, 'z');
        const now = await editorText(app);
        if (now !== seen[seen.length - 1]) seen.push(now);
        await sleep(betweenUndos);
      }
      assert.ok(seen.length >= 3, `undo went back: ${JSON.stringify(seen)}`);
      assert.equal(seen[seen.length - 1].trim(), base.trim(), 'four undos reach the bottom');
      await sleep(beforeRedo);
      const redone = [];
      for (let i = 1; i < seen.length; i++) {
        await app.pressKeys(Keys.Control, 'y');
        redone.push(await editorText(app));
      }
      assert.deepEqual(redone, seen.slice(0, -1).reverse());
      await pastAutosave();
      await waitSaveStatus(app, 'Saved');
      assert.equal((await storedText(app)).replace(/\u00a0/g, ' '), `${base}one two three`);
    });
  }
});
