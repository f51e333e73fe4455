// The workspace layout in the real window: picture-in-picture with the
// window's own size, the narrow-window breakpoint, the collapse and expand
// controls and the drag handles.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { createProfile, newNote, openNote, windowRectSettles } from './helpers.mjs';

// Whether each element (by CSS selector) takes up room on the page.
const shown = (app, selectors) =>
  app.exec(
    (list) =>
      list.map((sel) => {
        const el = document.querySelector(sel);
        return !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
      }),
    [selectors],
  );

// Whether a person sees each element: the point at its centre lies inside
// the window and hits the element (not something clipping or covering it).
const seen = (app, selectors) =>
  app.exec(
    (list) =>
      list.map((sel) => {
        const el = document.querySelector(sel);
        if (!el) return false;
        const r = el.getBoundingClientRect();
        const x = r.left + r.width / 2;
        const y = r.top + r.height / 2;
        if (r.width < 1 || r.height < 1 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
        const hit = document.elementFromPoint(x, y);
        return !!hit && (hit === el || el.contains(hit));
      }),
    [selectors],
  );

// In the narrow layout the sidebar is moved out of view rather than hidden.
// It slides in and out; waits until it has arrived.
const sidebarSettles = (app, inView) =>
  app.waitFor(
    (want) => {
      const r = document.getElementById('sidebar').getBoundingClientRect();
      return want ? r.left === 0 : r.right <= 0;
    },
    [inView],
    { message: 'sidebar ' + (inView ? 'in' : 'out of') + ' view' },
  );

const widths = (app) =>
  app.exec(() => ['sidebar', 'notes-list-pane'].map((id) => document.getElementById(id).offsetWidth));

// The columns animate their width (0.2 s, slower under software
// rendering): waits for the widths asked for, then answers what is there.
async function settledWidths(app, want) {
  await app
    .waitFor(
      (w) => {
        const now = ['sidebar', 'notes-list-pane'].map((id) => document.getElementById(id).offsetWidth);
        return now[0] === w[0] && now[1] === w[1];
      },
      [want],
      { timeout: 5000 },
    )
    .catch(() => {});
  return widths(app);
}

describe('layout', () => {
  let app;
  let noteId;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'fay', 'pw');
    noteId = await newNote(app, 'Groceries', 'milk');
  });
  after(async () => {
    await app?.stop();
  });

  test('a restart-fresh workspace has 260 and 320 pixel columns', async () => {
    assert.deepEqual(await widths(app), [260, 320]);
  });

  test('picture-in-picture takes its layout and the small window, and restores', async () => {
    await app.click('#btn-fullscreen-toggle');
    await app.click('#tb-outline');
    assert.deepEqual(
      await app.exec(() => [
        document.getElementById('app-screen').classList.contains('fullscreen-editor'),
        document.getElementById('editor-outline').classList.contains('hidden'),
      ]),
      [true, false],
    );

    await app.click('#btn-pip-toggle');
    await app.waitFor(() => document.body.classList.contains('pip-mode'));
    const rect = await windowRectSettles(app, { width: 380, height: 480 });
    assert.deepEqual([rect.width, rect.height], [380, 480]);
    await app.waitFor(() => innerWidth === 380, [], { message: 'the page did not follow the small window' });
    assert.deepEqual(
      await app.exec(() => [
        document.getElementById('app-screen').classList.contains('fullscreen-editor'),
        document.getElementById('btn-fullscreen-toggle').classList.contains('active'),
        document.getElementById('editor-outline').classList.contains('hidden'),
        document.getElementById('tb-outline').classList.contains('active'),
        getComputedStyle(document.getElementById('rich-editor')).fontSize,
      ]),
      [false, false, true, false, '14px'],
    );
    assert.deepEqual(
      await shown(app, [
        '#sidebar',
        '#notes-list-pane',
        '#resizer-sidebar-1',
        '#note-title-input',
        '#note-tags-container',
        '#btn-more-actions',
        '#btn-favorite',
        '#tb-bold',
        '#tb-table',
        '#btn-pip-toggle',
        '#tb-ul',
        '#tb-ol',
        '#tb-task',
        '#rich-editor',
        '#note-save-status',
        '#zoom-indicator',
      ]),
      [false, false, false, false, false, false, false, false, false, true, true, true, true, true, true, true],
    );
    // The note header keeps its left-hand controls in sight beside the button.
    assert.deepEqual(
      await seen(app, [
        '#active-note-view .btn-hamburger-toggle',
        '#note-save-status .status-indicator',
        '#active-note-view .editor-header-left .badge-encrypted',
        '#btn-pip-toggle',
      ]),
      [true, true, true, true],
    );
    // The list buttons still work in the small window.
    await app.click('#rich-editor');
    await app.click('#tb-ul');
    assert.equal(await app.exec(() => !!document.querySelector('#rich-editor ul li')), true);

    await app.click('#btn-pip-toggle');
    await app.waitFor(() => !document.body.classList.contains('pip-mode'));
    const back = await windowRectSettles(app, { width: 1000, height: 700 });
    assert.deepEqual([back.width, back.height], [1000, 700]);
    await app.waitFor(() => innerWidth === 1000, [], { message: 'the page did not follow the restored window' });
    // Neither full screen nor the outline comes back.
    assert.deepEqual(
      await app.exec(() => [
        document.getElementById('app-screen').classList.contains('fullscreen-editor'),
        document.getElementById('editor-outline').classList.contains('hidden'),
      ]),
      [false, true],
    );
    assert.deepEqual(await shown(app, ['#sidebar', '#notes-list-pane', '#note-title-input', '#btn-more-actions']), [
      true,
      true,
      true,
      true,
    ]);
  });

  test('picture-in-picture from the task dashboard shows the task view', async () => {
    await app.click('#nav-tasks');
    await app.waitFor(() => !document.getElementById('tasks-view').classList.contains('hidden'));
    await app.click('#btn-pip-tasks-toggle');
    await app.waitFor(() => document.body.classList.contains('pip-mode') && innerWidth === 380);
    assert.deepEqual(
      await shown(app, ['#tasks-view', '#btn-pip-tasks-toggle', '#task-search-input', '#tasks-view-title']),
      [true, true, false, false],
    );
    await app.click('#btn-pip-tasks-toggle');
    await app.waitFor(() => !document.body.classList.contains('pip-mode'));
    await app.click('#nav-notes');
  });

  test("picture-in-picture from a list keeps every item's whole text in its field", async (t) => {
    t.after(async () => {
      if (await app.exec(() => document.body.classList.contains('pip-mode'))) {
        await app.click('#btn-pip-details-toggle');
        await app.waitFor(() => innerWidth === 1000);
      }
      await app.exec(() => document.getElementById('nav-notes').click());
    });
    // Fields that fail to show their whole text, by item id.
    const cutNow = () =>
      [...document.querySelectorAll('#task-details-card textarea')]
        .filter((f) => f.scrollHeight > f.clientHeight + 1)
        .map((f) => f.closest('.subtask-row')?.dataset.subId ?? 'new');
    // The fields follow a new width once the page has laid out again.
    const cut = async () => {
      await app
        .waitFor(
          () =>
            [...document.querySelectorAll('#task-details-card textarea')].every(
              (f) => f.scrollHeight <= f.clientHeight + 1,
            ),
          [],
          { timeout: 3000 },
        )
        .catch(() => {});
      return app.exec(cutNow);
    };
    await app.click('#nav-tasks');
    await app.waitFor(() => document.querySelector('.task-group-card[data-id="group_const_2"]'));
    await app.click('.task-group-card[data-id="group_const_2"]');
    await app.waitFor(() => !document.getElementById('task-group-details-view').classList.contains('hidden'));
    assert.deepEqual(await cut(), []);
    await app.click('#btn-pip-details-toggle');
    await app.waitFor(() => document.body.classList.contains('pip-mode') && innerWidth === 380);
    assert.deepEqual(await cut(), []);
    await app.click('#btn-pip-details-toggle');
    await app.waitFor(() => !document.body.classList.contains('pip-mode') && innerWidth === 1000);
    assert.deepEqual(await cut(), []);
  });

  test('at 768 pixels the list and the editor take turns; at 769 both show', async (t) => {
    t.after(async () => {
      await app.exec(() => document.getElementById('nav-notes').click());
      await app.wd('POST', '/window/rect', { width: 1000, height: 700 });
      await app.waitFor(() => innerWidth === 1000);
      // Out of the narrow layout the list narrows from the whole width to its
      // column (0.2 s); the next test's first clicks are on it and beside it.
      await settledWidths(app, [260, 320]);
    });
    await app.wd('POST', '/window/rect', { width: 768, height: 700 });
    await app.waitFor(() => innerWidth === 768);
    await app.exec(() => document.getElementById('app-screen').classList.remove('show-editor'));
    await sidebarSettles(app, false);
    assert.deepEqual(await shown(app, ['#notes-list-pane', '#editor-panel']), [true, false]);
    assert.equal((await widths(app))[1], 768);
    assert.deepEqual(await shown(app, ['#resizer-sidebar-1', '#resizer-sidebar-2']), [false, false]);

    await openNote(app, noteId);
    await app.waitFor(() => document.getElementById('app-screen').classList.contains('show-editor'));
    assert.deepEqual(await shown(app, ['#notes-list-pane', '#editor-panel', '#btn-sidebar-toggle']), [
      false,
      true,
      true,
    ]);
    await app.click('#btn-sidebar-toggle');
    assert.deepEqual(await shown(app, ['#notes-list-pane', '#editor-panel']), [true, false]);

    // The navigation comes in over the list, and choosing Tasks shows the tasks.
    await app.click('#notes-list-pane .narrow-sidebar-toggle');
    await sidebarSettles(app, true);
    await app.click('#nav-tasks');
    await app.waitFor(() => !document.getElementById('tasks-view').classList.contains('hidden'));
    await sidebarSettles(app, false);
    assert.deepEqual(await shown(app, ['#tasks-view', '#notes-list-pane']), [true, false]);
    await app.exec(() => document.getElementById('nav-notes').click());

    await app.wd('POST', '/window/rect', { width: 769, height: 700 });
    await app.waitFor(() => innerWidth === 769);
    assert.deepEqual(await shown(app, ['#sidebar', '#notes-list-pane', '#editor-panel', '#btn-sidebar-toggle']), [
      true,
      true,
      true,
      false,
    ]);
  });

  test('the hamburger collapses both columns and opens them again', async () => {
    await openNote(app, noteId);
    const header = '#active-note-view .editor-header';
    await app.click(`${header} .btn-hamburger-toggle`);
    assert.deepEqual(await settledWidths(app, [60, 0]), [60, 0]);
    assert.deepEqual(
      await shown(app, [
        `${header} .expand-sidebar-1-alt`,
        `${header} .expand-sidebar-2`,
        '#btn-expand-sidebar-1',
        '#resizer-sidebar-1',
        '#resizer-sidebar-2',
      ]),
      [true, true, false, false, false],
    );
    // The rail keeps its footer (the way to the settings) at the bottom.
    assert.equal(
      await app.exec(() => Math.round(document.querySelector('.sidebar-footer').getBoundingClientRect().bottom)),
      await app.exec(() => innerHeight),
    );
    await app.click(`${header} .btn-hamburger-toggle`);
    assert.deepEqual(await settledWidths(app, [260, 320]), [260, 320]);
    assert.deepEqual(
      await shown(app, [
        `${header} .expand-sidebar-1-alt`,
        `${header} .expand-sidebar-2`,
        '#resizer-sidebar-1',
        '#resizer-sidebar-2',
      ]),
      [false, false, true, true],
    );

    // Only the sidebar collapsed: its expand button shows in the list header.
    await app.click('#btn-collapse-sidebar-1');
    assert.deepEqual(await settledWidths(app, [60, 320]), [60, 320]);
    assert.deepEqual(
      await shown(app, ['#btn-expand-sidebar-1', `${header} .expand-sidebar-1-alt`, '.sidebar-brand', '.nav-label']),
      [true, false, false, false],
    );
    await app.click('#btn-expand-sidebar-1');
    assert.deepEqual(await settledWidths(app, [260, 320]), [260, 320]);
    await app.click('#btn-collapse-sidebar-2');
    assert.deepEqual(await settledWidths(app, [260, 0]), [260, 0]);
    await app.click(`${header} .expand-sidebar-2`);
    assert.deepEqual(await settledWidths(app, [260, 320]), [260, 320]);
  });

  test('the drag handles resize, snap and stop at their limits', async () => {
    const drag = async (handle, x) => {
      const el = await app.find(handle);
      await app.wd('POST', '/actions', {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [
              { type: 'pointerMove', origin: el, x: 0, y: 0 },
              { type: 'pointerDown', button: 0 },
              { type: 'pointerMove', origin: 'viewport', x, y: 300, duration: 100 },
              { type: 'pointerUp', button: 0 },
            ],
          },
        ],
      });
      await app.wd('DELETE', '/actions');
    };
    await drag('#resizer-sidebar-1', 350);
    assert.deepEqual(await settledWidths(app, [350, 320]), [350, 320]);
    await drag('#resizer-sidebar-1', 900);
    assert.deepEqual(await settledWidths(app, [400, 320]), [400, 320]);
    await drag('#resizer-sidebar-1', 100);
    assert.deepEqual(await settledWidths(app, [60, 320]), [60, 320]);
    assert.equal(await app.exec(() => document.getElementById('sidebar').classList.contains('collapsed')), true);
    // The handle stays and drags the sidebar back out.
    await drag('#resizer-sidebar-1', 260);
    assert.deepEqual(await settledWidths(app, [260, 320]), [260, 320]);
    await drag('#resizer-sidebar-2', 300);
    assert.deepEqual(await settledWidths(app, [260, 0]), [260, 0]);
    assert.equal(
      await app.exec(() => document.getElementById('notes-list-pane').classList.contains('collapsed')),
      true,
    );
    await drag('#resizer-sidebar-2', 900);
    assert.deepEqual(await settledWidths(app, [260, 500]), [260, 500]);
    assert.equal(
      await app.exec(() => document.getElementById('notes-list-pane').classList.contains('collapsed')),
      false,
    );
  });
});
