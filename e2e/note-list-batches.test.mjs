// A long note list shows its first cards at once and gets the rest in
// batches: in the end every note has exactly one card, newest first, and a
// newer rendering (another navigation, a search) stops an older one.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { createProfile, unlock, lock } from './helpers.mjs';

const COUNT = 450;  // more than two batches

function index() {
  const notes = [];
  for (let i = 0; i < COUNT; i++) {
    notes.push({
      id: `note_${1700000000000 + i}_b${i}`, title: `Note ${i}`, excerpt: 'No content',
      // Not in id order, so the list's order comes from the sort.
      updated_at: 1700000000000 + ((i * 7919) % COUNT) * 1000, created_at: 1700000000000 + i,
      tags: [], is_favorite: false, is_trashed: false, format: 'markdown',
    });
  }
  return notes;
}

const cardIds = (app) => app.exec(() => [...document.querySelectorAll('#notes-list .note-card')].map((c) => c.dataset.id));

// The list once it holds `expected` cards and the count holds still across
// a few turns of the page's event loop: each batch comes one turn after the
// last, so a rendering still under way would add cards in them.
async function settled(app, expected) {
  await app.waitFor((n) => document.querySelectorAll('#notes-list .note-card').length === n, [expected],
    { timeout: 30000, message: `the list never held ${expected} cards` });
  const still = await app.execAsync(async () => {
    const count = () => document.querySelectorAll('#notes-list .note-card').length;
    const before = count();
    for (let turn = 0; turn < 10; turn++) await new Promise((r) => setTimeout(r, 0));
    return [before, count()];
  });
  assert.equal(still.ok, true, still.error);
  assert.equal(still.value[1], still.value[0], 'cards were still being added');
  return cardIds(app);
}

describe('a long note list', () => {
  let app;
  const notes = index();
  const newestFirst = [...notes].sort((a, b) => b.updated_at - a.updated_at).map((n) => n.id);

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Batch', 'pw');
    const saved = await app.invoke('save_index', { profile: 'Batch', indexJson: JSON.stringify(notes) });
    assert.equal(saved.ok, true, saved.error);
    await lock(app);
    await unlock(app, 'pw');
  });
  after(async () => { await app?.stop(); });

  test('ends with one card per note, newest first', async () => {
    assert.deepEqual(await settled(app, COUNT), newestFirst);
  });

  test('a rendering started while another is under way replaces it', async () => {
    // Two clicks on "Notes" in one turn: each renders the list anew.
    const during = await app.execAsync(async () => {
      const notes = document.querySelector('.nav-item[data-nav="notes"]');
      notes.click();
      const first = document.querySelectorAll('#notes-list .note-card').length;
      notes.click();
      return first;
    });
    assert.equal(during.ok, true, during.error);
    assert.ok(during.value < COUNT, `the first batch already held ${during.value} cards`);
    assert.deepEqual(await settled(app, COUNT), newestFirst);

    // A search typed while the full list is still filling in.
    await app.execAsync(async () => {
      document.querySelector('.nav-item[data-nav="notes"]').click();
      const search = document.getElementById('search-input');
      search.value = 'note 1';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const matching = newestFirst.filter((id) => notes.find((n) => n.id === id).title.toLowerCase().includes('note 1'));
    assert.deepEqual(await settled(app, matching.length), matching);
  });
});
