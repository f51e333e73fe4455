// Every control within reach at every width of the wide layout: from the
// narrowest window that still shows all three columns (769 px) up to the
// default size, with both side columns open at their own widths, in both
// themes. Screenshots of the narrow sizes go to e2e/.artifacts/.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, repoRoot } from './harness.mjs';
import {
  acceptDialog,
  addTag,
  createProfile,
  newNote,
  openNote,
  openStoredNote,
  openSettings,
  chooseTheme,
  clickSettled,
  outOfReach,
  steadyScreenshot,
  waitShown,
  windowSize,
  waitHidden,
} from './helpers.mjs';

const artifacts = join(repoRoot, 'e2e', '.artifacts');
const SIZES = [
  [1000, 700],
  [800, 600],
  [769, 600],
];
const columns = (app) =>
  app.exec(() => ['sidebar', 'notes-list-pane'].map((id) => document.getElementById(id).getBoundingClientRect().width));

async function themeOf(app, theme) {
  if (await app.exec((t) => document.body.classList.contains('theme-' + t), [theme])) return;
  await openSettings(app);
  await chooseTheme(app, theme);
  await app.click('#btn-close-settings');
  await waitHidden(app, 'settings-view');
}
async function navigate(app, nav, view) {
  await app.click(`.nav-item[data-nav="${nav}"]`);
  if (view) await waitShown(app, view);
}

describe('every control within reach from the breakpoint up', () => {
  let app;
  let markdownId;
  let htmlId;
  let trashedId;

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Reach', 'pw');
    trashedId = await newNote(app, 'Old plans', 'Nothing left to do');
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    htmlId = await openStoredNote(app, '<h2>Page</h2><p>An HTML page</p>', { format: 'html', title: 'Page' });
    markdownId = await newNote(app, 'Shopping list', 'Milk, eggs and bread');
    await addTag(app, 'groceries');
  });
  after(async () => {
    await app?.stop();
  });

  for (const theme of ['light', 'dark']) {
    for (const [width, height] of SIZES) {
      test(`${width} x ${height}, ${theme} theme: the notes, settings, task views and trash banner`, async () => {
        await windowSize(app, 1000, 700);
        await themeOf(app, theme);
        await windowSize(app, width, height);
        const picture = async (name) => {
          if (width < 1000)
            await steadyScreenshot(app, join(artifacts, `reach-${width}x${height}-${theme}-${name}.png`));
        };
        const report = {};

        await openNote(app, markdownId);
        assert.deepEqual(await columns(app), [260, 320], 'both side columns open at their own widths');
        await picture('note');
        report.markdown = await outOfReach(app);
        if (!report.markdown.some((f) => f.includes('#btn-more-actions'))) {
          await app.click('#btn-more-actions');
          await waitShown(app, 'actions-dropdown');
          report.menu = await outOfReach(app, '#actions-dropdown');
          await app.exec(() => document.body.click());
          await waitHidden(app, 'actions-dropdown');
        }

        await openNote(app, htmlId);
        report.html = await outOfReach(app);
        if (!report.html.some((f) => f.includes('#btn-toggle-html-source'))) {
          await app.click('#btn-toggle-html-source');
          await waitShown(app, 'html-source-editor');
          report.source = await outOfReach(app);
          await app.click('#btn-toggle-html-source');
          await waitHidden(app, 'html-source-editor');
        }

        await openSettings(app);
        await picture('settings');
        report.settings = await outOfReach(app);

        await navigate(app, 'tasks', 'tasks-view');
        report.tasks = await outOfReach(app);
        await clickSettled(app, '#tasks-list-container .task-group-card');
        await waitShown(app, 'task-group-details-view');
        report.details = await outOfReach(app);

        await navigate(app, 'trash');
        await openNote(app, trashedId);
        await waitShown(app, 'trash-banner');
        await picture('trashed-note');
        report.trashed = await outOfReach(app);
        await navigate(app, 'notes');

        const none = Object.fromEntries(Object.keys(report).map((k) => [k, []]));
        assert.deepEqual(report, none);
      });
    }
  }
});

describe('the trash page within reach from the breakpoint up', () => {
  let app;

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Bin', 'pw');
    // With no note open, the trash navigation shows the trash page: one
    // row of each kind, with a title long enough to need its ellipsis.
    await newNote(app, 'Minutes of the quarterly neighbourhood meeting', 'Nothing left to do');
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    await navigate(app, 'tasks', 'tasks-view');
    await clickSettled(app, '#tasks-list-container .task-group-card .btn-delete-group');
    await acceptDialog(app);
    await navigate(app, 'trash', 'trash-page-view');
    await app.waitFor(() => document.querySelectorAll('#trash-items-list .trash-item-row').length === 2, [], {
      message: 'the trash page did not list the note and the task list',
    });
  });
  after(async () => {
    await app?.stop();
  });

  for (const theme of ['light', 'dark']) {
    for (const [width, height] of SIZES) {
      test(`${width} x ${height}, ${theme} theme: every row, button and list of the trash page`, async () => {
        await windowSize(app, 1000, 700);
        await themeOf(app, theme);
        await waitShown(app, 'trash-page-view');
        await windowSize(app, width, height);
        assert.deepEqual(await columns(app), [260, 320], 'both side columns open at their own widths');
        if (width < 1000) {
          // The list and its buttons, scrolled into view as a person would.
          await app.exec(() => document.getElementById('trash-items-list').scrollIntoView({ block: 'center' }));
          await steadyScreenshot(app, join(artifacts, `reach-${width}x${height}-${theme}-trash-page.png`));
        }
        assert.deepEqual(await outOfReach(app), []);
      });
    }
  }
});
