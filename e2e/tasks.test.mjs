// Task lists in the real program: the seed lists, the dashboard, the detail
// view and its dialogs, the trash filter, and what is stored in tasks.enc.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { startApp, removeDataRoot, Keys } from './harness.mjs';
import { createProfile, unlock, lock, acceptDialog, clickSettled } from './helpers.mjs';

const SEED_TITLES = [
  'Branding & Package',
  'Distraction-Free UI/UX',
  'Tasks Vault Features',
  'WYSIWYG Editor Upgrades',
  'Security & Encryption',
];
const ACCENT = 'rgb(16, 185, 129)';

// Shows the dashboard once the profile's task lists are loaded.
async function openDashboard(app) {
  await app.waitFor(
    () =>
      document.querySelectorAll('#sidebar-tasks-submenu .submenu-link').length > 0 ||
      document.getElementById('tasks-save-status').dataset.state === 'failed',
  );
  await app.click('#nav-tasks');
  await app.waitForSelector('#tasks-view', { visible: true });
}

const cardTitles = (app) =>
  app.exec(() =>
    [...document.querySelectorAll('#tasks-list-container .task-group-card .task-group-title')].map(
      (e) => e.textContent,
    ),
  );

const stats = (app) =>
  app.exec(() => ['total', 'completed', 'pending'].map((k) => document.getElementById(`tasks-stats-${k}`).textContent));

const readout = (app) =>
  app.exec(() =>
    ['tasks-save-status', 'details-save-status'].map((id) => {
      const el = document.getElementById(id);
      const dot = el.querySelector('.save-dot');
      return { text: dot.nextSibling.nodeValue, dot: dot.style.background };
    }),
  );

// The detail view's rows in the order shown.
const rows = (app) =>
  app.exec(() =>
    [...document.querySelectorAll('#details-subtasks-list .subtask-row')].map((r) => ({
      title: r.querySelector('.subtask-title-textarea').value,
      done: r.classList.contains('completed'),
      checked: r.querySelector('.subtask-checkbox').checked,
      status: r.querySelector('.task-status-btn').textContent,
      meta: r.querySelector('.subtask-meta').textContent,
    })),
  );

// The task lists as the vault holds them now, read through the bridge.
async function stored(app, profile) {
  const r = await app.invoke('load_tasks', { profile });
  assert.ok(r.ok, `load_tasks failed: ${r.error}`);
  return JSON.parse(r.value);
}

const rowSelector = (title) => `#details-subtasks-list .subtask-row:nth-child(${title})`;

async function rowIndex(app, title) {
  const all = await rows(app);
  const i = all.findIndex((r) => r.title === title);
  assert.ok(i >= 0, `no row "${title}" in ${JSON.stringify(all.map((r) => r.title))}`);
  return i + 1;
}

async function clickInRow(app, title, css) {
  await app.click(`${rowSelector(await rowIndex(app, title))} ${css}`);
}

// The task lists' read-out says the last save was written.
async function waitListsSaved(app) {
  await app.waitFor(() => document.getElementById('tasks-save-status').dataset.state === 'saved', [], {
    message: 'the task lists were not saved',
  });
}

// Selects a field's whole text and types over it, as a person would (a
// WebDriver clear would leave the field, and an emptied title snaps back).
async function typeOver(app, css, text) {
  await app.exec(
    (sel) => {
      const el = document.querySelector(sel);
      el.focus();
      if ('select' in el) el.select();
      else getSelection().selectAllChildren(el);
    },
    [css],
  );
  await app.type(css, text);
}

async function addItems(app, ...titles) {
  for (const t of titles) {
    const before = (await rows(app)).length;
    await app.type('#task-details-card .new-item-input', t + Keys.Enter);
    await app.waitFor(
      (n) => document.querySelectorAll('#details-subtasks-list .subtask-row').length === n,
      [before + 1],
    );
  }
}

describe('task lists in the real window', () => {
  let app;
  let root;
  const profile = 'Alice';
  const password = 'correct horse';

  before(async () => {
    app = await startApp();
    root = app.root;
  });
  after(async () => {
    if (app) await app.stop({ keepData: true });
    if (root) removeDataRoot(root);
  });

  test('a new profile shows the five seed lists, newest first, stored encrypted', async () => {
    await createProfile(app, profile, password);
    await openDashboard(app);
    assert.deepEqual(await cardTitles(app), SEED_TITLES);
    assert.deepEqual(await stats(app), ['9 Items', '5 Completed', '4 Pending']);
    assert.equal(await app.exec(() => document.getElementById('tasks-view-title').textContent), 'Tasks Vault');
    const lists = await stored(app, profile);
    assert.deepEqual(
      lists.map((g) => g.id),
      ['group_const_1', 'group_const_2', 'group_const_3', 'group_const_4', 'group_const_5'],
    );
    // The seed list with two items shows both and no "more" line; progress in its own colour.
    const card = await app.exec(() => {
      const c = document.querySelector('.task-group-card[data-id="group_const_4"]');
      return {
        preview: c.querySelectorAll('.preview-item').length,
        more: !!c.querySelector('.preview-more'),
        progress: c.querySelector('.task-progress-text').textContent,
        fill: getComputedStyle(c.querySelector('.task-progress-fill')).backgroundColor,
        tag: c.querySelector('.task-card-tag').textContent,
      };
    });
    assert.deepEqual(card, {
      preview: 2,
      more: false,
      progress: '2/2 Completed (100%)',
      fill: 'rgb(245, 158, 11)',
      tag: 'Design',
    });
  });

  test('create a list, add items, tick, cycle status, edit and delete an item', async () => {
    await app.click('#btn-show-create-task');
    await app.waitForSelector('#create-task-container', { visible: true });
    assert.equal(await app.exec(() => document.activeElement.id), 'task-title-input');
    // An empty title creates nothing.
    await app.type('#task-title-input', '   ');
    await app.click('#btn-add-task-submit');
    assert.equal((await cardTitles(app)).length, 5);
    await app.clear('#task-title-input');
    await app.type('#task-title-input', 'groceries today');
    await app.type('#task-tag-input', '  Home  ');
    await app.exec(() => {
      document.getElementById('task-color-input').value = '#123abc';
    });
    await app.click('#btn-add-task-submit');
    await app.waitFor(() => document.querySelectorAll('.task-group-card').length === 6);
    assert.equal((await cardTitles(app))[0], 'Groceries today');
    assert.deepEqual(
      await app.exec(() => ({
        hidden: document.getElementById('create-task-container').classList.contains('hidden'),
        title: document.getElementById('task-title-input').value,
        tag: document.getElementById('task-tag-input').value,
        color: document.getElementById('task-color-input').value,
      })),
      { hidden: true, title: '', tag: '', color: '#10b981' },
    );
    await waitListsSaved(app);
    const made = (await stored(app, profile)).at(-1);
    assert.match(made.id, /^group_\d+_[0-9a-z]{1,7}$/);
    assert.deepEqual(
      { ...made, id: undefined, created_at: undefined },
      { id: undefined, title: 'Groceries today', tag: 'Home', color: '#123abc', created_at: undefined, subtasks: [] },
    );

    await app.click('.task-group-card:first-child');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    assert.equal(await app.exec(() => document.getElementById('details-group-title').textContent), 'Groceries today');
    assert.equal(
      await app.exec(() => document.querySelector('#details-subtasks-list .no-subtasks-msg').textContent),
      'No tasks in this list yet. Type below to add one!',
    );

    // Only spaces add nothing; text adds a pending item and the focus stays in the new-item field.
    await app.type('#task-details-card .new-item-input', '   ' + Keys.Enter);
    assert.equal((await rows(app)).length, 0);
    await addItems(app, 'milk', 'eggs', 'bread');
    await app.waitFor(() => document.activeElement?.classList.contains('new-item-input'));
    assert.deepEqual(
      (await rows(app)).map((r) => [r.title, r.status]),
      [
        ['Milk', 'Pending'],
        ['Eggs', 'Pending'],
        ['Bread', 'Pending'],
      ],
    );
    assert.equal(await app.exec(() => document.querySelectorAll('#task-details-card .new-subtask-row').length), 1);
    assert.equal(await app.exec(() => document.querySelectorAll('#task-details-card .task-details-hints').length), 1);

    // Ticking moves the item to the end with its duration; unticking removes it.
    await clickInRow(app, 'Milk', '.subtask-checkbox');
    await app.waitFor(
      () =>
        [...document.querySelectorAll('#details-subtasks-list .subtask-row')]
          .at(-1)
          ?.querySelector('.subtask-title-textarea').value === 'Milk',
    );
    let milk = (await rows(app)).at(-1);
    assert.equal(milk.done, true);
    assert.equal(milk.checked, true);
    assert.match(milk.meta, /^Created: .+ \| Completed in: (< 1s|\d+s)$/);
    await waitListsSaved(app);
    let subs = (await stored(app, profile)).at(-1).subtasks;
    assert.equal(subs[0].status, 'completed');
    assert.equal(typeof subs[0].completed_at, 'number');
    await clickInRow(app, 'Milk', '.subtask-checkbox');
    await app.waitFor(() => !document.querySelector('#details-subtasks-list .subtask-row.completed'));
    milk = (await rows(app)).find((r) => r.title === 'Milk');
    assert.equal(milk.status, 'Pending');
    assert.doesNotMatch(milk.meta, /Completed in/);
    await waitListsSaved(app);
    assert.equal((await stored(app, profile)).at(-1).subtasks[0].completed_at, null);

    // The status button cycles pending, in progress, completed, pending.
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await clickInRow(app, 'Eggs', '.task-status-btn');
      await waitListsSaved(app);
      const eggs = (await rows(app)).find((r) => r.title === 'Eggs');
      const rec = (await stored(app, profile)).at(-1).subtasks.find((s) => s.title === 'Eggs');
      seen.push([eggs.status, rec.status, rec.completed_at === null]);
    }
    assert.deepEqual(seen, [
      ['In Progress', 'in_progress', true],
      ['Completed', 'completed', false],
      ['Pending', 'pending', true],
    ]);

    // The edit dialog: cancelled for one item, then Enter for another changes only the second.
    await clickInRow(app, 'Eggs', '.btn-edit-subtask-modal');
    await app.waitForSelector('#task-edit-modal:not(.hidden)');
    assert.equal(await app.exec(() => document.getElementById('task-edit-textarea').value), 'Eggs');
    await app.click('#btn-task-edit-cancel');
    await app.waitFor(() => document.getElementById('task-edit-modal').classList.contains('hidden'));
    await clickInRow(app, 'Bread', '.btn-edit-subtask-modal');
    await app.waitForSelector('#task-edit-modal:not(.hidden)');
    await app.clear('#task-edit-textarea');
    await app.type('#task-edit-textarea', 'whole grain bread' + Keys.Enter);
    await app.waitFor(() => document.getElementById('task-edit-modal').classList.contains('hidden'));
    await app.waitFor(() =>
      [...document.querySelectorAll('.subtask-title-textarea')].some((t) => t.value === 'Whole grain bread'),
    );
    assert.deepEqual(
      (await rows(app)).map((r) => r.title),
      ['Milk', 'Eggs', 'Whole grain bread'],
    );
    // Escape closes without change.
    await clickInRow(app, 'Milk', '.btn-edit-subtask-modal');
    await app.waitForSelector('#task-edit-modal:not(.hidden)');
    await app.type('#task-edit-textarea', ' and cream' + Keys.Escape);
    await app.waitFor(() => document.getElementById('task-edit-modal').classList.contains('hidden'));
    assert.deepEqual(
      (await rows(app)).map((r) => r.title),
      ['Milk', 'Eggs', 'Whole grain bread'],
    );

    // Editing in place: Enter leaves the field, saves and moves to the next field.
    const eggsField = `${rowSelector(await rowIndex(app, 'Eggs'))} .subtask-title-textarea`;
    await typeOver(app, eggsField, 'free range eggs' + Keys.Enter);
    await app.waitFor(() => document.activeElement?.value === 'Whole grain bread');
    await waitListsSaved(app);
    assert.deepEqual(
      (await stored(app, profile)).at(-1).subtasks.map((s) => s.title),
      ['Milk', 'Free range eggs', 'Whole grain bread'],
    );

    // Deleting an item removes it at once.
    await clickInRow(app, 'Milk', '.btn-delete-subtask-details');
    await app.waitFor(() => document.querySelectorAll('#details-subtasks-list .subtask-row').length === 2);
    await waitListsSaved(app);
    assert.deepEqual(
      (await stored(app, profile)).at(-1).subtasks.map((s) => s.title),
      ['Free range eggs', 'Whole grain bread'],
    );

    // Renaming the list in its title; an empty title is ignored.
    await typeOver(app, '#details-group-title', 'weekly shop' + Keys.Enter);
    await app.waitFor(() => document.getElementById('details-group-title').textContent === 'Weekly shop');
    await waitListsSaved(app);
    assert.equal((await stored(app, profile)).at(-1).title, 'Weekly shop');
    await typeOver(app, '#details-group-title', Keys.Backspace + Keys.Enter);
    await app.waitFor(() => document.getElementById('details-group-title').textContent === 'Weekly shop');
    assert.equal((await stored(app, profile)).at(-1).title, 'Weekly shop');

    await app.click('#btn-back-to-tasks');
    await app.waitForSelector('#tasks-view', { visible: true });
    assert.deepEqual(await stats(app), ['11 Items', '5 Completed', '6 Pending']);
  });

  test('trash a list from its card and restore it from the trash filter', async () => {
    const title = 'Weekly shop';
    // Every drawing of the dashboard fades its cards up 15 px; a card's own
    // buttons are 30 px high, so they are clicked once the card stands still.
    await clickSettled(app, '.task-group-card:first-child .btn-delete-group');
    await acceptDialog(app, `Are you sure you want to move the task list "${title}" to the Trash?`);
    await app.waitFor(() => document.querySelectorAll('.task-group-card').length === 5);
    await waitListsSaved(app);
    const trashed = (await stored(app, profile)).at(-1);
    assert.equal(trashed.is_trashed, true);
    assert.equal(typeof trashed.trashed_at, 'number');
    assert.deepEqual(await stats(app), ['9 Items', '5 Completed', '4 Pending']);
    assert.equal(
      await app.exec(() =>
        [...document.querySelectorAll('#sidebar-tasks-submenu .submenu-link')].some(
          (a) => a.textContent === 'Weekly shop',
        ),
      ),
      false,
    );

    // Opening the filter dialog keeps the chosen filter; choosing one acts at once.
    await app.click('#btn-tasks-filter-trigger');
    await app.waitForSelector('#tasks-filter-modal:not(.hidden)');
    assert.equal(
      await app.exec(
        () => document.querySelector('#tasks-filter-modal .task-filter-btn.active[data-filter]').dataset.filter,
      ),
      'all',
    );
    await app.click('#tasks-filter-modal .task-filter-btn[data-filter="completed"]');
    assert.deepEqual(await cardTitles(app), ['Branding & Package', 'Distraction-Free UI/UX', 'Security & Encryption']);
    await app.click('#tasks-filter-modal .task-filter-btn[data-filter="trash"]');
    await app.click('#btn-apply-tasks-filter');
    await app.waitFor(() => document.getElementById('tasks-filter-modal').classList.contains('hidden'));
    await app.click('#btn-tasks-filter-trigger');
    assert.equal(
      await app.exec(
        () => document.querySelector('#tasks-filter-modal .task-filter-btn.active[data-filter]').dataset.filter,
      ),
      'trash',
    );
    await app.click('#btn-close-tasks-filter');
    assert.equal(await app.exec(() => document.getElementById('tasks-view-title').textContent), 'Trash Vault');
    assert.deepEqual(await cardTitles(app), [title]);
    assert.match(
      await app.exec(() => document.querySelector('.task-group-card .task-group-trashed-date').textContent),
      /^Deleted on \S+/,
    );

    await clickSettled(app, '.task-group-card .btn-restore-task');
    await acceptDialog(app, `Restored task list "${title}" successfully.`);
    assert.equal(
      await app.exec(() => document.querySelector('#tasks-list-container .empty-tasks-state')?.textContent.trim()),
      'No task lists found in this view.',
    );
    const restored = (await stored(app, profile)).at(-1);
    assert.equal(restored.is_trashed, false);
    assert.equal('trashed_at' in restored, false);

    await app.click('#btn-tasks-filter-trigger');
    await app.click('#tasks-filter-modal .task-filter-btn[data-filter="all"]');
    await app.click('#btn-close-tasks-filter');
    assert.equal((await cardTitles(app))[0], title);
  });

  test('after a restart everything is back, and tasks.enc holds no plaintext', async () => {
    const before = await stored(app, profile);
    await app.stop({ keepData: true });
    app = await startApp({ root });
    await unlock(app, password);
    await openDashboard(app);
    assert.deepEqual(await cardTitles(app), ['Weekly shop', ...SEED_TITLES]);
    assert.deepEqual(await stored(app, profile), before);
    await app.click('.task-group-card:first-child');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    assert.deepEqual(
      (await rows(app)).map((r) => r.title),
      ['Free range eggs', 'Whole grain bread'],
    );

    const file = join(app.profilesDir, profile, 'tasks.enc');
    const bytes = readFileSync(file);
    // A nonce, the ciphertext (as long as the text) and a tag.
    assert.equal(bytes.length, 12 + Buffer.byteLength(JSON.stringify(before)) + 16);
    for (const plain of ['Weekly shop', 'Free range eggs', 'group_const_1', 'subtasks', '"title"']) {
      assert.equal(bytes.includes(Buffer.from(plain)), false, `tasks.enc contains "${plain}"`);
    }
  });

  test('a second profile starts from the unchanged seed lists', async () => {
    // Change the first profile's seeds in memory and on disk first.
    await app.click('#btn-back-to-tasks');
    await clickSettled(app, '.task-group-card[data-id="group_const_1"] .btn-delete-group');
    await acceptDialog(app);
    await waitListsSaved(app);
    await lock(app);
    await createProfile(app, 'Bob', 'another password');
    await openDashboard(app);
    assert.deepEqual(await cardTitles(app), SEED_TITLES);
    assert.deepEqual(await stats(app), ['9 Items', '5 Completed', '4 Pending']);
    const bob = await stored(app, 'Bob');
    assert.equal(bob.length, 5);
    assert.equal(
      bob.some((g) => g.is_trashed),
      false,
    );
    assert.equal(bob[0].subtasks[0].status, 'completed');

    // Search is on titles, in any case.
    await app.type('#task-search-input', 'EDITOR');
    assert.deepEqual(await cardTitles(app), ['WYSIWYG Editor Upgrades']);
    await app.clear('#task-search-input');
    await app.type('#task-search-input', ' ' + Keys.Backspace);
    assert.equal((await cardTitles(app)).length, 5);

    // Seed items get their creation time when their list is first shown, stored with the next save.
    await app.click('.task-group-card[data-id="group_const_2"]');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    await clickInRow(app, 'Code block formatting using Prism.js', '.subtask-checkbox');
    await app.waitFor(() => document.querySelector('#details-subtasks-list .subtask-row.completed'));
    await waitListsSaved(app);
    const editor = (await stored(app, 'Bob')).find((g) => g.id === 'group_const_2');
    assert.deepEqual(
      editor.subtasks.map((t) => typeof t.created_at),
      ['number', 'number', 'number'],
    );
    assert.ok(editor.subtasks[2].completed_at >= editor.subtasks[2].created_at);

    // Deleting from the detail view moves the list to the trash and shows the dashboard.
    await app.click('#btn-delete-group-details');
    await acceptDialog(app, 'Are you sure you want to move the task list "WYSIWYG Editor Upgrades" to the Trash?');
    await app.waitForSelector('#tasks-view', { visible: true });
    assert.equal((await cardTitles(app)).includes('WYSIWYG Editor Upgrades'), false);

    // Delete Forever from the trash filter asks, then removes the list from the store.
    await app.click('#btn-tasks-filter-trigger');
    await app.click('#tasks-filter-modal .task-filter-btn[data-filter="trash"]');
    await app.click('#btn-close-tasks-filter');
    await clickSettled(app, '.task-group-card .btn-delete-task-perm');
    await acceptDialog(
      app,
      'Are you 100% sure you want to permanently delete task list "WYSIWYG Editor Upgrades"? This cannot be undone!',
    );
    await app.waitForSelector('#tasks-list-container .empty-tasks-state');
    await waitListsSaved(app);
    assert.deepEqual(
      (await stored(app, 'Bob')).map((g) => g.id),
      ['group_const_1', 'group_const_3', 'group_const_4', 'group_const_5'],
    );
    await lock(app);
  });
});

describe('task lists: stored text stays text, failures stay visible, unread lists are never written over', () => {
  let app;
  const profile = 'Carol';
  const password = 'pw one';

  before(async () => {
    app = await startApp();
  });
  after(async () => {
    if (app) await app.stop();
  });

  test('titles and tags with markup are shown as text; a malformed colour never reaches a style', async () => {
    await createProfile(app, profile, password);
    await openDashboard(app);
    const hostile = '<img src=x onerror="window.__pwned=1">';
    const lists = [
      {
        id: 'group_1_a',
        title: hostile,
        tag: '<b>tag</b>',
        color: 'red; background-image: url(x)',
        created_at: 3,
        subtasks: [
          {
            id: 'sub_1_a',
            title: '<script>window.__pwned=2</script>',
            status: 'pending',
            created_at: 1,
            completed_at: null,
          },
        ],
      },
      { id: 'group_2_b', title: 'Plain', tag: 'T', color: '#ABCDEF', created_at: 2, subtasks: [] },
      { id: 'group_3_c', title: 'No colour', tag: 'U', created_at: 1, subtasks: [] },
    ];
    assert.ok((await app.invoke('save_tasks', { profile, tasksJson: JSON.stringify(lists) })).ok);
    await lock(app);
    await unlock(app, password);
    await openDashboard(app);
    await app.waitFor(() => document.querySelectorAll('.task-group-card').length === 3);
    const seen = await app.exec(() => {
      const card = (id) => document.querySelector(`.task-group-card[data-id="${id}"]`);
      const colors = (id) =>
        ['.task-progress-fill', '.task-card-tag'].map(
          (s) => getComputedStyle(card(id).querySelector(s)).backgroundColor,
        );
      return {
        title: card('group_1_a').querySelector('.task-group-title').textContent,
        tag: card('group_1_a').querySelector('.task-card-tag').textContent,
        preview: card('group_1_a').querySelector('.preview-text').textContent,
        markup: document.querySelectorAll(
          '#tasks-view img, #tasks-view script, #tasks-view b, #recent-list img, #recent-list script',
        ).length,
        hostile: colors('group_1_a'),
        plain: colors('group_2_b'),
        missing: colors('group_3_c'),
        image: getComputedStyle(card('group_1_a').querySelector('.task-progress-fill')).backgroundImage,
        tagButtons: [...document.querySelectorAll('#tasks-tag-filters-container .task-filter-btn')].map(
          (b) => b.textContent,
        ),
        pwned: window.__pwned ?? null,
      };
    });
    assert.deepEqual(seen, {
      title: hostile,
      tag: '<b>tag</b>',
      preview: '<script>window.__pwned=2</script>',
      markup: 0,
      hostile: [ACCENT, ACCENT],
      plain: ['rgb(171, 205, 239)', 'rgb(171, 205, 239)'],
      missing: [ACCENT, ACCENT],
      image: 'none',
      tagButtons: ['All Tags', '<b>tag</b>', 'T', 'U'],
      pwned: null,
    });

    await app.click('.task-group-card[data-id="group_1_a"]');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    const details = await app.exec(() => ({
      title: document.getElementById('details-group-title').textContent,
      tag: document.getElementById('details-group-tag').textContent,
      tagColor: getComputedStyle(document.getElementById('details-group-tag')).backgroundColor,
      item: document.querySelector('.subtask-title-textarea').value,
      markup: document.querySelectorAll(
        '#task-group-details-view img, #task-group-details-view script, #sidebar-tasks-submenu *:not(.submenu-link)',
      ).length,
      pwned: window.__pwned ?? null,
    }));
    assert.deepEqual(details, {
      title: hostile,
      tag: '<b>tag</b>',
      tagColor: ACCENT,
      item: '<script>window.__pwned=2</script>',
      markup: 0,
      pwned: null,
    });
    // The stored colour is left as it was: only its use in a style is refused.
    assert.equal((await stored(app, profile))[0].color, 'red; background-image: url(x)');
    await app.click('#btn-back-to-tasks');
  });

  test('a failed save shows " Save Failed" in both read-outs and is written by the next save', async () => {
    await app.click('.task-group-card[data-id="group_2_b"]');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    // The key goes away behind the page's back: the next save fails.
    assert.ok((await app.invoke('lock', {})).ok);
    await addItems(app, 'first');
    await app.waitFor(() => document.getElementById('details-save-status').dataset.state === 'failed');
    assert.deepEqual(await readout(app), [
      { text: ' Save Failed', dot: 'var(--error)' },
      { text: ' Save Failed', dot: 'var(--error)' },
    ]);
    assert.match(await app.exec(() => document.getElementById('details-save-status').title), /App is locked/);
    // The change stays in memory and shows.
    assert.deepEqual(
      (await rows(app)).map((r) => r.title),
      ['First'],
    );

    assert.ok((await app.invoke('unlock', { profile, password })).ok);
    await addItems(app, 'second');
    await app.waitFor(() => document.getElementById('details-save-status').dataset.state === 'saved');
    assert.deepEqual(await readout(app), [
      { text: ' Saved', dot: 'var(--accent)' },
      { text: ' Saved', dot: 'var(--accent)' },
    ]);
    const plain = (await stored(app, profile)).find((g) => g.id === 'group_2_b');
    assert.deepEqual(
      plain.subtasks.map((s) => s.title),
      ['First', 'Second'],
    );
    await app.click('#btn-back-to-tasks');
  });

  test('a title typed in place is kept without leaving the field; a lock leaves nothing of the lists in the page', async () => {
    await app.click('.task-group-card[data-id="group_2_b"]');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    const field = `${rowSelector(await rowIndex(app, 'First'))} .subtask-title-textarea`;
    await typeOver(app, field, 'first, edited');
    assert.equal(await app.exec(() => document.activeElement.classList.contains('subtask-title-textarea')), true);
    await app.waitFor(
      async (p) => {
        const lists = JSON.parse(await window.NativeShell.invoke('load_tasks', { profile: p }));
        return lists.find((g) => g.id === 'group_2_b').subtasks[0].title === 'First, edited';
      },
      [profile],
    );

    // The lock (as the auto-lock does it) comes while the edit dialog is open.
    await clickInRow(app, 'Second', '.btn-edit-subtask-modal');
    await app.waitForSelector('#task-edit-modal:not(.hidden)');
    await app.exec(() => document.getElementById('btn-lock-app').click());
    await app.waitForSelector('#auth-screen', { visible: true });
    assert.deepEqual(
      await app.exec(() => ({
        modal: document.getElementById('task-edit-modal').classList.contains('hidden'),
        text: document.getElementById('task-edit-textarea').value,
        left: document.querySelectorAll('.task-group-card, .subtask-row, #sidebar-tasks-submenu .submenu-link').length,
        title: document.getElementById('details-group-title').textContent,
        page: document.body.innerText.includes('Second'),
      })),
      { modal: true, text: '', left: 0, title: '', page: false },
    );
    await unlock(app, password);
    await openDashboard(app);
    assert.equal((await stored(app, profile)).find((g) => g.id === 'group_2_b').subtasks[1].title, 'Second');
  });

  test('task lists that failed to load show the seeds and are never saved over', async () => {
    await lock(app);
    const file = join(app.profilesDir, profile, 'tasks.enc');
    assert.ok(existsSync(file));
    const damaged = randomBytes(64);
    writeFileSync(file, damaged);
    await unlock(app, password);
    await openDashboard(app);
    assert.deepEqual(await cardTitles(app), SEED_TITLES);
    assert.equal(await app.exec(() => document.getElementById('tasks-save-status').dataset.state), 'failed');

    // Every kind of change is refused on disk and shows its failed state.
    await app.click('#btn-show-create-task');
    await app.type('#task-title-input', 'new list' + Keys.Enter);
    await app.waitFor(() => document.querySelectorAll('.task-group-card').length === 6);
    await app.click('.task-group-card:first-child');
    await app.waitForSelector('#task-group-details-view', { visible: true });
    await addItems(app, 'an item');
    await clickInRow(app, 'An item', '.subtask-checkbox');
    await app.waitFor(() => document.querySelector('#details-subtasks-list .subtask-row.completed'));
    assert.deepEqual(await readout(app), [
      { text: ' Save Failed', dot: 'var(--error)' },
      { text: ' Save Failed', dot: 'var(--error)' },
    ]);
    assert.deepEqual(readFileSync(file), damaged);
    // Still refused after a lock and a fresh unlock; nothing changed on disk.
    await lock(app);
    await unlock(app, password);
    await openDashboard(app);
    await clickSettled(app, '.task-group-card[data-id="group_const_5"] .btn-delete-group');
    await acceptDialog(app);
    await app.waitFor(() => document.getElementById('tasks-save-status').dataset.state === 'failed');
    assert.deepEqual(readFileSync(file), damaged);
  });
});
