// The page's shared parts in the real window: the three dialogs answer
// through their buttons and keys, the save indicator, and the first paint
// that follows the stored theme.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, Keys } from './harness.mjs';
import { dialog, shown, waitShown, waitHidden, sleep } from './workspace-helpers.mjs';

describe('the page in one running program', () => {
  let app;
  before(async () => { app = await startApp({ waitFor: '#auth-screen' }); });
  after(async () => { await app?.stop(); });

  // Opens a dialog through the page's own module; its answer is kept in
  // window.__answers[slot] once it settles ("(null)" and "(undefined)" stand
  // for those values, which do not cross the driver intact).
  const open = (call, slot) => app.exec(async (c, s) => {
    const m = await import('/main.js');
    window.__answers = window.__answers || {};
    delete window.__answers[s];
    window.__settled = window.__settled || {};
    window.__settled[s] = 0;
    m[c.fn](...c.args).then((v) => { window.__answers[s] = v === undefined ? '(undefined)' : v === null ? '(null)' : v; window.__settled[s] += 1; });
    return true;
  }, [call, slot]);
  const answer = async (slot) => {
    await app.waitFor((s) => window.__answers && s in window.__answers, [slot], { message: `dialog ${slot} did not settle` });
    return app.exec((s) => window.__answers[s], [slot]);
  };

  test('confirm answers true for OK, false for Cancel and for the close mark', async () => {
    for (const [button, want] of [['btn-global-dialog-ok', true], ['btn-global-dialog-cancel', false], ['btn-global-dialog-close', false]]) {
      await open({ fn: 'showConfirm', args: ['Go on?'] }, button);
      const d = await dialog(app);
      assert.deepEqual(d, { title: 'Confirm', message: 'Go on?', input: false, cancel: true });
      await app.pressKeys(Keys.Enter);
      await app.pressKeys(Keys.Escape);
      await sleep(100);
      assert.equal(await shown(app, 'global-dialog-modal'), true, 'keys do not answer a confirmation');
      await app.click('#' + button);
      assert.equal(await answer(button), want, button);
      await waitHidden(app, 'global-dialog-modal');
    }
  });

  test('alert shows only OK and resolves for OK and the close mark; keys do nothing', async () => {
    for (const button of ['btn-global-dialog-ok', 'btn-global-dialog-close']) {
      await open({ fn: 'showAlert', args: ['<b>Done</b> & dusted', 'Notice'] }, button);
      const d = await dialog(app);
      assert.deepEqual(d, { title: 'Notice', message: '<b>Done</b> & dusted', input: false, cancel: false });
      assert.equal(await app.exec(() => document.querySelectorAll('#global-dialog-message b').length), 0, 'plain text');
      // Enter and Escape do not answer an alert, nor does a click on the backdrop.
      await app.pressKeys(Keys.Enter);
      await app.pressKeys(Keys.Escape);
      await app.exec(() => document.getElementById('global-dialog-modal').click());
      await sleep(150);
      assert.equal(await shown(app, 'global-dialog-modal'), true);
      await app.click('#' + button);
      assert.equal(await answer(button), '(undefined)');
    }
  });

  test('prompt: default and title shown, Enter answers the text as typed, Escape answers null', async () => {
    await open({ fn: 'showPrompt', args: ['Rows x columns:', '3x3', 'Insert Table'] }, 'enter');
    const d = await dialog(app);
    assert.deepEqual(d, { title: 'Insert Table', message: 'Rows x columns:', input: true, cancel: true });
    assert.equal(await app.property('#global-dialog-input', 'value'), '3x3');
    assert.equal(await app.exec(() => document.activeElement.id), 'global-dialog-input');
    await app.type('#global-dialog-input', '  ');
    await app.pressKeys(Keys.Enter);
    assert.equal(await answer('enter'), '3x3  ', 'untrimmed');

    await open({ fn: 'showPrompt', args: ['Name?', 'x'] }, 'escape');
    assert.equal((await dialog(app)).title, 'Prompt');
    await app.pressKeys(Keys.Escape);
    assert.equal(await answer('escape'), '(null)');

    await open({ fn: 'showPrompt', args: ['Empty?'] }, 'empty');
    await dialog(app);
    assert.equal(await app.property('#global-dialog-input', 'value'), '');
    await app.click('#btn-global-dialog-ok');
    assert.equal(await answer('empty'), '', 'an empty field is empty text, not null');

    await open({ fn: 'showPrompt', args: ['Cancel?', 'kept'] }, 'cancel');
    await dialog(app);
    await app.click('#btn-global-dialog-cancel');
    assert.equal(await answer('cancel'), '(null)');
  });

  test('after two prompts a third settles only its own promise, once', async () => {
    await open({ fn: 'showPrompt', args: ['One', 'a'] }, 'p1');
    await dialog(app);
    await app.pressKeys(Keys.Enter);
    await answer('p1');
    await open({ fn: 'showPrompt', args: ['Two', 'b'] }, 'p2');
    await dialog(app);
    await app.click('#btn-global-dialog-cancel');
    await answer('p2');
    await open({ fn: 'showPrompt', args: ['Three', 'c'] }, 'p3');
    await dialog(app);
    await app.pressKeys(Keys.Enter);
    assert.equal(await answer('p3'), 'c');
    await waitHidden(app, 'global-dialog-modal');
    assert.deepEqual(await app.exec(() => window.__settled), { ...(await app.exec(() => window.__settled)), p1: 1, p2: 1, p3: 1 });
    assert.deepEqual(await app.exec(() => [window.__answers.p1, window.__answers.p2]), ['a', '(null)']);
  });

  test('the save indicator', async () => {
    const look = () => app.exec(() => {
      const ind = document.querySelector('#note-save-status .status-indicator');
      return { cls: ind.className, text: ind.textContent.trim(), spinner: Boolean(ind.querySelector('.spinner')), dot: ind.querySelector('.status-dot')?.className || null };
    });
    assert.deepEqual(await look(), { cls: 'status-indicator saved', text: 'Saved', spinner: false, dot: 'status-dot green' }, 'at start');
    const set = (...a) => app.exec(async (args) => (await import('/main.js')).setSaveStatus(...args), [a]);
    await set('saving', 'Encrypting image...');
    assert.deepEqual(await look(), { cls: 'status-indicator saving', text: 'Encrypting image...', spinner: true, dot: null });
    await set('failed');
    assert.deepEqual(await look(), { cls: 'status-indicator failed', text: 'Failed', spinner: false, dot: 'status-dot red' });
    await set('unknown');
    assert.equal((await look()).text, 'Failed', 'another status changes nothing');
    await set('saved');
    assert.equal((await look()).text, 'Saved');
  });

  test('the first paint follows the stored theme', async () => {
    const paint = () => app.exec(() => ({
      cls: document.documentElement.className,
      bg: getComputedStyle(document.documentElement).backgroundColor,
    }));
    for (const [stored, cls, bg] of [['dark', 'theme-dark', 'rgb(0, 0, 0)'], ['light', 'theme-light', 'rgb(255, 255, 255)'], ['blue', '', null]]) {
      await app.exec((v) => localStorage.setItem('tisko-notes-theme', v), [stored]);
      await app.reload();
      await waitShown(app, 'auth-screen');
      const p = await paint();
      assert.equal(p.cls, cls, stored);
      if (bg) assert.equal(p.bg, bg, stored);
    }
    await app.exec(() => localStorage.removeItem('tisko-notes-theme'));
    await app.reload();
    assert.equal((await paint()).cls, '', 'nothing stored: no class, the desktop decides');
  });
});
