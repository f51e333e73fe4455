// The workspace shows what is true: the sidebar marks the note that is open,
// an index that cannot be read is reported as such (never as an empty
// vault), and the lock screens show the theme that was stored.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
import { startApp, removeDataRoot } from './harness.mjs';
import {
  createProfile,
  unlock,
  lock,
  newNote,
  openNote,
  whenOpened,
  waitShown,
  waitSaveStatus,
  dialog,
  answerDialog,
  profileDir,
  noteFile,
  fileBytes,
  textOf,
  openSettings,
  chooseTheme,
  localStorageWritten,
  pastAutosave,
} from './helpers.mjs';

// Which note each place marks: the card list, the sidebar's sub-menu.
const marked = (app) =>
  app.exec(() => ({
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
  after(async () => {
    await app?.stop();
  });

  test('opened from a card, the sub-menu or RECENT, the open note is the one marked, and nothing is written', async () => {
    // A is edited and saved: that redraws the sub-menu with A marked.
    await openNote(app, a);
    await app.click('#rich-editor');
    await app.type('#rich-editor', ' edited');
    await waitSaveStatus(app, 'Saved');
    await app.waitFor(() => document.querySelector('#sidebar-notes-submenu .submenu-link.active'));
    assert.deepEqual(await marked(app), { card: [a], submenu: [a] });

    const files = () =>
      [noteFile(app, 'Sam', a), noteFile(app, 'Sam', b), join(profileDir(app, 'Sam'), 'index.enc')].map(fileBytes);
    const stored = files();
    const byPlace = {
      card: (id) => app.click(`#notes-list .note-card[data-id="${id}"]`),
      submenu: (id) => app.click(`#sidebar-notes-submenu .submenu-link[data-id="${id}"]`),
      // RECENT rows carry no id: they read the title.
      recent: (id) =>
        app.exec(
          (title) =>
            Array.from(document.querySelectorAll('#recent-list .recent-item'))
              .find((r) => r.textContent.trim() === title)
              .click(),
          [id === a ? 'Alpha' : 'Beta'],
        ),
    };
    for (const [place, id] of [
      ['card', b],
      ['recent', a],
      ['submenu', b],
      ['card', a],
    ]) {
      await whenOpened(app, id, () => byPlace[place](id));
      assert.deepEqual(await marked(app), { card: [id], submenu: [id] }, `opened from ${place}`);
    }
    // Opening notes that nobody edited wrote none of them, nor the index.
    await pastAutosave();
    assert.deepEqual(files(), stored);
  });
});

describe('an index that cannot be read', () => {
  let app;
  const indexPath = () => join(profileDir(app, 'Ida'), 'index.enc');
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Ida', 'pw');
    await newNote(app, 'Kept', 'body');
  });
  after(async () => {
    await app?.stop();
  });

  // Each makes index.enc unreadable in its own way, and the list must say why.
  const cases = [
    ['bytes that do not decrypt', () => writeFileSync(indexPath(), Buffer.alloc(64, 7)), 'Cipher failure'],
    [
      'a text that is not JSON',
      () => app.invoke('save_index', { profile: 'Ida', indexJson: 'not json' }),
      /^JSON Parse error: ./,
    ],
    [
      'JSON that is not a list',
      () => app.invoke('save_index', { profile: 'Ida', indexJson: '{"id":"x"}' }),
      'the note index is not a list',
    ],
  ];
  for (const [name, spoil, why] of cases) {
    test(`${name}: the list says the notes could not be loaded, and the file stays as it is`, async () => {
      await spoil();
      const spoilt = fileBytes(indexPath());
      await lock(app);
      await unlock(app, 'pw');
      const shown = await textOf(app, '#notes-list .no-notes-placeholder');
      assert.ok(shown.startsWith('Could not load notes: '), shown);
      const error = shown.slice('Could not load notes: '.length);
      if (typeof why === 'string') assert.equal(error, why);
      else assert.match(error, why);
      assert.equal(await app.exec(() => document.querySelectorAll('#notes-list .note-card').length), 0);
      // The trash shows the same.
      await app.click('.nav-item[data-nav="trash"]');
      assert.equal(await textOf(app, '#notes-list .no-notes-placeholder'), shown);
      await app.click('.nav-item[data-nav="notes"]');
      // A new note is refused, and nothing writes over the file.
      await app.click('#btn-new-note');
      assert.match((await dialog(app)).message, /index could not be read/);
      await answerDialog(app, 'ok');
      await lock(app);
      assert.deepEqual(fileBytes(indexPath()), spoilt);
      await unlock(app, 'pw');
    });
  }
});

describe('the lock screens show the stored theme', () => {
  let root;
  after(() => {
    if (root) removeDataRoot(root);
  });

  // The colours the unlock card is drawn in.
  const authLook = (app) =>
    app.exec(() => {
      const card = document.querySelector('#auth-screen .auth-card');
      return [getComputedStyle(card).backgroundColor, getComputedStyle(document.querySelector('.auth-title')).color];
    });
  const looks = {
    dark: ['rgb(13, 13, 13)', 'rgb(248, 250, 252)'],
    light: ['rgb(255, 255, 255)', 'rgb(15, 23, 42)'],
  };

  for (const theme of ['dark', 'light']) {
    test(`a profile in the ${theme} theme: after a restart and after a lock`, async () => {
      let app = await startApp(root ? { root, waitFor: '#auth-screen' } : { waitFor: '#auth-screen' });
      try {
        if (root) await unlock(app, 'pw');
        else await createProfile(app, 'Dee', 'pw');
        root = app.root;
        await openSettings(app);
        await chooseTheme(app, theme);
        await lock(app);
        await waitShown(app, 'auth-unlock-view');
        assert.deepEqual(await authLook(app), looks[theme], 'after the lock');
        await localStorageWritten(app, 'tisko-notes-theme', theme);
        await app.stop({ keepData: true });
        app = await startApp({ root, waitFor: '#auth-screen' });
        await waitShown(app, 'auth-unlock-view');
        assert.deepEqual(await authLook(app), looks[theme], 'after a restart');
      } finally {
        await app.stop({ keepData: true });
      }
    });
  }
});
