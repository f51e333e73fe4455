// The narrow-window layout in a window as small as the picture-in-picture
// one (380 px wide): a task list keeps its titles' words whole, and the
// create-profile card can be scrolled through from its top. Both themes.
// Screenshots go to e2e/.artifacts/.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, repoRoot, Keys } from './harness.mjs';
import {
  createProfile,
  chooseTheme,
  clickSettled,
  outOfReach,
  settled,
  steadyScreenshot,
  throughNarrowNav,
  waitShown,
  windowSize,
} from './helpers.mjs';

const artifacts = join(repoRoot, 'e2e', '.artifacts');

describe('a task list in a 380 px window', () => {
  let app;
  const TITLES = ['Bread and butter', 'Strawberries, raspberries and cream', 'Milk'];

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Narrow', 'pw');
    await app.click('.nav-item[data-nav="tasks"]');
    await waitShown(app, 'tasks-view');
    await clickSettled(app, '#tasks-list-container .task-group-card');
    await waitShown(app, 'task-group-details-view');
    for (const title of TITLES) {
      const before = await app.exec(() => document.querySelectorAll('#details-subtasks-list .subtask-row').length);
      await app.type('#task-details-card .new-item-input', title + Keys.Enter);
      await app.waitFor(
        (n) => document.querySelectorAll('#details-subtasks-list .subtask-row').length === n,
        [before + 1],
        { message: `"${title}" was not added` },
      );
    }
    // Back to the notes, which the narrow layout shows first.
    await app.click('.nav-item[data-nav="notes"]');
    await waitShown(app, 'no-note-view');
  });
  after(async () => {
    await app?.stop();
  });

  // Every word of each item's title, measured in its field's font, beside
  // the room its field's lines have: a word wider than a line is split.
  const splitWords = () =>
    app.exec(() => {
      const pen = document.createElement('canvas').getContext('2d');
      const split = [];
      for (const field of document.querySelectorAll('#details-subtasks-list .subtask-title-textarea')) {
        const cs = getComputedStyle(field);
        pen.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
        const room = field.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
        for (const word of field.value.split(/\s+/).filter(Boolean)) {
          const need = pen.measureText(word).width;
          if (need > room) split.push(`"${word}" of "${field.value}" needs ${Math.ceil(need)} px of ${room} px`);
        }
      }
      return split;
    });

  for (const theme of ['light', 'dark']) {
    test(`${theme} theme: no word of a title is split, and every control of a row is in reach`, async () => {
      await windowSize(app, 380, 700);
      await throughNarrowNav(app, '#btn-settings-toggle');
      await waitShown(app, 'settings-view');
      await chooseTheme(app, theme);
      await throughNarrowNav(app, '.nav-item[data-nav="tasks"]');
      await waitShown(app, 'tasks-view');
      await clickSettled(app, '#tasks-list-container .task-group-card');
      await waitShown(app, 'task-group-details-view');
      await steadyScreenshot(app, join(artifacts, `small-380x700-${theme}-task-list.png`));
      assert.deepEqual(await splitWords(), []);
      assert.deepEqual(await outOfReach(app, '#task-details-card'), []);
    });
  }
});

describe('the create-profile screen in a 380 x 480 window', () => {
  // Before a profile sets a theme the page follows the desktop's.
  for (const [desktop, env] of [
    ['light', {}],
    ['dark', { GTK_THEME: 'Adwaita:dark' }],
  ]) {
    test(`on a ${desktop} desktop: the card's top is in view at first, and scrolling reaches all of it`, async () => {
      mkdirSync(artifacts, { recursive: true });
      const app = await startApp({ waitFor: '#auth-screen', env });
      try {
        await waitShown(app, 'auth-create-profile-view');
        await windowSize(app, 380, 480);
        // The card slides up as it comes in.
        await settled(app, '#auth-screen .auth-card');
        await steadyScreenshot(app, join(artifacts, `small-380x480-${desktop}-create-profile.png`));
        const card = () =>
          app.exec(() => {
            const r = document.querySelector('#auth-screen .auth-card').getBoundingClientRect();
            return { top: Math.round(r.top), bottom: Math.round(r.bottom), height: innerHeight };
          });
        const first = await card();
        assert.ok(first.top >= 0, `the card's top at first: ${first.top} px`);
        assert.ok(first.bottom > first.height, `the card (to ${first.bottom} px) is taller than the window`);
        assert.deepEqual(await outOfReach(app, '#auth-screen'), []);
        await app.exec(() => {
          const screen = document.getElementById('auth-screen');
          screen.scrollTop = screen.scrollHeight;
        });
        const last = await card();
        assert.ok(
          last.bottom <= last.height,
          `scrolled to the end, the card ends at ${last.bottom} of ${last.height} px`,
        );
      } finally {
        await app.stop();
      }
    });
  }
});
