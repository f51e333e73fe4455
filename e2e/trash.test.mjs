// Trash and retention in the real program: trash, restore, delete, empty
// (also when a file cannot be deleted), pruning on unlock, and a question
// left open over a lock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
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
  textOf,
  shown,
  waitShown,
  waitHidden,
  dialog,
  answerDialog,
  until,
  noReaction,
} from './helpers.mjs';

const DAY = 86400000;

async function openTrash(app) {
  await app.click('#nav-trash');
  await waitShown(app, 'trash-page-view');
}

const trashRows = (app) =>
  app.exec(() =>
    [...document.querySelectorAll('#trash-items-list .trash-item-row')].map(
      (r) => r.querySelector('.trash-item-title').textContent,
    ),
  );

// Puts notes straight into the stored index (with their files), then
// re-opens the profile so the page reads them, as it would after a restart.
async function storeNotes(app, profile, password, records) {
  const current = await indexOnDisk(app, profile);
  for (const r of records) {
    const ok = await app.invoke('save_note', { profile, noteId: r.id, noteJson: 'text of ' + r.title });
    assert.equal(ok.ok, true, ok.error);
  }
  await app.invoke('save_index', { profile, indexJson: JSON.stringify([...current, ...records]) });
  await lock(app);
  await unlock(app, password);
}

function trashedRecord(id, title, updatedAt) {
  return {
    id,
    title,
    excerpt: 'x',
    updated_at: updatedAt,
    created_at: updatedAt,
    tags: [],
    is_favorite: false,
    is_trashed: true,
    format: 'markdown',
    trashed_at: updatedAt,
  };
}

test('trash a note, restore it, delete and empty the trash', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Ann', 'pw');
    const a = await newNote(app, 'Alpha', 'one');
    const b = await newNote(app, 'Beta', 'two');

    // Trashing the open note in the "notes" navigation closes it.
    await openNote(app, a);
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    let rec = (await indexOnDisk(app, 'Ann')).find((n) => n.id === a);
    assert.equal(rec.is_trashed, true);
    assert.equal(typeof rec.trashed_at, 'number');
    const trashedUpdatedAt = rec.updated_at;

    await openTrash(app);
    assert.deepEqual(await trashRows(app), ['Alpha']);
    assert.match(await textOf(app, '#trash-page-stats'), /Trashed Notes:\s*1/);

    // Restoring from the trash page: the alert comes after the save, the
    // record loses trashed_at and keeps its time.
    await app.click('#trash-items-list .btn-restore-note');
    assert.equal((await dialog(app)).message, 'Restored note "Alpha" successfully.');
    await answerDialog(app, 'ok');
    rec = (await indexOnDisk(app, 'Ann')).find((n) => n.id === a);
    assert.equal(rec.is_trashed, false);
    assert.equal('trashed_at' in rec, false);
    assert.equal(rec.updated_at, trashedUpdatedAt);
    assert.equal(await textOf(app, '#trash-items-list'), 'Trash is empty');

    // An empty trash answers so.
    await app.click('#btn-empty-trash-page');
    assert.equal((await dialog(app)).message, 'Trash is already empty.');
    await answerDialog(app, 'ok');

    // A trashed note opened from the list shows the banner.
    await app.click('#nav-notes');
    for (const id of [a, b]) {
      await openNote(app, id);
      await app.click('#btn-trash-note');
      await waitShown(app, 'no-note-view');
    }
    await openTrash(app);
    await openNote(app, b);
    assert.equal(await shown(app, 'trash-banner'), true);
    assert.equal(await shown(app, 'trash-page-view'), false);

    // Restoring the open note in the "trash" navigation closes it.
    await app.click('#btn-trash-restore');
    await waitShown(app, 'trash-page-view');
    assert.deepEqual(await trashRows(app), ['Alpha']);
    await app.click('#nav-notes');
    await openNote(app, b);
    await app.click('#btn-trash-note');
    await openTrash(app);

    // Delete one from its row (after a "no" that keeps it).
    const rowOf = async (title) =>
      app.exec(
        (t) =>
          [...document.querySelectorAll('#trash-items-list .trash-item-row')].findIndex(
            (r) => r.querySelector('.trash-item-title').textContent === t,
          ) + 1,
        [title],
      );
    await app.click(`#trash-items-list .trash-item-row:nth-child(${await rowOf('Beta')}) .btn-delete-note-perm`);
    assert.equal(
      (await dialog(app)).message,
      'Are you sure you want to permanently delete note "Beta"? This cannot be undone!',
    );
    await answerDialog(app, 'cancel');
    assert.ok(existsSync(noteFile(app, 'Ann', b)));
    await app.click(`#trash-items-list .trash-item-row:nth-child(${await rowOf('Beta')}) .btn-delete-note-perm`);
    await dialog(app);
    await answerDialog(app, 'ok');
    assert.equal((await dialog(app)).message, 'Permanently deleted note "Beta".');
    await answerDialog(app, 'ok');
    assert.equal(existsSync(noteFile(app, 'Ann', b)), false);
    assert.equal(
      (await indexOnDisk(app, 'Ann')).some((n) => n.id === b),
      false,
    );

    // Empty the trash: two questions, then the files and records are gone.
    await app.click('#btn-empty-trash-page');
    assert.match((await dialog(app)).message, /This includes 1 notes and 0 task lists\./);
    await answerDialog(app, 'ok');
    assert.equal(
      (await dialog(app)).message,
      'Confirm again: All deleted files will be permanently wiped out. Continue?',
    );
    await answerDialog(app, 'ok');
    assert.equal((await dialog(app)).message, 'All items in Trash have been permanently deleted.');
    await answerDialog(app, 'ok');
    assert.equal(existsSync(noteFile(app, 'Ann', a)), false);
    assert.equal(
      (await indexOnDisk(app, 'Ann')).some((n) => n.is_trashed),
      false,
    );
    assert.equal(await textOf(app, '#trash-items-list'), 'Trash is empty');
  } finally {
    await app.stop();
  }
});

test('trashing a note right after typing in it keeps the text', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Fin', 'pw');
    const id = await newNote(app, 'Draft', 'first words');
    // The trash button within the autosave's second closes the note.
    await app.click('#rich-editor');
    await app.pressKeys(Keys.End);
    await app.type('#rich-editor', ' and the last ones');
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    // Trashing writes the note, then the index that marks it trashed.
    const rec = await until(async () => (await indexOnDisk(app, 'Fin')).find((n) => n.id === id && n.is_trashed), {
      message: "the trashed note's record was not written",
    });
    assert.match(
      (await app.invoke('load_note', { profile: 'Fin', noteId: id })).value,
      /first words and the last ones/,
    );
    assert.equal(rec.is_trashed, true);
    assert.equal(rec.excerpt, 'first words and the last ones');
  } finally {
    await app.stop();
  }
});

test('an empty-trash failure keeps exactly the records whose files remain', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Bo', 'pw');
    const now = Date.now();
    const recs = [
      trashedRecord('note_1_a', 'First', now),
      trashedRecord('note_2_b', 'Stuck', now),
      trashedRecord('note_3_c', 'Third', now),
    ];
    await storeNotes(app, 'Bo', 'pw', recs);
    // The second note's file cannot be deleted: a directory stands there.
    const stuck = noteFile(app, 'Bo', 'note_2_b');
    rmSync(stuck);
    mkdirSync(join(stuck, 'blocker'), { recursive: true });

    await openTrash(app);
    await app.click('#btn-empty-trash-page');
    await dialog(app);
    await answerDialog(app, 'ok');
    await dialog(app);
    await answerDialog(app, 'ok');
    const failure = await dialog(app);
    assert.match(failure.message, /^Error emptying trash: /);
    await answerDialog(app, 'ok');
    const left = (await indexOnDisk(app, 'Bo'))
      .filter((n) => n.id.startsWith('note_') && /^note_\d_/.test(n.id))
      .map((n) => n.id);
    assert.deepEqual(left, ['note_2_b', 'note_3_c'], 'the deleted first note left the index, the rest stayed');
    assert.equal(existsSync(noteFile(app, 'Bo', 'note_1_a')), false);
    assert.ok(existsSync(noteFile(app, 'Bo', 'note_3_c')));
    assert.deepEqual(await trashRows(app), ['Stuck', 'Third']);
  } finally {
    await app.stop();
  }
});

test('old trash is pruned when the profile opens; a file that stays keeps its record', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Cy', 'pw');
    const now = Date.now();
    // A backdated note whose file cannot be deleted: a directory stands there.
    const blocked = noteFile(app, 'Cy', 'note_14_blocked');
    mkdirSync(join(blocked, 'blocker'), { recursive: true });
    const before = await indexOnDisk(app, 'Cy');
    await app.invoke('save_index', {
      profile: 'Cy',
      indexJson: JSON.stringify([...before, trashedRecord('note_14_blocked', 'Blocked', now - 200 * DAY)]),
    });
    // storeNotes locks and unlocks: the pruning runs on that unlock.
    await storeNotes(app, 'Cy', 'pw', [
      trashedRecord('note_10_old', 'Old', now - 91 * DAY),
      trashedRecord('note_11_young', 'Young', now - 89 * DAY),
      { ...trashedRecord('note_13_live', 'Live', now - 400 * DAY), is_trashed: false },
    ]);
    // The pruning writes the index without the pruned record.
    const ids = await until(
      async () => {
        const stored = (await indexOnDisk(app, 'Cy')).map((n) => n.id);
        return !stored.includes('note_10_old') && stored;
      },
      { message: 'the old note was not pruned' },
    );
    assert.equal(ids.includes('note_10_old'), false, 'changed 91 days ago: pruned');
    assert.equal(existsSync(noteFile(app, 'Cy', 'note_10_old')), false);
    assert.ok(ids.includes('note_11_young'), 'changed 89 days ago: kept');
    assert.ok(existsSync(noteFile(app, 'Cy', 'note_11_young')));
    assert.ok(ids.includes('note_13_live'), 'not in the trash: kept however old');
    assert.ok(ids.includes('note_14_blocked'), 'its file is still there, so is its record');
    await app.click('#nav-trash');
    await waitShown(app, 'trash-page-view');
    assert.deepEqual((await trashRows(app)).sort(), ['Blocked', 'Young']);
  } finally {
    await app.stop();
  }
});

test('a question left open when the profile locks does nothing afterwards', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Dee', 'pw');
    const id = await newNote(app, 'Precious', 'keep');
    await openNote(app, id);
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    await openTrash(app);
    await app.click('#btn-empty-trash-page');
    await dialog(app);
    // The profile locks while the question waits (as the auto-lock would).
    await app.exec(() => document.getElementById('btn-lock-app').click());
    await waitShown(app, 'auth-unlock-view');
    await waitHidden(app, 'global-dialog-modal');
    await unlock(app, 'pw');
    await noReaction(500); // an answer the old question still held would have acted by now
    assert.ok(existsSync(noteFile(app, 'Dee', id)));
    assert.equal((await indexOnDisk(app, 'Dee')).find((n) => n.id === id).is_trashed, true);
    assert.equal(await shown(app, 'global-dialog-modal'), false);
  } finally {
    await app.stop();
  }
});
