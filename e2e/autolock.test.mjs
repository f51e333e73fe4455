// The auto-lock in the real program: a 1-minute limit locks an idle
// profile, pending edits are written before the lock, and "Never" never locks.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, Keys } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('auto-lock', () => {
  let app;

  async function unlock() {
    await app.waitForSelector('#auth-unlock-view', { visible: true });
    await app.type('#unlock-password', 'pw' + Keys.Enter);
    await app.waitForSelector('#app-screen', { visible: true });
  }

  async function choose(minutes) {
    await app.click('#btn-settings-toggle');
    await app.waitForSelector('#settings-view', { visible: true });
    await app.click(`.auto-lock-opt[data-value="${minutes}"]`);
    await app.click('#btn-save-preferences');
    await app.waitFor(() => document.getElementById('global-dialog-message').textContent === 'App preferences saved successfully!');
    await app.click('#btn-global-dialog-ok');
    await app.click('#btn-close-settings');
  }

  // Moves the page's clock forward; the real one comes back with `restoreClock`.
  const advanceClock = (ms) => app.exec((d) => {
    window.realNow = window.realNow || Date.now;
    Date.now = () => window.realNow() + d;
  }, [ms]);
  const restoreClock = () => app.exec(() => { if (window.realNow) Date.now = window.realNow; });
  const locked = () => app.exec(() => !document.getElementById('auth-screen').classList.contains('hidden'));

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await app.waitForSelector('#auth-create-profile-view', { visible: true });
    await app.type('#create-profile-name', 'gil');
    await app.type('#create-profile-password', 'pw');
    await app.type('#create-profile-password-confirm', 'pw' + Keys.Enter);
    await app.waitForSelector('#app-screen', { visible: true });
    await app.click('#btn-new-note');
    await app.waitFor(() => !document.getElementById('active-note-view').classList.contains('hidden'));
    await app.type('#note-title-input', 'Diary');
    await app.click('#rich-editor');
    await app.type('#rich-editor', 'first words');
    await app.waitFor(() => document.querySelector('#note-save-status .status-indicator.saved'), [], { timeout: 10000 });
  });
  after(async () => { await app?.stop(); });

  test('with "Never" the profile stays open however long it is idle or unfocused', async () => {
    await choose(0);
    await app.exec(() => window.dispatchEvent(new FocusEvent('blur')));
    await advanceClock(6 * 60 * 60 * 1000);
    await sleep(11000); // at least one periodic check
    await app.exec(() => window.dispatchEvent(new FocusEvent('focus')));
    await restoreClock();
    assert.equal(await locked(), false);
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: false });
  });

  test('an edit not yet saved is written before the auto-lock locks', async () => {
    await choose(1);
    await app.click('.note-card');
    await app.waitFor(() => document.getElementById('rich-editor').textContent.includes('first words'));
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
    await app.waitFor(() => !document.getElementById('auth-screen').classList.contains('hidden'), [], { timeout: 5000 });
    await restoreClock();
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });

    await unlock();
    const index = JSON.parse((await app.invoke('load_index', { profile: 'gil' })).value);
    const note = await app.invoke('load_note', { profile: 'gil', noteId: index[0].id });
    assert.match(note.value, /first words/);
    assert.match(note.value, /last words before the lock/);
  });

  test('with a 1-minute limit an idle profile locks after a minute', async () => {
    // The record read at unlock carries the limit chosen before.
    await app.click('#nav-tasks');
    const idleFrom = Date.now();
    await app.waitFor(() => !document.getElementById('auth-screen').classList.contains('hidden'),
      [], { timeout: 90000, interval: 500 });
    const idle = Date.now() - idleFrom;
    assert.ok(idle >= 59000, `locked after ${idle} ms of idleness`);
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });
    assert.equal(await app.exec(() => document.getElementById('auth-unlock-view').classList.contains('hidden')), false);
  });
});
