// Picture-in-picture in the real window: the note header's button shrinks
// the window into the lower right of its monitor and brings it back, and at
// scale 2 the corner lands on the same logical place.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { createProfile, windowRectSettles } from './helpers.mjs';

describe('picture-in-picture on a 1280x800 screen', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'alice', 'secret');
    await app.click('#btn-new-note');
    await app.waitForSelector('#btn-pip-toggle', { visible: true });
  });
  after(async () => {
    await app?.stop();
  });

  test('the button makes the window 380 x 480, 20 pixels short of the lower right corner', async () => {
    assert.deepEqual(await app.windowRect(), { x: 0, y: 0, width: 1000, height: 700 });
    await app.click('#btn-pip-toggle');
    await app.waitFor(() => document.body.classList.contains('pip-mode'));
    const want = { x: 1280 - 380 - 20, y: 800 - 480 - 20, width: 380, height: 480 };
    assert.deepEqual(await windowRectSettles(app, want), want);
    // The page follows the window: the button is still there to come back.
    assert.deepEqual(await app.exec(() => [innerWidth, innerHeight]), [380, 480]);
    await app.waitForSelector('#btn-pip-toggle', { visible: true });
  });

  test('pressing it again brings back the 1000 x 700 window', async () => {
    await app.click('#btn-pip-toggle');
    await app.waitFor(() => !document.body.classList.contains('pip-mode'));
    const rect = await windowRectSettles(app, { width: 1000, height: 700 });
    assert.equal(rect.width, 1000);
    assert.equal(rect.height, 700);
  });

  test('the restored window is centred on the screen', async () => {
    const want = { x: (1280 - 1000) / 2, y: (800 - 700) / 2, width: 1000, height: 700 };
    assert.deepEqual(await windowRectSettles(app, want), want);
  });
});

describe('picture-in-picture at scale 2', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen', screen: '2560x1600x24', env: { GDK_SCALE: '2' } });
  });
  after(async () => {
    await app?.stop();
  });

  test('the corner is the same logical place: the scale is divided out once', async () => {
    assert.deepEqual(await app.invoke('toggle_pip', { enable: true }), { ok: true, value: null });
    const want = { x: 880, y: 300, width: 380, height: 480 };
    assert.deepEqual(await windowRectSettles(app, want), want);
    // On the X server that is 760 x 960 device pixels ending 40 short of
    // the 2560 x 1600 screen's edges.
    const win = await app.xWindow();
    assert.deepEqual([win.x, win.y, win.width, win.height], [1760, 600, 760, 960]);
  });

  test('an enable that is not a boolean is refused before anything happens', async () => {
    const r = await app.invoke('toggle_pip', { enable: 'true' });
    assert.equal(r.ok, false);
    assert.match(r.error, /^invalid args `enable` for command `toggle_pip`: invalid type: /);
  });
});
