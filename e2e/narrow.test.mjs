// The narrow-window layout (768 px and less) in the real window: whatever
// view of the editor panel a person chose stays in sight when the window
// narrows, each view can be reached from the narrow navigation and left for
// the note list again, nothing leaves the window without a control in it,
// and the keyboard reaches the navigation and nothing out of sight.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, Keys } from './harness.mjs';
import {
  acceptDialog,
  atRest,
  clickSettled,
  createProfile,
  inSight,
  newNote,
  outOfReach,
  settled,
  tabStops,
  tabTo,
  throughNarrowNav,
  waitShown,
  windowSize,
} from './helpers.mjs';

const NARROW = [768, 700, 380];
const HEIGHT = 700;

// Whether one of the names `inSight` answered is `what`: an id ("#x"), a
// class (".x") or a title.
const has = (names, what) =>
  names.some((n) => {
    const sel = n.slice(0, n.indexOf(' "'));
    if (what.startsWith('#')) return sel === what;
    if (what.startsWith('.')) return (sel + '.').includes(what + '.');
    return n.includes(`"${what}"`);
  });

const navOut = (app) =>
  app.waitFor(() => document.getElementById('sidebar').getBoundingClientRect().right <= 0, [], {
    message: 'the navigation did not leave',
  });

// Sets the window's size, and waits until the columns have stopped moving:
// the note list's width follows the window's, and a narrow window's
// navigation slides out.
async function windowWidth(app, width) {
  await windowSize(app, width, HEIGHT);
  if (width <= 768) await navOut(app);
  await atRest(app);
}

// The wide window on the note list, with no note open.
async function fromTheNotes(app) {
  await windowWidth(app, 1000);
  await app.click('#nav-notes');
  await waitShown(app, 'no-note-view');
}

async function listInSight(app) {
  const list = await inSight(app, '#notes-list-pane');
  assert.ok(has(list, '#search-input') && has(list, '#btn-new-note'), `the note list in sight: ${list}`);
}

describe('the narrow layout keeps the chosen view in sight', () => {
  let app;

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Narrow', 'pw');
    // Something of each kind in the trash, for the trash page to show.
    await newNote(app, 'Old plans', 'Nothing left to do');
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    await app.click('#nav-tasks');
    await waitShown(app, 'tasks-view');
    await clickSettled(app, '#tasks-list-container .task-group-card .btn-delete-group');
    await acceptDialog(app);
    await app.waitFor(() => document.querySelectorAll('#tasks-list-container .task-group-card').length === 4, [], {
      message: 'the task list did not go to the trash',
    });
    // The note opened above left the editor panel chosen; the narrow
    // navigation's Notes chooses the list, where every test begins.
    await windowWidth(app, 700);
    await throughNarrowNav(app, '#nav-notes');
    await fromTheNotes(app);
  });
  after(async () => {
    await app?.stop();
  });

  // Each view of the editor panel: how it is chosen, a control of it that
  // shows it is there, and the way back to the note list.
  const VIEWS = [
    {
      name: 'the task lists',
      id: 'tasks-view',
      mark: '#btn-show-create-task',
      choose: async () => {
        await app.click('#nav-tasks');
        await waitShown(app, 'tasks-view');
      },
      back: () => throughNarrowNav(app, '#nav-notes'),
    },
    {
      name: 'a task list',
      id: 'task-group-details-view',
      mark: '#btn-back-to-tasks',
      choose: async () => {
        await app.click('#nav-tasks');
        await waitShown(app, 'tasks-view');
        await clickSettled(app, '#tasks-list-container .task-group-card');
        await waitShown(app, 'task-group-details-view');
      },
      back: () => throughNarrowNav(app, '#nav-notes'),
    },
    {
      name: 'the settings',
      id: 'settings-view',
      mark: '#btn-close-settings',
      choose: async () => {
        await app.click('#btn-settings-toggle');
        await waitShown(app, 'settings-view');
      },
      back: () => app.click('#btn-close-settings'),
    },
    {
      name: 'the trash page',
      id: 'trash-page-view',
      mark: '#btn-empty-trash-page',
      choose: async () => {
        await app.click('#nav-trash');
        await waitShown(app, 'trash-page-view');
      },
      back: () => app.click('#trash-page-view .mobile-back-button'),
    },
  ];

  const viewInSight = async (view) => {
    // The trash page's last button may lie below a short window's edge.
    await app.exec((id) => document.getElementById(id).scrollTo?.(0, 0), [view.id]);
    const seen = await inSight(app, '#' + view.id);
    if (!has(seen, view.mark))
      await app.exec((css) => document.querySelector(css).scrollIntoView({ block: 'center' }), [view.mark]);
    const now = await inSight(app, '#' + view.id);
    assert.ok(has(now, view.mark), `${view.mark} of ${view.name} in sight; in the window: ${await inSight(app)}`);
  };

  for (const view of VIEWS) {
    for (const width of NARROW) {
      test(`${view.name}, chosen at 1000 px, stays in sight at ${width} px and leads back to the notes`, async () => {
        await fromTheNotes(app);
        await view.choose();
        await windowWidth(app, width);
        await viewInSight(view);
        assert.deepEqual(await outOfReach(app, '#' + view.id), []);

        // Widened again, the view and the navigation are whole.
        await windowWidth(app, 1000);
        await viewInSight(view);
        const nav = await inSight(app, '#sidebar');
        for (const id of ['#nav-notes', '#nav-tasks', '#nav-trash']) assert.ok(has(nav, id), `${id} in sight: ${nav}`);

        await windowWidth(app, width);
        await viewInSight(view);
        await view.back();
        await navOut(app);
        await listInSight(app);
      });
    }
  }

  for (const width of [768, 380]) {
    test(`at ${width} px the narrow navigation's Trash shows the trash page, and its back button the trashed notes`, async () => {
      await fromTheNotes(app);
      await windowWidth(app, width);
      await listInSight(app);
      await throughNarrowNav(app, '#nav-trash');
      await waitShown(app, 'trash-page-view');
      await app.waitFor(() => document.querySelectorAll('#trash-items-list .trash-item-row').length === 2, [], {
        message: 'the trash page did not list the note and the task list',
      });
      await app.exec(() => document.getElementById('trash-items-list').scrollIntoView({ block: 'center' }));
      const page = await inSight(app, '#trash-page-view');
      for (const what of ['.btn-restore-task', '.btn-delete-task-perm', '.btn-restore-note', '#btn-empty-trash-page'])
        assert.ok(has(page, what), `${what} in sight: ${page}`);
      assert.deepEqual(await outOfReach(app, '#trash-page-view'), []);

      await app.click('#trash-page-view .mobile-back-button');
      await listInSight(app);
      assert.equal(await app.exec(() => document.getElementById('notes-pane-title').textContent), 'Trash');
      assert.ok(has(await inSight(app, '#notes-list'), '.note-card'), 'the trashed note in sight');

      await windowWidth(app, 1000);
      await viewInSight(VIEWS.find((v) => v.id === 'trash-page-view'));
      await listInSight(app);
    });
  }

  for (const width of [700, 380]) {
    test(`at ${width} px the create form's fields show their placeholders whole or with an ellipsis`, async () => {
      await fromTheNotes(app);
      await windowWidth(app, width);
      await throughNarrowNav(app, '#nav-tasks');
      await waitShown(app, 'tasks-view');
      await app.click('#btn-show-create-task');
      await waitShown(app, 'create-task-container');
      const form = await inSight(app, '#create-task-container');
      assert.ok(has(form, '#task-title-input') && has(form, '#task-tag-input'), `the form in sight: ${form}`);
      assert.deepEqual(await outOfReach(app, '#create-task-container'), []);
      await app.click('#btn-show-create-task');
    });
  }

  // What the keyboard reaches with the narrow navigation closed.
  const SCREENS = [
    { name: 'the note list', choose: async () => {} },
    {
      name: 'the task lists',
      choose: async () => {
        await throughNarrowNav(app, '#nav-tasks');
        await waitShown(app, 'tasks-view');
      },
    },
  ];
  for (const screen of SCREENS) {
    for (const width of [700, 380]) {
      test(`at ${width} px on ${screen.name}, Tab stops only at controls in sight`, async () => {
        await fromTheNotes(app);
        await windowWidth(app, width);
        await screen.choose();
        await navOut(app);
        const stops = await tabStops(app);
        assert.ok(stops.length > 0, 'Tab reaches something');
        assert.deepEqual(
          stops.filter((s) => !s.seen).map((s) => s.name),
          [],
        );
      });
    }
  }

  for (const width of [1000, 380]) {
    test(`at ${width} px Tab reaches the navigation items, and Enter or Space chooses them`, async () => {
      await fromTheNotes(app);
      await windowWidth(app, width);
      const open = async () => {
        if (width > 768) return;
        await navOut(app);
        await tabTo(app, '#notes-list-pane .narrow-sidebar-toggle, #editor-panel .btn-hamburger-toggle');
        await app.pressKeys(Keys.Enter);
        await app.waitFor(() => document.getElementById('sidebar').getBoundingClientRect().left === 0, [], {
          message: 'the navigation did not come in',
        });
      };
      const choose = async (id, key) => {
        await open();
        await tabTo(app, '#' + id);
        await app.pressKeys(key);
        await app.waitFor((i) => document.getElementById(i).classList.contains('active'), [id], {
          message: `#${id} was not chosen`,
        });
      };
      await choose('nav-tasks', Keys.Enter);
      await waitShown(app, 'tasks-view');
      await choose('nav-trash', Keys.Space);
      await waitShown(app, 'trash-page-view');
      await choose('nav-notes', Keys.Enter);
      if (width <= 768) await navOut(app);
      await listInSight(app);
    });
  }
});

describe('the collapsed note list in a narrow window', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Folded', 'pw');
  });
  after(async () => {
    await app?.stop();
  });

  for (const width of [700, 380]) {
    test(`at ${width} px collapsing the note list leaves a way to open it again`, async () => {
      await windowWidth(app, width);
      await listInSight(app);
      await app.click('#btn-collapse-sidebar-2');
      await app.waitFor(() => document.getElementById('notes-list-pane').offsetWidth === 0, [], {
        message: 'the note list did not collapse',
      });
      await settled(app, '#app-screen');
      const seen = await inSight(app);
      assert.ok(has(seen, 'Expand Notes List'), `a way to open the list in sight: ${seen}`);
      const expand = await app.findAll('.expand-sidebar-2');
      for (const button of expand) {
        if (!(await app.displayed(button))) continue;
        await app.click(button);
        break;
      }
      await app.waitFor(() => document.getElementById('notes-list-pane').offsetWidth > 0, [], {
        message: 'the note list did not open',
      });
      // It widens from nothing.
      await settled(app, '#notes-list-pane');
      await listInSight(app);
    });
  }
});
