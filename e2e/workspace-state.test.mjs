// The workspace shows what is true: the sidebar marks the note that is open.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  createProfile, newNote, openNote, waitSaveStatus, profileDir, noteFile, fileBytes, sleep,
} from './workspace-helpers.mjs';

// Which note each place marks: the card list, the sidebar's sub-menu.
const marked = (app) => app.exec(() => ({
  card: Array.from(document.querySelectorAll('#notes-list .note-card.active'), (c) => c.dataset.id),
  submenu: Array.from(document.querySelectorAll('#sidebar-notes-submenu .submenu-link.active'), (l) => l.dataset.id),
}));

describe('the sidebar marks the open note', () => {
  let app;
  let a;
  let b;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Sam', 'pw');
    a = await newNote(app, 'Alpha', 'first');
    b = await newNote(app, 'Beta', 'second');
  });
  after(async () => { await app?.stop(); });

  test('opened from a card, the sub-menu or RECENT, the open note is the one marked, and nothing is written', async () => {
    // A is edited and saved: that redraws the sub-menu with A marked.
    await openNote(app, a);
    await app.click('#rich-editor');
    await app.type('#rich-editor', ' edited');
    await waitSaveStatus(app, 'Saved');
    await app.waitFor(() => document.querySelector('#sidebar-notes-submenu .submenu-link.active'));
    assert.deepEqual(await marked(app), { card: [a], submenu: [a] });

    const files = () => [noteFile(app, 'Sam', a), noteFile(app, 'Sam', b), join(profileDir(app, 'Sam'), 'index.enc')]
      .map(fileBytes);
    const stored = files();
    const byPlace = {
      card: (id) => app.click(`#notes-list .note-card[data-id="${id}"]`),
      submenu: (id) => app.click(`#sidebar-notes-submenu .submenu-link[data-id="${id}"]`),
      // RECENT rows carry no id: they read the title.
      recent: (id) => app.exec((title) => Array.from(document.querySelectorAll('#recent-list .recent-item'))
        .find((r) => r.textContent.trim() === title).click(), [id === a ? 'Alpha' : 'Beta']),
    };
    for (const [place, id] of [['card', b], ['recent', a], ['submenu', b], ['card', a]]) {
      await byPlace[place](id);
      await app.waitFor((i) => document.querySelector(`#notes-list .note-card.active[data-id="${i}"]`) &&
        document.getElementById('rich-editor').textContent.length > 0, [id]);
      await sleep(300);
      assert.deepEqual(await marked(app), { card: [id], submenu: [id] }, `opened from ${place}`);
    }
    // Opening notes that nobody edited wrote none of them, nor the index.
    await sleep(1500);
    assert.deepEqual(files(), stored);
  });
});
