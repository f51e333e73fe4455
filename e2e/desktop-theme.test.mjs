// On a desktop that prefers dark, the page is dark until a theme is chosen
// on this device, and a chosen theme holds over the desktop's.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';

describe('the desktop prefers dark', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen', env: { GTK_THEME: 'Adwaita:dark' } });
  });
  after(async () => { await app?.stop(); });

  const paint = () => app.exec(() => ({
    desktopDark: matchMedia('(prefers-color-scheme: dark)').matches,
    bg: getComputedStyle(document.body).backgroundColor,
    palette: getComputedStyle(document.documentElement).getPropertyValue('--bg-secondary').trim(),
  }));

  test('the lock screen follows the desktop unless a theme is stored', async () => {
    const dark = { desktopDark: true, bg: 'rgb(0, 0, 0)', palette: '#0d0d0d' };
    const light = { desktopDark: true, bg: 'rgb(255, 255, 255)', palette: '#ffffff' };
    assert.deepEqual(await paint(), dark, 'nothing stored');
    for (const [stored, want] of [['light', light], ['dark', dark], ['blue', dark]]) {
      await app.exec((v) => localStorage.setItem('tisko-notes-theme', v), [stored]);
      await app.reload();
      await app.waitForSelector('#auth-screen');
      assert.deepEqual(await paint(), want, stored);
    }
  });
});
