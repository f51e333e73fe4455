// The notes workspace in the real program: autosave to encrypted files,
// the flush before a lock, search, tags, favourites, and documents that
// could not be read are never written over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, Keys } from './harness.mjs';
import {
  createProfile,
  unlock,
  lock,
  newNote,
  openNote,
  indexOnDisk,
  noteFile,
  fileBytes,
  profileDir,
  waitSaveStatus,
  saveStatus,
  textOf,
  waitShown,
  dialog,
  answerDialog,
  until,
  pastAutosave,
  noReaction,
} from './helpers.mjs';

const cardTexts = (app) =>
  app.exec(() =>
    [...document.querySelectorAll('#notes-list .note-card')].map((c) => ({
      id: c.dataset.id,
      title: c.querySelector('.note-card-title').textContent,
      excerpt: c.querySelector('.note-card-excerpt').textContent,
    })),
  );

test('a typed note saves itself, survives a restart and is encrypted on disk', async () => {
  let app = await startApp({ waitFor: '#auth-screen' });
  const root = app.root;
  let id;
  try {
    await createProfile(app, 'Ann', 'pw');
    id = await newNote(app, 'groceries for sunday', 'Buy oat milk and fresh basil');
    // The title is capitalised when saved; the excerpt is the body's text.
    assert.equal(await app.property('#note-title-input', 'value'), 'Groceries for sunday');
    const [rec] = (await indexOnDisk(app, 'Ann')).filter((n) => n.id === id);
    assert.equal(rec.title, 'Groceries for sunday');
    assert.equal(rec.excerpt, 'Buy oat milk and fresh basil');
    assert.equal(rec.is_trashed, false);
    assert.equal(
      (await app.invoke('load_note', { profile: 'Ann', noteId: id })).value.trim(),
      'Buy oat milk and fresh basil',
    );

    // In the default window every item of the note header's left side is
    // whole in view: the badge, short of room beside the save indicator,
    // goes under it rather than out of sight.
    const cut = await app.exec(() => {
      const box = document.querySelector('#active-note-view .editor-header-left').getBoundingClientRect();
      return [...document.querySelectorAll('#active-note-view .editor-header-left > *')]
        .filter((el) => {
          const r = el.getBoundingClientRect();
          if (!r.width) return false;
          return !(
            r.left >= box.left &&
            r.right <= box.right + 0.5 &&
            r.top >= box.top &&
            r.bottom <= box.bottom + 0.5
          );
        })
        .map((el) => el.className || el.id);
    });
    assert.deepEqual(cut, []);
    assert.equal(
      await app.exec(() => {
        const box = document.querySelector('#active-note-view .editor-header-left').getBoundingClientRect();
        const r = document.getElementById('note-save-status').getBoundingClientRect();
        return r.bottom <= box.bottom && r.right <= box.right;
      }),
      true,
      'the save indicator stays in view',
    );
  } finally {
    await app.stop({ keepData: true });
  }

  // Nothing readable on disk: neither the body nor the title.
  const dir = join(root, 'data', 'com.tisko.notes', 'profiles', 'Ann');
  for (const file of [join(dir, 'notes', id + '.enc'), join(dir, 'index.enc')]) {
    const bytes = fileBytes(file);
    assert.ok(bytes && bytes.length > 28, file);
    const text = bytes.toString('latin1');
    for (const secret of ['oat milk', 'basil', 'Groceries', 'sunday'])
      assert.equal(text.includes(secret), false, `${secret} in ${file}`);
  }

  app = await startApp({ root, waitFor: '#auth-screen' });
  try {
    await unlock(app, 'pw');
    const cards = await cardTexts(app);
    assert.deepEqual(
      cards.find((c) => c.id === id),
      { id, title: 'Groceries for sunday', excerpt: 'Buy oat milk and fresh basil' },
    );
    await openNote(app, id);
    assert.equal(await app.property('#note-title-input', 'value'), 'Groceries for sunday');
    assert.equal((await textOf(app, '#rich-editor')).trim(), 'Buy oat milk and fresh basil');
    assert.equal(await saveStatus(app), 'Saved');
  } finally {
    await app.stop();
  }
});

test('locking right after typing keeps the text; opening notes does not rewrite them', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Ben', 'pw');
    const a = await newNote(app, 'First', 'alpha');
    const b = await newNote(app, 'Second', 'beta');
    // Typing, then the lock button before the autosave's second has passed.
    await openNote(app, a);
    await app.click('#rich-editor');
    await app.pressKeys(Keys.End);
    await app.type('#rich-editor', ' typed just before the lock');
    assert.equal(await saveStatus(app), 'Saving...');
    await lock(app);
    assert.equal((await app.invoke('is_locked')).value, true);
    await unlock(app, 'pw');
    const text = (await app.invoke('load_note', { profile: 'Ben', noteId: a })).value;
    assert.match(text, /alpha typed just before the lock/);

    // Opening and switching without an edit writes nothing and keeps the times.
    const before = await indexOnDisk(app, 'Ben');
    const mtimes = [a, b].map((id) => statSync(noteFile(app, 'Ben', id)).mtimeMs);
    const indexMtime = statSync(join(profileDir(app, 'Ben'), 'index.enc')).mtimeMs;
    await openNote(app, a);
    await openNote(app, b);
    await openNote(app, a);
    await pastAutosave();
    assert.deepEqual(await indexOnDisk(app, 'Ben'), before);
    assert.deepEqual(
      [a, b].map((id) => statSync(noteFile(app, 'Ben', id)).mtimeMs),
      mtimes,
    );
    assert.equal(statSync(join(profileDir(app, 'Ben'), 'index.enc')).mtimeMs, indexMtime);
    // Neither does looking at the settings with a note open.
    await app.click('#btn-settings-toggle');
    await pastAutosave();
    assert.deepEqual(
      [a, b].map((id) => statSync(noteFile(app, 'Ben', id)).mtimeMs),
      mtimes,
    );
    assert.equal(statSync(join(profileDir(app, 'Ben'), 'index.enc')).mtimeMs, indexMtime);
    await openNote(app, a);

    // The save button saves at once; Ctrl+S too.
    await app.click('#rich-editor');
    await app.pressKeys(Keys.End);
    await app.type('#rich-editor', '!');
    await app.pressKeys(Keys.Control, 's');
    await waitSaveStatus(app, 'Saved');
    assert.match((await app.invoke('load_note', { profile: 'Ben', noteId: a })).value, /lock!/);
  } finally {
    await app.stop();
  }
});

test('search, tags and favourites', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Cy', 'pw');
    const hello = await newNote(app, 'hello there', 'short body');
    const other = await newNote(app, 'Shopping', 'eggs, and a word hidden far beyond');
    // Search: title or excerpt, any case; tags are not searched.
    await app.type('#search-input', 'HELLO');
    await app.waitFor(() => document.querySelectorAll('#notes-list .note-card').length === 1);
    assert.deepEqual(
      (await cardTexts(app)).map((c) => c.id),
      [hello],
    );
    await app.clear('#search-input');
    await app.type('#search-input', 'zzz');
    await app.waitFor(() => document.querySelector('#notes-list .no-notes-placeholder') !== null);
    assert.equal(await textOf(app, '#notes-list .no-notes-placeholder'), 'No notes found');
    await app.clear('#search-input');
    await app.type('#search-input', 'e');
    await app.waitFor(() => document.querySelectorAll('#notes-list .note-card').length === 2);

    // Tags through the tag manager: normalised names, chips, stored.
    await openNote(app, other);
    await app.click('#btn-more-actions');
    await app.click('#action-edit-tags');
    await waitShown(app, 'tags-dialog');
    assert.equal(await textOf(app, '#dialog-tags-list .no-tags-modal'), 'No tags created yet.');
    await app.type('#new-tag-input', 'My Tag!' + Keys.Enter);
    await app.type('#new-tag-input', '!!');
    await app.click('#btn-add-tag');
    assert.equal(await app.property('#new-tag-input', 'value'), '!!', 'nothing left: the field keeps its text');
    await app.click('#btn-close-tags');
    assert.deepEqual(
      await app.exec(() =>
        [...document.querySelectorAll('#note-tags-container .note-tag')].map((t) => t.firstChild.textContent),
      ),
      ['#mytag'],
    );
    const storedRecord = () => indexOnDisk(app, 'Cy').then((notes) => notes.find((n) => n.id === other));
    let rec = await until(
      async () => {
        const r = await storedRecord();
        return r.tags.length > 0 && r;
      },
      { message: 'the tag was not written' },
    );
    assert.deepEqual(rec.tags, ['mytag']);
    assert.equal(await textOf(app, `#notes-list .note-card[data-id="${other}"] .note-card-tag`), 'mytag');
    // Tags are not searched.
    await app.clear('#search-input');
    await app.type('#search-input', 'mytag');
    await app.waitFor(() => document.querySelector('#notes-list .no-notes-placeholder') !== null);
    await app.clear('#search-input');
    await app.type('#search-input', ' ');
    await app.clear('#search-input');

    // Favourite: the button, the star on the card, the stored flag.
    await app.click('#btn-favorite');
    assert.equal(await app.exec(() => document.getElementById('btn-favorite').title), 'Remove from Favorites');
    rec = await until(
      async () => {
        const r = await storedRecord();
        return r.is_favorite && r;
      },
      { message: 'the favourite was not written' },
    );
    assert.equal(rec.is_favorite, true);
    assert.equal(
      await app.exec(
        (i) => Boolean(document.querySelector(`.note-card[data-id="${i}"] .note-card-favorite-icon`)),
        [other],
      ),
      true,
    );

    // Removing the tag with its chip's mark.
    await app.click('#note-tags-container .note-tag-remove');
    rec = await until(
      async () => {
        const r = await storedRecord();
        return r.tags.length === 0 && r;
      },
      { message: "the tag's removal was not written" },
    );
    assert.deepEqual(rec.tags, []);
  } finally {
    await app.stop();
  }
});

test('stored titles reach the page as text', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Dee', 'pw');
    const evil = '<img src=x onerror="window.__pwned=1">';
    const now = Date.now();
    const rec = {
      id: 'note_1_x',
      title: evil,
      excerpt: evil,
      updated_at: now,
      created_at: now,
      tags: [evil],
      is_favorite: false,
      is_trashed: false,
      format: 'markdown',
    };
    await app.invoke('save_note', { profile: 'Dee', noteId: rec.id, noteJson: 'x' });
    await app.invoke('save_index', { profile: 'Dee', indexJson: JSON.stringify([rec]) });
    await lock(app);
    await unlock(app, 'pw');
    const card = await cardTexts(app);
    assert.deepEqual(card, [{ id: rec.id, title: evil, excerpt: evil }]);
    assert.equal(
      await app.exec(
        () => document.querySelectorAll('#notes-list img, #recent-list img, #sidebar-notes-submenu img').length,
      ),
      0,
    );
    assert.equal(await textOf(app, '#recent-list .recent-item-text'), evil);
    await noReaction(); // the picture's error handler would have run by now
    assert.equal(await app.exec(() => window.__pwned === undefined), true);
  } finally {
    await app.stop();
  }
});

test('a note or an index that failed to load is never saved over', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Eli', 'pw');
    const good = await newNote(app, 'Good', 'fine text');
    const bad = await newNote(app, 'Broken', 'will be unreadable');
    await lock(app);
    // The note's file no longer decrypts.
    const badPath = noteFile(app, 'Eli', bad);
    const garbage = Buffer.alloc(64, 7);
    writeFileSync(badPath, garbage);
    await unlock(app, 'pw');
    await openNote(app, bad);
    await waitSaveStatus(app, 'Failed to load');
    assert.equal(await app.exec(() => document.getElementById('rich-editor').getAttribute('contenteditable')), 'false');
    assert.equal(await app.property('#note-title-input', 'readOnly'), true);
    // Switching away, saving explicitly and locking leave the file as it was.
    await app.pressKeys(Keys.Control, 's');
    await openNote(app, good);
    await openNote(app, bad);
    await lock(app);
    assert.deepEqual(fileBytes(badPath), garbage);

    // An index that cannot be read: nothing replaces it, not even a new note.
    const indexPath = join(profileDir(app, 'Eli'), 'index.enc');
    writeFileSync(indexPath, garbage);
    await unlock(app, 'pw');
    assert.deepEqual(await cardTexts(app), []);
    await app.click('#btn-new-note');
    const d = await dialog(app);
    assert.match(d.message, /index could not be read/);
    await answerDialog(app, 'ok');
    await lock(app);
    assert.deepEqual(fileBytes(indexPath), garbage);
  } finally {
    await app.stop();
  }
});

test('a failed index save shows "Failed", never "Saved"', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Fay', 'pw');
    const id = await newNote(app, 'Note', 'first');
    // The index's place is taken by a directory, so writing it fails.
    const indexPath = join(profileDir(app, 'Fay'), 'index.enc');
    rmSync(indexPath, { force: true });
    mkdirSync(join(indexPath, 'blocker'), { recursive: true });
    await app.click('#rich-editor');
    await app.pressKeys(Keys.End);
    await app.type('#rich-editor', ' more');
    await waitSaveStatus(app, 'Failed');
    await noReaction(500); // a late "Saved" would have replaced it by now
    assert.equal(await saveStatus(app), 'Failed');
    // The note itself was written.
    assert.match((await app.invoke('load_note', { profile: 'Fay', noteId: id })).value, /first more/);
  } finally {
    await app.stop();
  }
});

test('"Saved" waits for an edit made while a save was under way', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Gus', 'pw');
    const id = await newNote(app, 'Note', 'first');
    await app.click('#rich-editor');
    await app.pressKeys(Keys.End);
    // The save button, and in the same task (so before the save's answer can
    // come back) more text, as typing inserts it.
    await app.exec(() => {
      document.getElementById('btn-save-note').click();
      document.execCommand('insertText', false, ' second');
    });
    // Until the second text is on disk, "Saved" would say what is not true.
    // The indicator is read before the disk each time, so a "Saved" seen
    // beside a file without the text was shown while the file lacked it.
    const seen = [];
    await until(
      async () => {
        const status = await saveStatus(app);
        const saved = /first second/.test((await app.invoke('load_note', { profile: 'Gus', noteId: id })).value);
        seen.push(`${status}${saved ? '' : ' (not on disk)'}`);
        return saved;
      },
      { timeout: 15000, interval: 20, message: 'the edit was not saved' },
    );
    assert.ok(!seen.includes('Saved (not on disk)'), `the indicator read "Saved" before the edit was saved: ${seen}`);
    assert.ok(seen.includes('Saving... (not on disk)'), `the indicator showed the save under way: ${seen}`);
    await waitSaveStatus(app, 'Saved');
  } finally {
    await app.stop();
  }
});
