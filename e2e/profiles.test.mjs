// Profiles in the real program: create, lock, restart, unlock, wrong
// password, the one-profile start and deletion.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp } from './harness.mjs';
import {
  createProfile,
  unlock,
  lock,
  authError,
  textOf,
  shown,
  waitShown,
  dialog,
  answerDialog,
  profileDir,
  newNote,
  noReaction,
} from './helpers.mjs';

test('create, lock, restart the program, unlock', async () => {
  let app = await startApp({ waitFor: '#auth-screen' });
  const root = app.root;
  try {
    // No profile yet: the create view.
    await waitShown(app, 'auth-create-profile-view');
    await createProfile(app, 'Ann', 'correct horse');
    assert.equal(await textOf(app, '#active-profile-name'), 'Ann');
    assert.ok(existsSync(join(profileDir(app, 'Ann'), 'keys.json')));
    const info = JSON.parse(readFileSync(join(profileDir(app, 'Ann'), 'profile.json'), 'utf8'));
    assert.equal(info.username, 'Ann');
    assert.equal((await app.invoke('is_locked')).value, false);

    await lock(app);
    assert.equal((await app.invoke('is_locked')).value, true);
    // One profile: the lock lands on its unlock view.
    await waitShown(app, 'auth-unlock-view');
    assert.equal(await textOf(app, '#unlock-profile-name'), 'Ann');
    assert.equal(await shown(app, 'app-screen'), false);
  } finally {
    await app.stop({ keepData: true });
  }

  app = await startApp({ root, waitFor: '#auth-screen' });
  try {
    // A start with one profile goes straight to its unlock view.
    await waitShown(app, 'auth-unlock-view');
    assert.equal(await textOf(app, '#unlock-profile-name'), 'Ann');
    assert.equal(await shown(app, 'auth-profile-select-view'), false);
    await unlock(app, 'correct horse');
    assert.equal(await textOf(app, '#active-profile-name'), 'Ann');
    assert.equal((await app.invoke('is_locked')).value, false);
  } finally {
    await app.stop();
  }
});

test('wrong password, form checks and the profile cards', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await waitShown(app, 'auth-create-profile-view');
    // The create form's checks, in order; nothing is created.
    for (const [name, pw, confirm, want] of [
      ['   ', 'x', 'x', 'Profile Name cannot be empty.'],
      ['Bob', '', '', 'Password cannot be empty.'],
      ['Bob', 'secret', 'secret ', 'Passwords do not match.'],
    ]) {
      for (const id of ['create-profile-name', 'create-profile-password', 'create-profile-password-confirm'])
        await app.clear('#' + id);
      if (name) await app.type('#create-profile-name', name);
      if (pw) await app.type('#create-profile-password', pw);
      if (confirm) await app.type('#create-profile-password-confirm', confirm);
      await app.click('#btn-create-profile');
      assert.equal(await authError(app), want);
    }
    assert.deepEqual((await app.invoke('list_profiles')).value, []);

    // With no profile, "Back" shows the create view again, emptied.
    await app.click('#btn-cancel-create-profile');
    await app.waitFor(() => document.getElementById('create-profile-name').value === '');
    assert.equal(await shown(app, 'auth-create-profile-view'), true);
    assert.deepEqual(
      await app.exec(() =>
        ['create-profile-name', 'create-profile-password', 'create-profile-password-confirm'].map(
          (id) => document.getElementById(id).value,
        ),
      ),
      ['', '', ''],
    );
    assert.equal(await shown(app, 'auth-error'), false, 'the error line is cleared');

    await app.type('#create-profile-name', 'Bob');
    await app.type('#create-profile-password', 'secret');
    await app.type('#create-profile-password-confirm', 'secret');
    await app.click('#btn-create-profile');
    await waitShown(app, 'app-screen');
    await lock(app);

    await waitShown(app, 'auth-unlock-view');
    await app.type('#unlock-password', 'not it');
    await app.click('#btn-unlock');
    await app.waitFor(() => document.getElementById('auth-error').textContent !== '');
    assert.equal(await authError(app), 'Incorrect password');
    assert.equal(await app.property('#unlock-password', 'value'), 'not it', 'the typed password stays');
    assert.equal(await shown(app, 'auth-unlock-view'), true);
    assert.equal((await app.invoke('is_locked')).value, true);

    // "Switch User" shows the single card; a click on it leads back.
    await app.click('#btn-unlock-back');
    await app.waitFor(() => document.querySelectorAll('#profile-list .profile-card').length === 1);
    assert.equal(await textOf(app, '#profile-list .profile-card-name'), 'Bob');
    await app.click('#profile-list .profile-card');
    await waitShown(app, 'auth-unlock-view');
    assert.equal(await textOf(app, '#unlock-profile-name'), 'Bob');
  } finally {
    await app.stop();
  }
});

test('stored names and avatars reach the page as text, and only image avatars show', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Cara', 'pw');
    await lock(app);
    // A second profile, written as the clear record on disk would hold it.
    assert.equal((await app.invoke('init_keys', { profile: 'Dan', password: 'pw' })).ok, true);
    await app.invoke('lock');
    const evil = '<img src=x onerror="window.__pwned=1">';
    writeFileSync(
      join(profileDir(app, 'Dan'), 'profile.json'),
      JSON.stringify({ username: evil, avatar: 'data:text/html;base64,PHNjcmlwdD4=', theme: 'light' }),
    );
    writeFileSync(
      join(profileDir(app, 'Cara'), 'profile.json'),
      JSON.stringify({ username: 'Cara', avatar: 'data:image/png;base64,iVBORw0KGgo=', theme: 'light' }),
    );
    await app.click('#btn-unlock-back');
    await app.waitFor(() => document.querySelectorAll('#profile-list .profile-card').length === 2);
    const cards = await app.exec(() =>
      [...document.querySelectorAll('#profile-list .profile-card')].map((c) => ({
        name: c.querySelector('.profile-card-name').textContent,
        initials: c.querySelector('.avatar-preview-circle').textContent,
        picture: c.querySelector('.avatar-preview-circle').style.backgroundImage,
      })),
    );
    const byName = Object.fromEntries(cards.map((c) => [c.name, c]));
    assert.equal(byName.Dan.initials, 'DA', 'a non-image avatar is not shown');
    assert.equal(byName.Dan.picture, '');
    assert.equal(byName.Cara.initials, '');
    assert.match(byName.Cara.picture, /^url\("data:image\/png;base64,/);

    await app.click('#profile-list .profile-card:nth-child(' + (cards.findIndex((c) => c.name === 'Dan') + 1) + ')');
    await unlock(app, 'pw');
    assert.equal(await textOf(app, '#active-profile-name'), evil);
    assert.equal(await app.exec(() => document.querySelectorAll('.sidebar-footer img').length), 0);
    await noReaction(); // the picture's error handler would have run by now
    assert.equal(await app.exec(() => window.__pwned === undefined), true);
  } finally {
    await app.stop();
  }
});

test('deleting a profile asks three times and needs DELETE exactly', async () => {
  const app = await startApp({ waitFor: '#auth-screen' });
  try {
    await createProfile(app, 'Eve', 'pw');
    await newNote(app, 'Keep me', 'body');
    const dir = profileDir(app, 'Eve');

    const runDelete = async (typed) => {
      await app.click('#btn-settings-toggle');
      await waitShown(app, 'settings-view');
      await app.click('#btn-settings-delete-account');
      assert.equal(
        (await dialog(app)).message,
        'WARNING: Are you 100% sure you want to DELETE this user profile? All notes and encrypted files will be permanently wiped out!',
      );
      await answerDialog(app, 'ok');
      const second = await dialog(app);
      assert.equal(second.message, "Type 'DELETE' to confirm:");
      assert.equal(second.input, false);
      await answerDialog(app, 'ok');
      const third = await dialog(app);
      assert.equal(third.message, 'Type DELETE:');
      assert.equal(third.input, true);
      await app.type('#global-dialog-input', typed);
      await answerDialog(app, 'ok');
    };

    await runDelete('delete');
    await noReaction(); // a deletion would have begun by now
    assert.ok(existsSync(dir), 'lower case deletes nothing');
    assert.equal(await shown(app, 'app-screen'), true);

    await runDelete('DELETE');
    await waitShown(app, 'auth-screen');
    await waitShown(app, 'auth-create-profile-view');
    assert.equal(existsSync(dir), false);
    assert.deepEqual((await app.invoke('list_profiles')).value, []);
    assert.equal((await app.invoke('is_locked')).value, true);
  } finally {
    await app.stop();
  }
});
