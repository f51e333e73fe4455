// The workspace at the window's default size, 1000 x 700, with both columns
// open: each screen reads right and keeps its controls inside their boxes.
// Every test also leaves a screenshot in e2e/.artifacts/ to look at.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, repoRoot, sleep } from './harness.mjs';
import { createProfile, newNote, openNote, waitShown, waitHidden, answerDialog } from './helpers.mjs';

const artifacts = join(repoRoot, 'e2e', '.artifacts');

// The children of the more-actions menu that take up room, by id or class.
const menuShown = (app) => app.exec(() => Array.from(document.getElementById('actions-dropdown').children)
  .filter((el) => el.getClientRects().length > 0).map((el) => el.id || el.className));

describe('the workspace fits its default window', () => {
  let app;
  let noteId;
  // Dialogs fade and the sidebar's sub-menus slide: the picture kept is the
  // first that two captures in a row agree on (a blinking caret may keep
  // them apart; then the last one is kept).
  async function shot(name) {
    let last = null;
    for (let i = 0; i < 12; i++) {
      const png = await app.screenshot(join(artifacts, `fit-${name}.png`));
      if (last && png.equals(last)) return;
      last = png;
      await sleep(250);
    }
  }

  async function openMenu() {
    await app.click('#btn-more-actions');
    await waitShown(app, 'actions-dropdown');
  }
  async function closeMenu() {
    await app.exec(() => document.body.click());
    await waitHidden(app, 'actions-dropdown');
  }

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Fit', 'pw');
    noteId = await newNote(app, 'Shopping list', 'Milk, eggs and bread');
    assert.deepEqual(await app.exec(() => [innerWidth, innerHeight]), [1000, 700]);
  });
  after(async () => { await app?.stop(); });

  test('the note toolbar takes at most two rows, and a person can reach every tool', async () => {
    await shot('editor');
    const tools = await app.exec(() => Array.from(document.querySelectorAll('#editor-toolbar button'))
      .filter((b) => !b.classList.contains('hidden')).map((b) => b.id));
    // Rows: the controls' vertical centres, apart by more than half a button.
    const centres = await app.exec(() => Array.from(document.querySelectorAll('#editor-toolbar button, #editor-toolbar .tb-indicator'))
      .filter((el) => el.getClientRects().length > 0)
      .map((el) => { const r = el.getBoundingClientRect(); return r.top + r.height / 2; }).sort((a, b) => a - b));
    const rows = centres.filter((c, i) => i === 0 || c - centres[i - 1] > 14).length;
    assert.ok(rows <= 2, `${rows} rows`);
    // Each tool, brought into view the way a scroll bar does, is there under the pointer.
    const unreachable = await app.exec((ids) => ids.filter((id) => {
      const el = document.getElementById(id);
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return !(r.width >= 20 && hit && (hit === el || el.contains(hit)));
    }), [tools]);
    await app.exec(() => { document.querySelector('#editor-toolbar .tb-tools').scrollLeft = 0; });
    assert.deepEqual(unreachable, []);
    assert.ok(tools.length >= 20, `${tools.length} tools`);
  });

  test('the more-actions menu of a note outside the trash ends with its last item, not a divider', async () => {
    await openMenu();
    await shot('more-actions');
    const items = await menuShown(app);
    await closeMenu();
    assert.equal(items.at(-1), 'action-edit-tags');
    assert.equal(items.filter((c) => c === 'dropdown-divider').length, 1);
  });

  test('the task lists\' create field shows its whole placeholder', async () => {
    // The note goes to the trash first, for the tests below.
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    await app.click('.nav-item[data-nav="tasks"]');
    await waitShown(app, 'tasks-view');
    await app.click('#btn-show-create-task');
    await waitShown(app, 'create-task-container');
    await shot('tasks');
    const fit = await app.exec(() => {
      const field = document.getElementById('task-title-input');
      const cs = getComputedStyle(field);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      return {
        text: ctx.measureText(field.placeholder).width,
        room: field.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight),
      };
    });
    assert.ok(fit.text <= fit.room, `placeholder ${fit.text} px in ${fit.room} px`);
  });

  test('the trash page gives notes and task lists one style of button', async () => {
    await app.click('.task-group-card .btn-delete-group');
    await waitShown(app, 'global-dialog-modal');
    await answerDialog(app, 'ok');
    await app.click('.nav-item[data-nav="trash"]');
    await waitShown(app, 'trash-page-view');
    await app.waitFor(() => document.querySelector('#trash-items-list .btn-restore-task'));
    await shot('trash-page');
    const looks = await app.exec(() => {
      const look = (sel) => {
        const el = document.querySelector('#trash-items-list ' + sel);
        const cs = getComputedStyle(el);
        return [cs.color, cs.backgroundColor, cs.borderTopColor, cs.borderTopWidth, cs.fontSize, cs.fontWeight,
          cs.paddingLeft, Math.round(el.getBoundingClientRect().height)];
      };
      return { restore: [look('.btn-restore-note'), look('.btn-restore-task')],
        remove: [look('.btn-delete-note-perm'), look('.btn-delete-task-perm')] };
    });
    assert.deepEqual(looks.restore[1], looks.restore[0], 'Restore');
    assert.deepEqual(looks.remove[1], looks.remove[0], 'Delete');
  });

  test('a trashed note\'s banner reads on one line, its buttons inside, and its menu ends with "Delete Permanently"', async () => {
    await openNote(app, noteId);
    await waitShown(app, 'trash-banner');
    await shot('trashed-note');
    const banner = await app.exec(() => {
      const box = document.getElementById('trash-banner');
      const text = box.querySelector('span');
      const range = document.createRange();
      range.selectNodeContents(text);
      const cs = getComputedStyle(box);
      const r = box.getBoundingClientRect();
      return {
        text: text.textContent,
        lines: new Set(Array.from(range.getClientRects(), (l) => Math.round(l.top))).size,
        inner: [r.left + parseFloat(cs.borderLeftWidth) + parseFloat(cs.paddingLeft),
          r.right - parseFloat(cs.borderRightWidth) - parseFloat(cs.paddingRight)],
        buttons: Array.from(box.querySelectorAll('button'), (b) => {
          const br = b.getBoundingClientRect();
          return [b.textContent, br.left, br.right];
        }),
      };
    });
    assert.equal(banner.text, 'This note is in the Trash.');
    assert.equal(banner.lines, 1);
    for (const [label, left, right] of banner.buttons) {
      assert.ok(left >= banner.inner[0] - 0.5 && right <= banner.inner[1] + 0.5,
        `${label} at ${left}..${right}, inside ${banner.inner.join('..')}`);
    }
    await openMenu();
    await shot('more-actions-trashed');
    const items = await menuShown(app);
    await closeMenu();
    assert.deepEqual(items.slice(-2), ['dropdown-divider', 'action-delete-forever']);
  });
});
