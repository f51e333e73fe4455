// The auto-lock in the real program: a 1-minute limit locks an idle
// profile, pending edits are written before the lock, and "Never" never locks.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, sleep } from './harness.mjs';
import { createProfile, unlock, newNote, openNote, openSettings, acceptDialog, indexOnDisk } from './helpers.mjs';

// The page checks for idleness this often.
const AUTO_LOCK_CHECK_MS = 10000;

describe('auto-lock', () => {
  let app;
  let noteId;

  async function choose(minutes) {
    await openSettings(app);
    await app.click(`.auto-lock-opt[data-value="${minutes}"]`);
    await app.click('#btn-save-preferences');
    await acceptDialog(app, 'App preferences saved successfully!');
    await app.click('#btn-close-settings');
  }

  // Moves the page's clock forward; the real one comes back with `restoreClock`.
  const advanceClock = (ms) =>
    app.exec(
      (d) => {
        window.realNow = window.realNow || Date.now;
        Date.now = () => window.realNow() + d;
      },
      [ms],
    );
  const restoreClock = () =>
    app.exec(() => {
      if (window.realNow) Date.now = window.realNow;
    });
  const locked = () => app.exec(() => !document.getElementById('auth-screen').classList.contains('hidden'));

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'gil', 'pw');
    noteId = await newNote(app, 'Diary', 'first words');
  });
  after(async () => {
    await app?.stop();
  });

  test('with "Never" the profile stays open however long it is idle or unfocused', async () => {
    await choose(0);
    await app.exec(() => window.dispatchEvent(new FocusEvent('blur')));
    await advanceClock(6 * 60 * 60 * 1000);
    await sleep(AUTO_LOCK_CHECK_MS + 1000); // at least one periodic check
    await app.exec(() => window.dispatchEvent(new FocusEvent('focus')));
    await restoreClock();
    assert.equal(await locked(), false);
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: false });
  });

  test('an edit not yet saved is written before the auto-lock locks', async () => {
    await choose(1);
    await openNote(app, noteId);
    assert.match(await app.exec(() => document.getElementById('rich-editor').textContent), /first words/);
    // Unfocused for over a minute, then an edit that the autosave has not
    // written yet, then the focus comes back: the lock happens at once.
    await app.exec(() => window.dispatchEvent(new FocusEvent('blur')));
    await advanceClock(61000);
    await app.exec(() => {
      const ed = document.getElementById('rich-editor');
      ed.append(Object.assign(document.createElement('p'), { textContent: 'last words before the lock' }));
      ed.dispatchEvent(new InputEvent('input', { bubbles: true }));
      window.dispatchEvent(new FocusEvent('focus'));
    });
    await app.waitFor(() => !document.getElementById('auth-screen').classList.contains('hidden'), [], {
      timeout: 5000,
    });
    await restoreClock();
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });

    await unlock(app, 'pw');
    const index = await indexOnDisk(app, 'gil');
    const note = await app.invoke('load_note', { profile: 'gil', noteId: index[0].id });
    assert.match(note.value, /first words/);
    assert.match(note.value, /last words before the lock/);
  });

  test('with a 1-minute limit an idle profile locks after a minute', async () => {
    // The record read at unlock carries the limit chosen before.
    await app.click('#nav-tasks');
    const idleFrom = Date.now();
    await app.waitFor(() => !document.getElementById('auth-screen').classList.contains('hidden'), [], {
      timeout: 90000,
      interval: 500,
    });
    const idle = Date.now() - idleFrom;
    assert.ok(idle >= 59000, `locked after ${idle} ms of idleness`);
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });
    assert.equal(await app.exec(() => document.getElementById('auth-unlock-view').classList.contains('hidden')), false);
  });
});
