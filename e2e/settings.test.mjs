// The settings view in the real program: password change with a restart,
// the theme across a restart, profile and preference saves, the avatar
// picker and the editor's zoom and text size.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, removeDataRoot, Keys } from './harness.mjs';
import {
  createProfile,
  unlock,
  lock,
  newNote,
  openSettings,
  chooseTheme,
  acceptDialog,
  textOf,
  until,
  localStorageWritten,
} from './helpers.mjs';

const visible = (id) => {
  const el = document.getElementById(id);
  return !!el && !el.classList.contains('hidden') && el.getClientRects().length > 0;
};

async function passwordStatus(app) {
  return app.exec(() => {
    const el = document.getElementById('change-password-status');
    return { text: el.textContent, cls: el.className };
  });
}

describe('master password change', () => {
  let app;
  let root;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    root = app.root;
  });
  after(async () => {
    await app?.stop();
    if (root) removeDataRoot(root);
  });

  test('a wrong current password is refused and leaves the vault as it was', async () => {
    await createProfile(app, 'ana', 'old secret');
    await newNote(app, 'First', 'alpha beta');
    await newNote(app, 'Second', 'gamma ünïcode');
    const keysBefore = readFileSync(join(app.profilesDir, 'ana', 'keys.json'), 'utf8');

    await openSettings(app);
    // The form's own checks come first and call nothing.
    await app.click('#btn-change-password');
    assert.deepEqual(await passwordStatus(app), {
      text: 'Current password cannot be empty',
      cls: 'settings-status error',
    });
    await app.type('#change-password-current', 'old secret');
    await app.type('#change-password-input', 'new secret');
    await app.type('#change-password-confirm', 'new secret ');
    await app.click('#btn-change-password');
    assert.equal((await passwordStatus(app)).text, 'New passwords do not match');

    await app.clear('#change-password-current');
    await app.type('#change-password-current', 'not it');
    await app.clear('#change-password-confirm');
    await app.type('#change-password-confirm', 'new secret');
    await app.click('#btn-change-password');
    await app.waitFor(
      () =>
        document.getElementById('btn-change-password').textContent === 'Change Password' &&
        !document.getElementById('btn-change-password').disabled &&
        !document.getElementById('change-password-status').classList.contains('hidden'),
    );
    assert.deepEqual(await passwordStatus(app), { text: 'Incorrect current password', cls: 'settings-status error' });
    assert.equal(readFileSync(join(app.profilesDir, 'ana', 'keys.json'), 'utf8'), keysBefore);

    // Reopening the settings empties the password fields.
    await app.click('#btn-close-settings');
    await openSettings(app);
    assert.deepEqual(
      await app.exec(() =>
        ['change-password-current', 'change-password-input', 'change-password-confirm'].map(
          (id) => document.getElementById(id).value,
        ),
      ),
      ['', '', ''],
    );
    assert.equal(
      await app.exec(() => document.getElementById('change-password-status').className),
      'settings-status hidden',
    );
  });

  test('after a change and a restart only the new password unlocks, and every note reads back', async () => {
    const keysBefore = readFileSync(join(app.profilesDir, 'ana', 'keys.json'), 'utf8');
    await app.type('#change-password-current', 'old secret');
    await app.type('#change-password-input', 'new secret');
    await app.type('#change-password-confirm', 'new secret');
    await app.click('#btn-change-password');
    await app.waitFor(() => /successfully/.test(document.getElementById('change-password-status').textContent), [], {
      timeout: 30000,
    });
    assert.deepEqual(await passwordStatus(app), {
      text: 'Master password changed and vault re-encrypted successfully!',
      cls: 'settings-status success',
    });
    assert.deepEqual(
      await app.exec(() =>
        ['change-password-current', 'change-password-input', 'change-password-confirm'].map(
          (id) => document.getElementById(id).value,
        ),
      ),
      ['', '', ''],
    );
    assert.notEqual(readFileSync(join(app.profilesDir, 'ana', 'keys.json'), 'utf8'), keysBefore);

    await app.stop({ keepData: true });
    app = await startApp({ root, waitFor: '#auth-screen' });
    await app.waitForSelector('#auth-unlock-view', { visible: true });
    await app.type('#unlock-password', 'old secret' + Keys.Enter);
    await app.waitFor(() => document.getElementById('auth-error').textContent === 'Incorrect password');
    await unlock(app, 'new secret');

    const index = await app.invoke('load_index', { profile: 'ana' });
    assert.equal(index.ok, true);
    const notes = JSON.parse(index.value);
    assert.deepEqual(notes.map((n) => n.title).sort(), ['First', 'Second']);
    const bodies = [];
    for (const n of notes) {
      const r = await app.invoke('load_note', { profile: 'ana', noteId: n.id });
      assert.equal(r.ok, true, r.error);
      bodies.push(r.value.trim());
    }
    assert.deepEqual(bodies.sort(), ['alpha beta', 'gamma ünïcode']);
  });
});

describe('theme, profile and preferences', () => {
  let app;
  let root;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    root = app.root;
  });
  after(async () => {
    await app?.stop();
    if (root) removeDataRoot(root);
  });

  test('the dark theme applies at once and persists across a restart', async () => {
    await createProfile(app, 'bo', 'pw');
    const classes = () => app.exec(() => [document.documentElement.className, document.body.className]);
    assert.deepEqual(await classes(), ['theme-light', 'theme-light']);
    await openSettings(app);
    await chooseTheme(app, 'dark');
    await app.waitFor(
      () => getComputedStyle(document.querySelector('.settings-card')).backgroundColor === 'rgb(13, 13, 13)',
    );
    assert.deepEqual(await classes(), ['theme-dark', 'theme-dark']);
    assert.deepEqual(
      await app.exec(() => [
        document.getElementById('theme-btn-dark').classList.contains('active'),
        document.getElementById('theme-btn-light').classList.contains('active'),
        localStorage.getItem('tisko-notes-theme'),
      ]),
      [true, false, 'dark'],
    );
    // The record follows in the background.
    const info = () => JSON.parse(readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8'));
    await until(() => info().theme === 'dark', { message: 'the profile record never took the theme' }).catch(() => {});
    assert.equal(info().theme, 'dark');

    await localStorageWritten(app, 'tisko-notes-theme', 'dark');
    await app.stop({ keepData: true });
    app = await startApp({ root, waitFor: '#auth-screen' });
    // Painted dark before any profile opens, from the device's last theme.
    assert.deepEqual(
      await app.exec(() => [
        document.documentElement.classList.contains('theme-dark'),
        getComputedStyle(document.documentElement).backgroundColor,
      ]),
      [true, 'rgb(0, 0, 0)'],
    );
    await unlock(app, 'pw');
    assert.deepEqual(await classes(), ['theme-dark', 'theme-dark']);
    await openSettings(app);
    assert.equal(await app.exec(() => document.getElementById('theme-btn-dark').classList.contains('active')), true);

    await chooseTheme(app, 'light');
    await app.waitFor(
      () => getComputedStyle(document.querySelector('.settings-card')).backgroundColor === 'rgb(255, 255, 255)',
    );
    assert.equal(await app.exec(() => localStorage.getItem('tisko-notes-theme')), 'light');
    assert.deepEqual(await classes(), ['theme-light', 'theme-light']);
  });

  test('the profile name is saved, and an empty one is refused', async () => {
    await app.clear('#settings-username');
    await app.type('#settings-username', '   ');
    const before = readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8');
    await app.click('#btn-save-profile');
    await acceptDialog(app, 'Username cannot be empty');
    assert.equal(readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8'), before);

    await app.clear('#settings-username');
    await app.type('#settings-username', '  Bo Lindqvist ');
    await app.click('#btn-save-profile');
    await acceptDialog(app, 'Profile settings saved successfully!');
    assert.equal(await textOf(app, '#active-profile-name'), 'Bo Lindqvist');
    const info = JSON.parse(readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8'));
    assert.equal(info.username, 'Bo Lindqvist');
    assert.equal(info.avatar, null);
  });

  test('only a picture becomes the avatar', async () => {
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    const pngPath = join(app.root, 'face.png');
    writeFileSync(pngPath, Buffer.from(png, 'base64'));
    const textPath = join(app.root, 'face.html');
    writeFileSync(textPath, '<script>alert(1)</script>');

    // A file that is not a picture is refused, and the pending avatar stays empty.
    const input = await app.find('#settings-profile-avatar');
    await app.wd('POST', `/element/${Object.values(input)[0]}/value`, { text: textPath });
    await acceptDialog(app, 'The chosen file is not a picture.');
    assert.equal(await textOf(app, '#settings-profile-avatar-preview'), 'Upload Image');

    await app.wd('POST', `/element/${Object.values(input)[0]}/value`, { text: pngPath });
    await app.waitFor(() => document.getElementById('settings-profile-avatar-preview').style.backgroundImage !== '');
    assert.equal(await textOf(app, '#settings-profile-avatar-preview'), '');
    await app.click('#btn-save-profile');
    await acceptDialog(app, 'Profile settings saved successfully!');
    const info = JSON.parse(readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8'));
    assert.equal(info.avatar, 'data:image/png;base64,' + png);
  });

  test('preferences are saved as read, and come back at the next unlock', async () => {
    await app.click('.auto-lock-opt[data-value="10"]');
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll('.auto-lock-opt.active')].map((b) => b.dataset.value)),
      ['10'],
    );
    await app.clear('#settings-trash-retention-input');
    await app.type('#settings-trash-retention-input', '0');
    await app.click('#btn-save-preferences');
    await acceptDialog(app, 'App preferences saved successfully!');
    let info = JSON.parse(readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8'));
    assert.equal(info.auto_lock_time, 10);
    assert.equal(info.trash_retention, 90);

    await app.clear('#settings-trash-retention-input');
    await app.type('#settings-trash-retention-input', '14');
    await app.click('#btn-save-preferences');
    await acceptDialog(app, 'App preferences saved successfully!');

    await app.click('#btn-settings-switch-user');
    await unlock(app, 'pw');
    await openSettings(app);
    assert.deepEqual(
      await app.exec(() => [
        [...document.querySelectorAll('.auto-lock-opt.active')].map((b) => b.dataset.value),
        document.getElementById('settings-trash-retention-input').value,
        document.getElementById('settings-username').value,
      ]),
      [['10'], '14', 'Bo Lindqvist'],
    );
    info = JSON.parse(readFileSync(join(app.profilesDir, 'bo', 'profile.json'), 'utf8'));
    assert.equal(info.trash_retention, 14);
  });

  test("the credits link opens the maker's page in the desktop's browser, not in the window", async () => {
    const url = await app.exec(() => location.href);
    // The address the link shows is the one handed to the desktop.
    const makerPage = await app.exec(() => document.getElementById('credits-link').href);
    assert.match(makerPage, /^https:\/\//);
    await app.click('#credits-link');
    await until(() => existsSync(app.xdgOpenLog), { message: 'nothing was handed to the desktop' });
    assert.equal(readFileSync(app.xdgOpenLog, 'utf8'), makerPage + '\n');
    assert.equal(await app.exec(() => location.href), url);
  });

  test('opening the settings from the task dashboard shows only the settings', async () => {
    await app.click('#nav-tasks');
    await app.waitFor(visible, ['tasks-view']);
    await openSettings(app);
    const shown = await app.exec(() =>
      [...document.getElementById('editor-panel').children]
        .filter((v) => !v.classList.contains('hidden'))
        .map((v) => v.id),
    );
    assert.deepEqual(shown, ['settings-view']);
  });
});

describe('editor zoom and text size', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
  });
  after(async () => {
    await app?.stop();
  });

  const readouts = (a) =>
    a.exec(() => {
      const ws = document.getElementById('editor-workspace');
      return [
        document.getElementById('zoom-indicator').textContent,
        document.getElementById('font-indicator').textContent,
        ws.style.getPropertyValue('--editor-zoom'),
        ws.style.getPropertyValue('--editor-font-size'),
        ws.style.getPropertyValue('--editor-html-font-size'),
      ];
    });

  test('zoom and text size stop at their limits and are kept per profile', async () => {
    await createProfile(app, 'cy', 'pw');
    await newNote(app, 'Zoom', 'text');
    // From 1.0, eleven steps in: 2.0 is the ceiling.
    for (let i = 0; i < 11; i++) await app.click('#tb-zoom-in');
    assert.deepEqual((await readouts(app)).slice(0, 3), ['200%', '15px', '2']);
    // Ctrl+minus from the keyboard, sixteen times: 0.5 is the floor.
    for (let i = 0; i < 16; i++) await app.pressKeys(Keys.Control, '-');
    assert.equal((await readouts(app))[0], '50%');
    await app.pressKeys(Keys.Control, '0');
    assert.equal((await readouts(app))[0], '100%');

    for (let i = 0; i < 22; i++) await app.click('#tb-font-up');
    assert.deepEqual((await readouts(app)).slice(1), ['35px', '1', '35px', '34px']);
    for (let i = 0; i < 27; i++) await app.click('#tb-font-down');
    assert.deepEqual((await readouts(app)).slice(1), ['10px', '1', '10px', '9px']);
    const fontSize = await app.exec(() => getComputedStyle(document.getElementById('rich-editor')).fontSize);
    assert.equal(fontSize, '10px');
    await app.click('#tb-zoom-in');
    // Both editor panes take the zoom: the rich editor and the HTML source.
    assert.deepEqual(
      await app.exec(() =>
        ['rich-editor', 'html-source-editor'].map((id) => getComputedStyle(document.getElementById(id)).zoom),
      ),
      ['1.1', '1.1'],
    );
    assert.deepEqual(
      await app.exec(() => [
        localStorage.getItem('tisko-notes-zoom-cy'),
        localStorage.getItem('tisko-notes-font-delta-cy'),
      ]),
      ['1.1', '-5'],
    );

    // A second profile on this device starts from its own (absent) values;
    // a value that is not a number reads as 1.0.
    await app.exec(() => localStorage.setItem('tisko-notes-zoom-dee', 'wide'));
    await lock(app);
    await createProfile(app, 'dee', 'pw');
    // Two profiles: the lock shows their cards; a click on one leads to its unlock view.
    const unlockCard = async (name) => {
      await lock(app);
      await app.waitForSelector('#auth-profile-select-view', { visible: true });
      await app.waitFor(() => document.querySelectorAll('.profile-card').length === 2);
      await app.exec(
        (n) =>
          [...document.querySelectorAll('.profile-card')]
            .find((c) => c.querySelector('.profile-card-name').textContent === n)
            .click(),
        [name],
      );
      await unlock(app, 'pw');
    };
    await unlockCard('dee');
    assert.deepEqual((await readouts(app)).slice(0, 2), ['100%', '15px']);
    await unlockCard('cy');
    assert.deepEqual((await readouts(app)).slice(0, 2), ['110%', '10px']);
  });
});
