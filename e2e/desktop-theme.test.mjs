// On a desktop that prefers dark, the page is dark until a theme is chosen
// on this device, and a chosen theme holds over the desktop's. The start-up
// script marks only a stored theme; the desktop's preference works through
// the style sheets' media query, so nothing else puts a class on the page.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { createProfile, lock, waitShown } from './helpers.mjs';

describe('the desktop prefers dark', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen', env: { GTK_THEME: 'Adwaita:dark' } });
  });
  after(async () => {
    await app?.stop();
  });

  const paint = () =>
    app.exec(() => ({
      desktopDark: matchMedia('(prefers-color-scheme: dark)').matches,
      classes: [document.documentElement.className, document.body.className],
      bg: getComputedStyle(document.body).backgroundColor,
      palette: getComputedStyle(document.documentElement).getPropertyValue('--bg-secondary').trim(),
    }));

  test('the lock screen follows the desktop unless a theme is stored', async () => {
    const dark = (cls) => ({ desktopDark: true, classes: [cls, ''], bg: 'rgb(0, 0, 0)', palette: '#0d0d0d' });
    const light = { desktopDark: true, classes: ['theme-light', ''], bg: 'rgb(255, 255, 255)', palette: '#ffffff' };
    assert.deepEqual(await paint(), dark(''), 'nothing stored');
    for (const [stored, want] of [
      ['light', light],
      ['dark', dark('theme-dark')],
      ['blue', dark('')],
      ['', dark('')],
    ]) {
      await app.exec((v) => localStorage.setItem('tisko-notes-theme', v), [stored]);
      await app.reload();
      await app.waitForSelector('#auth-screen');
      assert.deepEqual(await paint(), want, JSON.stringify(stored));
    }
  });

  test("the first-paint style alone: the desktop's dark, and a class on either element over it", async () => {
    // What the head's own style paints before any style sheet has loaded:
    // every other sheet is switched off while the classes are tried.
    const firstPaint = await app.exec(() => {
      const sheets = Array.from(document.styleSheets);
      const own = document.querySelector('head > style').sheet;
      for (const s of sheets) s.disabled = s !== own;
      const html = document.documentElement;
      const body = document.body;
      const saved = [html.className, body.className];
      const seen = {};
      for (const [name, onHtml, onBody] of [
        ['none', '', ''],
        ['html light', 'theme-light', ''],
        ['body light', '', 'theme-light'],
        ['html dark', 'theme-dark', ''],
        ['body dark', '', 'theme-dark'],
      ]) {
        html.className = onHtml;
        body.className = onBody;
        seen[name] = [getComputedStyle(html).backgroundColor, getComputedStyle(body).backgroundColor];
      }
      [html.className, body.className] = saved;
      for (const s of sheets) s.disabled = false;
      return seen;
    });
    const black = 'rgb(0, 0, 0)';
    const white = 'rgb(255, 255, 255)';
    assert.deepEqual(firstPaint, {
      none: [black, black],
      'html light': [white, white],
      'body light': [white, white],
      'html dark': [black, black],
      'body dark': [black, black],
    });
  });

  test('a profile in the light theme is light on both elements, and its lock screen too', async () => {
    await app.exec(() => localStorage.removeItem('tisko-notes-theme'));
    await app.reload();
    await app.waitForSelector('#auth-screen');
    await createProfile(app, 'Lumi', 'pw');
    const look = () =>
      app.exec(() => ({
        classes: [document.documentElement.className, document.body.className],
        card: getComputedStyle(
          document.querySelector(
            document.getElementById('auth-screen').classList.contains('hidden')
              ? '.sidebar'
              : '#auth-screen .auth-card',
          ),
        ).backgroundColor,
      }));
    assert.deepEqual(await look(), { classes: ['theme-light', 'theme-light'], card: 'rgb(255, 255, 255)' });
    await lock(app);
    await waitShown(app, 'auth-unlock-view');
    assert.deepEqual(await look(), { classes: ['theme-light', 'theme-light'], card: 'rgb(255, 255, 255)' });
  });
});
