// The workspace at the window's default size, 1000 x 700, with both columns
// open: each screen reads right and keeps its controls inside their boxes.
// Every test also leaves a screenshot in e2e/.artifacts/ to look at.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, repoRoot } from './harness.mjs';
import {
  addTag,
  createProfile,
  newNote,
  openNote,
  openStoredNote,
  openSettings,
  chooseTheme,
  waitShown,
  waitHidden,
  answerDialog,
  clickSettled,
  steadyScreenshot,
} from './helpers.mjs';

const artifacts = join(repoRoot, 'e2e', '.artifacts');

// The children of the more-actions menu that take up room, by id or class.
const menuShown = (app) =>
  app.exec(() =>
    Array.from(document.getElementById('actions-dropdown').children)
      .filter((el) => el.getClientRects().length > 0)
      .map((el) => el.id || el.className),
  );

describe('the workspace fits its default window', () => {
  let app;
  let noteId;
  const shot = (name) => steadyScreenshot(app, join(artifacts, `fit-${name}.png`));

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
  after(async () => {
    await app?.stop();
  });

  // Every control of the toolbar as it stands: its id (or class), its box,
  // and whether the pointer finds it at its centre. Nothing is scrolled
  // first: what a person sees is what is measured.
  const toolbarLayout = (app) =>
    app.exec(() => {
      const bar = document.getElementById('editor-toolbar');
      const box = bar.getBoundingClientRect();
      const controls = Array.from(bar.querySelectorAll('button, .tb-indicator'))
        .filter((el) => el.getClientRects().length > 0)
        .map((el) => {
          const r = el.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return {
            id: el.id,
            group: el.closest('.tb-group')
              ? Array.from(bar.querySelectorAll('.tb-group')).indexOf(el.closest('.tb-group'))
              : -1,
            left: r.left,
            right: r.right,
            top: r.top,
            bottom: r.bottom,
            height: r.height,
            hit: Boolean(hit && (hit === el || el.contains(hit))),
          };
        });
      const scrolling = [bar, ...bar.querySelectorAll('*')]
        .filter(
          (el) => el.scrollWidth > el.clientWidth + 1 && ['auto', 'scroll'].includes(getComputedStyle(el).overflowX),
        )
        .map((el) => el.id || el.className);
      return {
        box: { left: box.left, right: box.right, top: box.top, bottom: box.bottom },
        controls,
        scrolling,
        view: [innerWidth, innerHeight],
        columns: [
          document.getElementById('sidebar').getBoundingClientRect().width,
          document.getElementById('notes-list-pane').getBoundingClientRect().width,
        ],
      };
    });

  // Checks one layout: all in view, no sideways strip, the groups whole and
  // in the Part's order row by row, and the format controls on the last row.
  function checkToolbar(layout, rightHand) {
    assert.deepEqual(layout.columns, [260, 320], 'both side columns open');
    assert.deepEqual(layout.scrolling, [], 'nothing in the toolbar scrolls sideways');
    const { box, controls } = layout;
    for (const c of controls) {
      assert.ok(
        c.left >= box.left && c.right <= box.right && c.top >= box.top && c.bottom <= box.bottom,
        `${c.id || 'read-out'} at ${c.left}..${c.right} x ${c.top}..${c.bottom} lies inside the toolbar ${JSON.stringify(box)}`,
      );
      assert.ok(c.right <= layout.view[0] && c.bottom <= layout.view[1], `${c.id} inside the window`);
      if (c.id) assert.ok(c.hit, `${c.id} is under the pointer at its centre`);
    }
    // Rows: controls whose vertical centres lie within half a button.
    const centre = (c) => (c.top + c.bottom) / 2;
    const rowsOf = [];
    for (const c of [...controls].sort((a, b) => centre(a) - centre(b))) {
      const row = rowsOf.find((r) => Math.abs(centre(r[0]) - centre(c)) < 14);
      if (row) row.push(c);
      else rowsOf.push([c]);
    }
    const rowOf = (c) => rowsOf.findIndex((r) => r.includes(c));
    const reading = [...controls].sort((a, b) => rowOf(a) - rowOf(b) || a.left - b.left).map((c) => c.id);
    assert.deepEqual(
      reading,
      controls.map((c) => c.id),
      "row by row, left to right, in the toolbar's order",
    );
    for (const g of new Set(controls.map((c) => c.group).filter((g) => g >= 0))) {
      assert.equal(new Set(controls.filter((c) => c.group === g).map(rowOf)).size, 1, `group ${g} on one row`);
    }
    const tools = controls.filter((c) => c.id.startsWith('tb-'));
    for (const id of rightHand) {
      const c = controls.find((x) => x.id === id);
      assert.ok(c, `${id} shown`);
      assert.equal(rowOf(c), rowsOf.length - 1, `${id} on the last row`);
      assert.equal(Math.round(c.height), Math.round(tools[0].height), `${id} as tall as the tools`);
    }
    return rowsOf.length;
  }

  test('every toolbar tool is in view without scrolling, the format switch on the last row', async () => {
    await shot('editor');
    const layout = await toolbarLayout(app);
    const rows = checkToolbar(layout, ['btn-note-format']);
    const ids = layout.controls.map((c) => c.id).filter((id) => id.startsWith('tb-'));
    assert.deepEqual(ids, [
      'tb-bold',
      'tb-italic',
      'tb-underline',
      'tb-strike',
      'tb-h1',
      'tb-h2',
      'tb-h3',
      'tb-ul',
      'tb-ol',
      'tb-task',
      'tb-table',
      'tb-code',
      'tb-math',
      'tb-file',
      'tb-outline',
      'tb-zoom-out',
      'tb-zoom-in',
      'tb-font-down',
      'tb-font-up',
    ]);
    assert.ok(rows >= 2, `${rows} rows: the editor is too narrow for one`);

    // An HTML page shows its source toggle beside the switch.
    await openStoredNote(app, '<p>Page</p>', { format: 'html', title: 'Page' });
    await shot('editor-html');
    checkToolbar(await toolbarLayout(app), ['btn-note-format', 'btn-toggle-html-source']);

    // And the same in the dark theme.
    await openNote(app, noteId);
    await openSettings(app);
    await chooseTheme(app, 'dark');
    await app.click('#btn-close-settings');
    await waitShown(app, 'active-note-view');
    await shot('editor-dark');
    checkToolbar(await toolbarLayout(app), ['btn-note-format']);
    await openSettings(app);
    await chooseTheme(app, 'light');
    await app.click('#btn-close-settings');
    await waitShown(app, 'active-note-view');
  });

  test("a long tag on a note's card ends in an ellipsis inside the card, and the date keeps to one line", async () => {
    await addTag(app, 'an-uncommonly-long-tag-for-the-household-budget');
    await shot('long-tag');
    const card = await app.exec(
      (id) => {
        const el = document.querySelector(`#notes-list .note-card[data-id="${id}"]`);
        const tag = el.querySelector('.note-card-tag');
        const date = el.querySelector('.note-card-date');
        const lines = document.createRange();
        lines.selectNodeContents(date);
        const box = el.getBoundingClientRect();
        const t = tag.getBoundingClientRect();
        return {
          dateLines: new Set(Array.from(lines.getClientRects(), (l) => Math.round(l.top))).size,
          ellipsis: getComputedStyle(tag).textOverflow,
          cut: tag.scrollWidth > tag.clientWidth,
          inside:
            t.left >= box.left && t.right <= box.right - el.clientLeft - parseFloat(getComputedStyle(el).paddingRight),
        };
      },
      [noteId],
    );
    assert.deepEqual(card, { dateLines: 1, ellipsis: 'ellipsis', cut: true, inside: true });
  });

  test('the more-actions menu of a note outside the trash ends with its last item, not a divider', async () => {
    await openMenu();
    await shot('more-actions');
    const items = await menuShown(app);
    await closeMenu();
    assert.equal(items.at(-1), 'action-edit-tags');
    assert.equal(items.filter((c) => c === 'dropdown-divider').length, 1);
  });

  test("the task lists' create field shows its whole placeholder", async () => {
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

  test("the task search's magnifier and the hint's light bulb are drawn as colour emoji", async () => {
    // Drawn in black in each field's own font: a colour emoji font gives
    // coloured pixels, a missing one an empty box or a black outline.
    const colouredPixels = (css) =>
      app.exec(
        (sel) => {
          const el = document.querySelector(sel);
          const glyph = [...(el.placeholder || el.textContent)][0];
          const canvas = document.createElement('canvas');
          canvas.width = canvas.height = 64;
          const ctx = canvas.getContext('2d');
          ctx.font = `40px ${getComputedStyle(el).fontFamily}`;
          ctx.textBaseline = 'top';
          ctx.fillStyle = '#000000';
          ctx.fillText(glyph, 8, 8);
          const d = ctx.getImageData(0, 0, 64, 64).data;
          let coloured = 0;
          for (let i = 0; i < d.length; i += 4) {
            if (d[i + 3] > 128 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 60)
              coloured++;
          }
          return [glyph, coloured > 50];
        },
        [css],
      );
    const seen = [await colouredPixels('#task-search-input')];
    await clickSettled(app, '#tasks-list-container .task-group-card');
    await waitShown(app, 'task-group-details-view');
    seen.push(await colouredPixels('#task-group-details-view .task-details-hints'));
    await app.click('#btn-back-to-tasks');
    await waitShown(app, 'tasks-view');
    assert.deepEqual(seen, [
      ['\u{1F50D}', true],
      ['\u{1F4A1}', true],
    ]);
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
        return [
          cs.color,
          cs.backgroundColor,
          cs.borderTopColor,
          cs.borderTopWidth,
          cs.fontSize,
          cs.fontWeight,
          cs.paddingLeft,
          Math.round(el.getBoundingClientRect().height),
        ];
      };
      return {
        restore: [look('.btn-restore-note'), look('.btn-restore-task')],
        remove: [look('.btn-delete-note-perm'), look('.btn-delete-task-perm')],
      };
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
        inner: [
          r.left + parseFloat(cs.borderLeftWidth) + parseFloat(cs.paddingLeft),
          r.right - parseFloat(cs.borderRightWidth) - parseFloat(cs.paddingRight),
        ],
        buttons: Array.from(box.querySelectorAll('button'), (b) => {
          const br = b.getBoundingClientRect();
          return [b.textContent, br.left, br.right];
        }),
      };
    });
    assert.equal(banner.text, 'This note is in the Trash.');
    assert.equal(banner.lines, 1);
    for (const [label, left, right] of banner.buttons) {
      assert.ok(
        left >= banner.inner[0] - 0.5 && right <= banner.inner[1] + 0.5,
        `${label} at ${left}..${right}, inside ${banner.inner.join('..')}`,
      );
    }
    await openMenu();
    await shot('more-actions-trashed');
    const items = await menuShown(app);
    await closeMenu();
    assert.deepEqual(items.slice(-2), ['dropdown-divider', 'action-delete-forever']);
  });
});
