// The page's shared parts in the real window: the three dialogs answer
// through their buttons and keys, the save indicator, and the first paint
// that follows the stored theme.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, Keys } from './harness.mjs';
import {
  createProfile,
  newNote,
  dialog,
  shown,
  waitShown,
  waitHidden,
  clickTool,
  chooseNoteAction,
  noReaction,
  clickSettled,
} from './helpers.mjs';

// The indicator's looks, as the tests read them.
const SAVED = { cls: 'status-indicator saved', text: 'Saved', spinner: false, dot: 'status-dot green' };
const SAVING = { cls: 'status-indicator saving', text: 'Saving...', spinner: true, dot: null };
const ENCRYPTING = { cls: 'status-indicator saving', text: 'Encrypting image...', spinner: true, dot: null };
const FAILED = { cls: 'status-indicator failed', text: 'Failed', spinner: false, dot: 'status-dot red' };

describe('the page in one running program', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
  });
  after(async () => {
    await app?.stop();
  });

  const tables = () => app.exec(() => document.querySelectorAll('#rich-editor table.wysiwyg-table').length);

  test('the save indicator', async () => {
    const look = () =>
      app.exec(() => {
        const ind = document.querySelector('#note-save-status .status-indicator');
        return {
          cls: ind.className,
          text: ind.textContent.trim(),
          spinner: Boolean(ind.querySelector('.spinner')),
          dot: ind.querySelector('.status-dot')?.className || null,
        };
      });
    assert.deepEqual(await look(), SAVED, 'at start');
    // From now on every look the indicator takes is kept, in order, each
    // only once while it repeats.
    const recordLooks = () =>
      app.exec(() => {
        const holder = document.getElementById('note-save-status');
        window.__looks = [];
        window.__looksObserver?.disconnect();
        window.__looksObserver = new MutationObserver(() => {
          const ind = holder.querySelector('.status-indicator');
          if (!ind) return;
          const look = {
            cls: ind.className,
            text: ind.textContent.trim(),
            spinner: Boolean(ind.querySelector('.spinner')),
            dot: ind.querySelector('.status-dot')?.className || null,
          };
          if (JSON.stringify(look) !== JSON.stringify(window.__looks.at(-1))) window.__looks.push(look);
        });
        window.__looksObserver.observe(holder, { childList: true });
      });
    const looks = () => app.exec(() => window.__looks);
    // Done once the looks kept since recordLooks end in one reading `text`.
    const looksEndIn = (text) =>
      app.waitFor((t) => window.__looks.at(-1)?.text === t, [text], {
        message: `the indicator did not come to read ${text}`,
      });

    await createProfile(app, 'Pat', 'pw');
    await newNote(app, 'Looks', 'first');
    // Typing: "Saving..." with its spinner until the autosave has written.
    await recordLooks();
    await app.type('#rich-editor', ' more');
    await looksEndIn('Saved');
    assert.deepEqual(await looks(), [SAVING, SAVED]);

    // A picture: its own text while it is being stored.
    const picture = join(app.root, 'dot.png');
    writeFileSync(
      picture,
      Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
        'base64',
      ),
    );
    await recordLooks();
    await app.type('#file-uploader', picture);
    await looksEndIn('Saved');
    assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor img').length), 1);
    assert.deepEqual(await looks(), [ENCRYPTING, SAVING, SAVED]);

    // A save that fails: the profile's notes folder is a file now (root
    // ignores permission bits, so a locked folder would still be written).
    const notes = join(app.profilesDir, 'Pat', 'notes');
    rmSync(notes, { recursive: true });
    writeFileSync(notes, '');
    await recordLooks();
    await app.type('#rich-editor', ' lost');
    await looksEndIn('Failed');
    assert.deepEqual(await looks(), [SAVING, FAILED]);
    rmSync(notes);
    mkdirSync(notes);
    await recordLooks();
    await app.type('#rich-editor', ' kept');
    await looksEndIn('Saved');
    assert.deepEqual(await looks(), [SAVING, SAVED]);
    await app.exec(() => window.__looksObserver.disconnect());
  });

  test('confirm answers true for OK, false for Cancel and for the close mark', async () => {
    // The tag dialog's × asks before it deletes the tag from every note.
    await chooseNoteAction(app, 'action-edit-tags');
    await waitShown(app, 'tags-dialog');
    await app.type('#new-tag-input', 'x' + Keys.Enter);
    await app.waitForSelector('#dialog-tags-list .dialog-tag-delete');
    const chips = () =>
      app.exec(() =>
        [...document.querySelectorAll('#note-tags-container .note-tag')].map((t) => t.firstChild.textContent),
      );
    for (const [button, deletes] of [
      ['btn-global-dialog-cancel', false],
      ['btn-global-dialog-close', false],
      ['btn-global-dialog-ok', true],
    ]) {
      // The tag manager's card slides up 12 px as it opens; its × is 18 px high.
      await clickSettled(app, '#dialog-tags-list .dialog-tag-delete');
      const d = await dialog(app);
      assert.deepEqual(d, { title: 'Confirm', message: 'Delete tag #x from ALL notes?', input: false, cancel: true });
      await app.pressKeys(Keys.Enter);
      await app.pressKeys(Keys.Escape);
      await noReaction(100);
      assert.equal(await shown(app, 'global-dialog-modal'), true, 'keys do not answer a confirmation');
      await app.click('#' + button);
      await waitHidden(app, 'global-dialog-modal');
      // OK answered yes: the tag is gone; Cancel and × answered no: it stays.
      assert.deepEqual(await chips(), deletes ? [] : ['#x'], button);
    }
    await app.click('#btn-close-tags');
  });

  test('alert shows only OK and resolves for OK and the close mark; keys do nothing', async () => {
    // The message is plain text: a note whose title holds markup, trashed
    // and restored from the trash page.
    await newNote(app, '<b>Done</b> & dusted', 'body');
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    await app.click('#nav-trash');
    await waitShown(app, 'trash-page-view');
    await app.click(await app.waitForSelector('#trash-items-list .btn-restore-note'));
    const restored = await dialog(app);
    assert.deepEqual(restored, {
      title: 'Alert',
      message: 'Restored note "<b>Done</b> & dusted" successfully.',
      input: false,
      cancel: false,
    });
    assert.equal(await app.exec(() => document.querySelectorAll('#global-dialog-message b').length), 0, 'plain text');
    await app.click('#btn-global-dialog-ok');
    await waitHidden(app, 'global-dialog-modal');

    // "Delete Permanently All Items" on the empty trash says so in an alert.
    for (const button of ['btn-global-dialog-ok', 'btn-global-dialog-close']) {
      await app.click('#btn-empty-trash-page');
      const d = await dialog(app);
      assert.deepEqual(d, { title: 'Alert', message: 'Trash is already empty.', input: false, cancel: false });
      // Enter and Escape do not answer an alert, nor does a click on the backdrop.
      await app.pressKeys(Keys.Enter);
      await app.pressKeys(Keys.Escape);
      await app.exec(() => document.getElementById('global-dialog-modal').click());
      await noReaction(150);
      assert.equal(await shown(app, 'global-dialog-modal'), true);
      await app.click('#' + button);
      await waitHidden(app, 'global-dialog-modal');
    }
    await app.click('#nav-notes');
  });

  test('prompt: default and title shown, Enter answers the text as typed, Escape answers null', async () => {
    await newNote(app);
    // The table's prompt: its own title, the default, the focus in the field.
    await clickTool(app, 'tb-table');
    const d = await dialog(app);
    assert.deepEqual(d, {
      title: 'Insert Table',
      message: "Enter table size as 'columns x rows' (e.g. 3x3 or just '3' for 3 columns):",
      input: true,
      cancel: true,
    });
    assert.equal(await app.property('#global-dialog-input', 'value'), '3x3');
    assert.equal(await app.exec(() => document.activeElement.id), 'global-dialog-input');
    await app.pressKeys(Keys.Enter);
    await waitHidden(app, 'global-dialog-modal');
    assert.equal(await tables(), 1, 'Enter answered the size');
    // Escape and Cancel answer nothing: no table.
    for (const answer of ['escape', 'cancel']) {
      await clickTool(app, 'tb-table');
      await dialog(app);
      if (answer === 'escape') await app.pressKeys(Keys.Escape);
      else await app.click('#btn-global-dialog-cancel');
      await waitHidden(app, 'global-dialog-modal');
      assert.equal(await tables(), 1, answer);
    }

    // The formula's prompt has the default title; Enter answers what the
    // field holds, untrimmed, and the formula keeps it as its source.
    await clickTool(app, 'tb-math');
    assert.equal((await dialog(app)).title, 'Prompt');
    assert.equal(await app.property('#global-dialog-input', 'value'), 'E = mc^2');
    await app.type('#global-dialog-input', '  ');
    await app.pressKeys(Keys.Enter);
    await waitHidden(app, 'global-dialog-modal');
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll('#rich-editor .math-inline')].map((f) => f.dataset.latex)),
      ['E = mc^2  '],
    );
    // An emptied field answered with OK inserts no formula.
    await clickTool(app, 'tb-math');
    await dialog(app);
    await app.clear('#global-dialog-input');
    await app.click('#btn-global-dialog-ok');
    await waitHidden(app, 'global-dialog-modal');
    assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor .math-inline').length), 1);
  });

  test('after two prompts a third settles only its own promise, once', async () => {
    await newNote(app);
    // Enter, Cancel, Enter: exactly the two answered sizes become tables.
    for (const answer of ['enter', 'cancel', 'enter']) {
      await clickTool(app, 'tb-table');
      await dialog(app);
      if (answer === 'enter') await app.pressKeys(Keys.Enter);
      else await app.click('#btn-global-dialog-cancel');
      await waitHidden(app, 'global-dialog-modal');
    }
    assert.equal(await tables(), 2);
  });

  test('the first paint follows the stored theme', async () => {
    const paint = () =>
      app.exec(() => ({
        cls: document.documentElement.className,
        bg: getComputedStyle(document.documentElement).backgroundColor,
      }));
    for (const [stored, cls, bg] of [
      ['dark', 'theme-dark', 'rgb(0, 0, 0)'],
      ['light', 'theme-light', 'rgb(255, 255, 255)'],
      ['blue', '', null],
    ]) {
      await app.exec((v) => localStorage.setItem('tisko-notes-theme', v), [stored]);
      await app.reload();
      await waitShown(app, 'auth-screen');
      const p = await paint();
      assert.equal(p.cls, cls, stored);
      if (bg) assert.equal(p.bg, bg, stored);
    }
    await app.exec(() => localStorage.removeItem('tisko-notes-theme'));
    await app.reload();
    assert.equal((await paint()).cls, '', 'nothing stored: no class, the desktop decides');
  });
});
