// The steps a person takes in the real program, shared by every end-to-end
// test: the profile screens, notes made, opened and saved through their
// controls, the in-page dialogs, the desktop's save dialog, and waits on
// conditions. Nothing here reaches into the page's script: a test sees what
// the window shows, what the files hold and what the commands answer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, Keys, sleep } from './harness.mjs';

// ===== waiting =====

/**
 * Polls `fn` (run here, in the test) until it answers something truthy and
 * answers that; throws with `message` and the last error after `timeout` ms.
 */
export async function until(fn, { timeout = 10000, interval = 50, message = 'the condition never held' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    let last = null;
    try {
      const value = await fn();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`${message} (after ${timeout} ms)${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

// A test that shows something does NOT happen has to give it time to
// happen. Each pause below lasts as long as the reaction it rules out could
// take to show; whatever should happen is waited for as a condition.

/** The page writes a note this long after the last input. */
export const AUTOSAVE_MS = 1000;
/** Past the autosave: a pending edit would have been written by now. */
export const pastAutosave = () => sleep(AUTOSAVE_MS + 500);
/** A click or a key would have shown its dialog, lock or navigation by now. */
export const noReaction = (ms = 300) => sleep(ms);
/** Late effects (failed pictures, media, style sheets, frames, requests) would have come by now. */
export const noLateEffects = (ms = 1500) => sleep(ms);

// ===== screens =====

export function shown(app, id) {
  return app.exec(
    (i) => {
      const el = document.getElementById(i);
      return Boolean(el) && !el.classList.contains('hidden');
    },
    [id],
  );
}

export function waitShown(app, id, timeout = 15000) {
  return app.waitFor(
    (i) => {
      const el = document.getElementById(i);
      return Boolean(el) && !el.classList.contains('hidden');
    },
    [id],
    { timeout, message: `#${id} was not shown` },
  );
}

export function waitHidden(app, id, timeout = 15000) {
  return app.waitFor(
    (i) => {
      const el = document.getElementById(i);
      return Boolean(el) && el.classList.contains('hidden');
    },
    [id],
    { timeout, message: `#${id} stayed shown` },
  );
}

/**
 * Waits until nothing moves the element `css` any more: neither it nor an
 * element around it plays an animation or a transition (a dialog card that
 * slides in, a task card that fades up). A click is aimed where the element
 * stands when WebDriver looks; a control still on its way can have moved
 * from under the pointer by the time the click lands.
 */
export function settled(app, css, timeout = 5000) {
  return app.waitFor(
    (sel) => {
      const el = document.querySelector(sel);
      if (!el) return false;
      for (let e = el; e; e = e.parentElement) {
        if (
          e
            .getAnimations()
            .some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity)
        )
          return false;
      }
      return true;
    },
    [css],
    { timeout, message: `${css} did not come to rest` },
  );
}

/**
 * A screenshot of the web view, written to `path`, once it holds still:
 * dialogs fade and the sidebar's sub-menus slide, so the picture kept is the
 * first that two captures in a row agree on (a blinking caret may keep them
 * apart; then the last one is kept).
 */
export async function steadyScreenshot(app, path) {
  let last = null;
  for (let i = 0; i < 12; i++) {
    const png = await app.screenshot(path);
    if (last && png.equals(last)) return;
    last = png;
    await sleep(250);
  }
}

// Sets the window's size and waits until the page has it.
export async function windowSize(app, width, height) {
  await app.wd('POST', '/window/rect', { width, height });
  await app.waitFor((w, h) => innerWidth === w && innerHeight === h, [width, height], {
    message: `the window did not become ${width} x ${height}`,
  });
}

/** Waits until nothing in the page is animated any more, endless animations (a spinner) aside. */
export function atRest(app) {
  return app.waitFor(
    () =>
      document
        .getAnimations()
        .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
    [],
    { timeout: 5000, message: 'the page did not come to rest' },
  );
}

/** Clicks `css` once it has come to rest (see `settled`). */
export async function clickSettled(app, css) {
  await settled(app, css);
  await app.click(css);
}

// The controls and read-outs a person looks for and points at.
const CONTROLS = [
  'button',
  'input:not([type="hidden"])',
  'textarea',
  'select',
  'a[href]',
  'label.avatar-picker',
  '[contenteditable="true"]',
  '[contenteditable="plaintext-only"]',
  '.nav-item',
  '.note-card',
  '.recent-item',
  '.submenu-link',
  '.task-group-card',
  '.badge-encrypted',
  '.note-save-status',
  '.save-status',
  '.tb-indicator',
  '.note-tag',
  '.note-card-tag',
  '.task-tag-badge',
  'h2',
].join(', ');

/**
 * What a person cannot reach inside `css` (default: the whole workspace), as
 * texts naming each fault; [] when everything is in reach. Once nothing is
 * animated any more, each control and read-out that takes up room (the
 * note's own text aside) is brought into view by scrolling only the boxes
 * that scroll up and down, the way a person would, and must then:
 * - lie wholly inside the window and inside every box that clips it;
 * - lie inside the nearest box around it that is framed by a border (a
 *   toolbar, a card, a banner, a menu);
 * - be what the pointer finds at its centre, not something covering it;
 * - show its label whole, or end it in an ellipsis; so must a one-line
 *   field its placeholder while it is empty.
 * Anything that scrolls sideways, or was scrolled sideways, is a fault too.
 * The boxes scrolled are put back as they were.
 */
export async function outOfReach(app, css = '#app-screen') {
  await atRest(app);
  return app.exec(
    (rootCss, CONTROLS) => {
      const root = document.querySelector(rootCss);
      const faults = [];
      const named = (el) => {
        const text = (el.getAttribute('title') || el.textContent || el.getAttribute('placeholder') || '')
          .trim()
          .replace(/\s+/g, ' ')
          .slice(0, 30);
        const cls = el.id || typeof el.className !== 'string' ? '' : el.className.trim().split(/\s+/)[0];
        return `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${cls ? '.' + cls : ''} "${text}"`;
      };
      const sideways = (el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowX);
      const upAndDown = (el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowY);
      // The box that `el` lets its content be seen in, or null: its padding
      // box when it clips its overflow, its border box less a clip-path's
      // inset, or both.
      const window_ = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
      const meet = (a, b) => ({
        left: Math.max(a.left, b.left),
        top: Math.max(a.top, b.top),
        right: Math.min(a.right, b.right),
        bottom: Math.min(a.bottom, b.bottom),
      });
      const viewOf = (el) => {
        const cs = getComputedStyle(el);
        const b = el.getBoundingClientRect();
        let view = null;
        if (cs.overflowX !== 'visible' || cs.overflowY !== 'visible' || /paint|strict|content/.test(cs.contain)) {
          const left = b.left + el.clientLeft;
          const top = b.top + el.clientTop;
          view = { left, top, right: left + el.clientWidth, bottom: top + el.clientHeight };
        }
        const inset = /^inset\(([^)]*)\)/.exec(cs.clipPath);
        if (inset) {
          const v = inset[1].split(' round ')[0].trim().split(/\s+/).map(parseFloat);
          const [t, r = t, bt = t, l = r] = v;
          const clipped = { left: b.left + l, top: b.top + t, right: b.right - r, bottom: b.bottom - bt };
          view = view ? meet(view, clipped) : clipped;
        }
        return view;
      };
      for (const el of [document.documentElement, document.body, root, ...root.querySelectorAll('*')]) {
        if (el.scrollLeft !== 0) faults.push(`${named(el)} is scrolled sideways by ${el.scrollLeft} px`);
        if (sideways(el) && el.scrollWidth > el.clientWidth + 1)
          faults.push(`${named(el)} scrolls sideways: ${el.scrollWidth} px in ${el.clientWidth} px`);
      }
      if (document.scrollingElement.scrollWidth > innerWidth)
        faults.push(`the page is ${document.scrollingElement.scrollWidth} px wide in a ${innerWidth} px window`);

      const typed = (el) => el.matches('input, textarea, [contenteditable]');
      const placeholderPen = document.createElement('canvas').getContext('2d');
      const scrolled = new Map();
      const controls = [...(root.matches(CONTROLS) ? [root] : []), ...root.querySelectorAll(CONTROLS)].filter(
        (el) =>
          !el.closest('#rich-editor > *') &&
          el.getClientRects().length > 0 &&
          getComputedStyle(el).visibility !== 'hidden',
      );
      for (const el of controls) {
        const ancestors = [];
        for (let a = el.parentElement; a; a = a.parentElement) ancestors.unshift(a);
        // Into view, outermost scrolling box first.
        for (const box of ancestors.filter((a) => upAndDown(a) && a.scrollHeight > a.clientHeight)) {
          if (!scrolled.has(box)) scrolled.set(box, box.scrollTop);
          const b = box.getBoundingClientRect();
          const r = el.getBoundingClientRect();
          box.scrollTop += r.top + r.height / 2 - (b.top + box.clientTop + box.clientHeight / 2);
        }
        const r = el.getBoundingClientRect();
        let seen = window_;
        for (const a of ancestors) {
          const view = viewOf(a);
          if (view) seen = meet(seen, view);
        }
        const where = (b) =>
          `${Math.round(b.left)}..${Math.round(b.right)} x ${Math.round(b.top)}..${Math.round(b.bottom)}`;
        if (
          r.left < seen.left - 0.5 ||
          r.right > seen.right + 0.5 ||
          r.top < seen.top - 0.5 ||
          r.bottom > seen.bottom + 0.5
        ) {
          faults.push(`${named(el)} at ${where(r)} is cut: only ${where(seen)} is in view`);
          continue;
        }
        const frame = ancestors.findLast((a) => {
          const cs = getComputedStyle(a);
          return parseFloat(cs.borderLeftWidth) > 0 && parseFloat(cs.borderRightWidth) > 0;
        });
        if (frame) {
          const b = frame.getBoundingClientRect();
          const inner = {
            left: b.left + frame.clientLeft,
            top: b.top + frame.clientTop,
            right: b.left + frame.clientLeft + frame.clientWidth,
            bottom: b.top + frame.clientTop + frame.clientHeight,
          };
          if (
            r.left < inner.left - 0.5 ||
            r.right > inner.right + 0.5 ||
            r.top < inner.top - 0.5 ||
            r.bottom > inner.bottom + 0.5
          ) {
            faults.push(`${named(el)} at ${where(r)} sticks out of ${named(frame)} at ${where(inner)}`);
            continue;
          }
        }
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (!hit || !(hit === el || el.contains(hit))) {
          faults.push(`${named(el)}: at its centre the pointer finds ${hit ? named(hit) : 'nothing'}`);
          continue;
        }
        // A flex or grid box draws no ellipsis, whatever its text-overflow.
        const ellipsis = (cs) => cs.textOverflow === 'ellipsis' && !/flex|grid/.test(cs.display);
        if (!typed(el) && el.scrollWidth > el.clientWidth + 1 && !ellipsis(getComputedStyle(el)))
          faults.push(`${named(el)}: its label needs ${el.scrollWidth} px of ${el.clientWidth} px, with no ellipsis`);
        // A one-line field's placeholder, shown while it is empty, cannot
        // wrap: it has to fit the field's text box or end in an ellipsis.
        if (el.matches('input') && el.placeholder && !el.value) {
          const cs = getComputedStyle(el);
          const ph = getComputedStyle(el, '::placeholder');
          placeholderPen.font = `${ph.fontStyle} ${ph.fontWeight} ${ph.fontSize} ${ph.fontFamily}`;
          const need = placeholderPen.measureText(el.placeholder).width;
          const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
          if (need > room + 1 && !(cs.textOverflow === 'ellipsis' && ph.textOverflow === 'ellipsis'))
            faults.push(
              `${named(el)}: its placeholder needs ${Math.ceil(need)} px of ${Math.floor(room)} px, with no ellipsis`,
            );
        }
      }
      for (const [box, top] of scrolled) box.scrollTop = top;
      return faults;
    },
    [css, CONTROLS],
  );
}

/**
 * The controls and read-outs inside `css` (default: the whole workspace) that
 * a person sees as the window stands, without scrolling: each named by its
 * id, else its classes (".btn.btn-sm"), then its title or text in quotes. [] is a window with
 * nothing in it to look at or click.
 */
export function inSight(app, css = '#app-screen') {
  return app.exec(
    (rootCss, CONTROLS) => {
      const root = document.querySelector(rootCss);
      if (!root) return [];
      return [...(root.matches(CONTROLS) ? [root] : []), ...root.querySelectorAll(CONTROLS)]
        .filter((el) => {
          if (el.closest('#rich-editor > *') || getComputedStyle(el).visibility === 'hidden') return false;
          const r = el.getBoundingClientRect();
          const x = r.left + r.width / 2;
          const y = r.top + r.height / 2;
          if (r.width < 1 || r.height < 1 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
          const hit = document.elementFromPoint(x, y);
          return Boolean(hit) && (hit === el || el.contains(hit));
        })
        .map((el) => {
          const cls = typeof el.className === 'string' ? el.className.trim().split(/\s+/).join('.') : '';
          const what = el.id ? '#' + el.id : cls ? '.' + cls : el.tagName.toLowerCase();
          const text = (el.getAttribute('title') || el.textContent || el.getAttribute('placeholder') || '')
            .trim()
            .replace(/\s+/g, ' ')
            .slice(0, 30);
          return `${what} "${text}"`;
        });
    },
    [css, CONTROLS],
  );
}

/**
 * Where the keyboard's focus goes: once the page is at rest and nothing is
 * focused, Tab (with `back`, Shift and Tab) is pressed until the focus comes back to its first stop,
 * leaves the page, or `max` presses are done. Answers the stops in order,
 * each `{ name, seen }`: its id, else its first class, and whether a person
 * sees it there (its centre inside the window, and the pointer finds it at
 * that centre).
 */
export async function tabStops(app, { back = false, max = 80 } = {}) {
  await atRest(app);
  await app.exec(() => document.activeElement?.blur());
  const stops = [];
  let first = null;
  for (let i = 0; i < max; i++) {
    if (back) await app.pressKeys(Keys.Shift, Keys.Tab);
    else await app.pressKeys(Keys.Tab);
    const stop = await app.exec(() => {
      const el = document.activeElement;
      if (!el || el === document.body || el === document.documentElement) return null;
      const r = el.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const inside = r.width >= 1 && r.height >= 1 && x >= 0 && y >= 0 && x < innerWidth && y < innerHeight;
      const hit = inside ? document.elementFromPoint(x, y) : null;
      const cls = typeof el.className === 'string' ? el.className.trim().split(/\s+/)[0] : '';
      return {
        at: [...document.querySelectorAll('*')].indexOf(el),
        name: el.id ? '#' + el.id : cls ? '.' + cls : el.tagName.toLowerCase(),
        seen: Boolean(hit) && (hit === el || el.contains(hit)),
      };
    });
    if (!stop || stop.at === first) break;
    if (first === null) first = stop.at;
    stops.push({ name: stop.name, seen: stop.seen });
  }
  return stops;
}

/**
 * Presses Tab (or Shift with Tab) from nothing focused until the focus is on
 * an element matching `css`, at most `max` times; fails when it never is.
 */
export async function tabTo(app, css, { back = false, max = 80 } = {}) {
  await app.exec(() => document.activeElement?.blur());
  for (let i = 0; i < max; i++) {
    if (back) await app.pressKeys(Keys.Shift, Keys.Tab);
    else await app.pressKeys(Keys.Tab);
    if (await app.exec((sel) => Boolean(document.activeElement?.matches(sel)), [css])) return;
  }
  assert.fail(`Tab never reached ${css} in ${max} presses`);
}

/**
 * In the narrow layout the navigation comes in over the page through the
 * hamburger of whichever header is shown; clicks `css` in it, and waits
 * until the navigation has gone again.
 */
export async function throughNarrowNav(app, css) {
  const left = () =>
    app.waitFor(() => document.getElementById('sidebar').getBoundingClientRect().right <= 0, [], {
      message: 'the navigation did not leave',
    });
  // It slides away as the window narrows, and once a choice is made.
  await left();
  for (const toggle of await app.findAll('.narrow-sidebar-toggle, .btn-hamburger-toggle')) {
    if (!(await app.displayed(toggle))) continue;
    await app.click(toggle);
    break;
  }
  await app.waitFor(() => document.getElementById('sidebar').getBoundingClientRect().left === 0, [], {
    message: 'the navigation did not come in',
  });
  await app.click(css);
  await left();
}

// The text content of the first element matching `css` (null when none).
export function textOf(app, css) {
  return app.exec(
    (sel) => {
      const el = document.querySelector(sel);
      return el ? el.textContent : null;
    },
    [css],
  );
}

/** The window's rectangle once it is `want` (the X server applies a resize a moment late); else as it is. */
export async function windowRectSettles(app, want) {
  const matches = (rect) => Object.entries(want).every(([k, v]) => rect[k] === v);
  return until(
    async () => {
      const rect = await app.windowRect();
      return matches(rect) && rect;
    },
    { timeout: 5000 },
  ).catch(() => app.windowRect());
}

// ===== profiles =====

/** The profile the editor's tests work in (see openWorkspace). */
export const PROFILE = 'alice';
export const PASSWORD = 'correct horse';

const AUTH_VIEWS = ['auth-create-profile-view', 'auth-unlock-view', 'auth-profile-select-view'];

// Which of the auth screen's views is shown, once one is.
function authView(app) {
  return app.waitFor(
    (ids) => ids.find((id) => !document.getElementById(id).classList.contains('hidden')),
    [AUTH_VIEWS],
    { timeout: 15000, message: 'no view of the auth screen is shown' },
  );
}

export function authError(app) {
  return app.exec(() => {
    const el = document.getElementById('auth-error');
    return el.classList.contains('hidden') ? null : el.textContent;
  });
}

// The workspace is shown and the profile's documents are loaded: opening
// ends with the unlock and create buttons enabled again.
async function waitWorkspace(app) {
  await waitShown(app, 'app-screen', 30000);
  await waitHidden(app, 'auth-screen');
  await app.waitFor(
    () => !document.getElementById('btn-unlock').disabled && !document.getElementById('btn-create-profile').disabled,
    [],
    { timeout: 30000, message: 'the profile did not finish opening' },
  );
}

// The profile list is shown with a card for every profile. The cards come
// in one at a time, each after its own read; the first of a row pushes the
// create button below the list down by a card's height (the auth card is
// centred: by half of it), away from a click aimed at it a moment before.
async function profileCardsShown(app) {
  const profiles = await app.invoke('list_profiles');
  assert.equal(profiles.ok, true, profiles.error);
  await app.waitFor(
    (n) =>
      !document.getElementById('auth-profile-select-view').classList.contains('hidden') &&
      document.querySelectorAll('#profile-list .profile-card').length === n,
    [profiles.value.length],
    { timeout: 15000, message: 'the profile list did not fill in' },
  );
}

/** Creates a profile through the create view, reached from whichever auth view is shown. */
export async function createProfile(app, name, password) {
  let view = await authView(app);
  if (view === 'auth-unlock-view') {
    await app.click('#btn-unlock-back');
    view = 'auth-profile-select-view';
  }
  if (view !== 'auth-create-profile-view') {
    await profileCardsShown(app);
    await app.click('#btn-show-create-profile');
    await waitShown(app, 'auth-create-profile-view');
  }
  await app.type('#create-profile-name', name);
  await app.type('#create-profile-password', password);
  await app.type('#create-profile-password-confirm', password);
  await app.click('#btn-create-profile');
  await waitWorkspace(app);
}

/** Unlocks the profile the unlock view shows. */
export async function unlock(app, password) {
  // The auth screen's views keep their state while it is hidden: the unlock
  // view counts once the auth screen itself is shown (a lock under way shows
  // it a moment later).
  await app.waitFor(
    () => ['auth-screen', 'auth-unlock-view'].every((id) => !document.getElementById(id).classList.contains('hidden')),
    [],
    { timeout: 15000, message: 'the unlock view was not shown' },
  );
  await app.clear('#unlock-password');
  await app.type('#unlock-password', password);
  await app.click('#btn-unlock');
  await waitWorkspace(app);
}

// A lock shows the profile list as it was drawn last, reads the profiles
// again, then lands on its view: the unlock view of a single profile, the
// create view when none is left, or the list drawn anew with every card.
export async function lock(app) {
  await app.exec(() => {
    window.__e2eCards = Array.from(document.querySelectorAll('#profile-list .profile-card'));
  });
  await app.click('#btn-lock-app');
  await waitShown(app, 'auth-screen');
  const profiles = await app.invoke('list_profiles');
  assert.equal(profiles.ok, true, profiles.error);
  await app.waitFor(
    (n) => {
      const open = (id) => !document.getElementById(id).classList.contains('hidden');
      if (n === 0) return open('auth-create-profile-view');
      if (n === 1) return open('auth-unlock-view');
      const cards = Array.from(document.querySelectorAll('#profile-list .profile-card'));
      return (
        open('auth-profile-select-view') && cards.length === n && !cards.some((c) => window.__e2eCards.includes(c))
      );
    },
    [profiles.value.length],
    { timeout: 15000, message: 'the lock did not land on its view' },
  );
}

/** Starts the program and creates (or, on an existing root, unlocks) PROFILE. */
export async function openWorkspace(opts = {}) {
  const app = await startApp({ waitFor: '#auth-screen', ...opts });
  try {
    if ((await authView(app)) === 'auth-create-profile-view') await createProfile(app, PROFILE, PASSWORD);
    else await unlock(app, PASSWORD);
  } catch (e) {
    await app.stop();
    throw e;
  }
  return app;
}

export async function openSettings(app) {
  await app.click('#btn-settings-toggle');
  await waitShown(app, 'settings-view');
}

/** Picks a theme in the open settings view; done once the page wears it. */
export async function chooseTheme(app, theme) {
  await app.click(`#theme-btn-${theme}`);
  await app.waitFor((t) => document.documentElement.classList.contains('theme-' + t), [theme], {
    message: `the ${theme} theme was not applied`,
  });
}

/**
 * Waits until the web view has written local-storage `key` = `value` to its
 * database on disk: it does so a moment after a change, and a program that
 * ends sooner loses the write.
 */
export async function localStorageWritten(app, key, value) {
  const db = join(app.dataHome, 'com.tisko.notes.webview', 'localstorage', 'tisko_localhost_0.localstorage');
  const want = Buffer.from(value, 'utf16le').toString('hex').toUpperCase();
  const query = `select hex(value) from ItemTable where key = '${key.replace(/'/g, "''")}'`;
  await until(
    () => existsSync(db) && execFileSync('sqlite3', ['-readonly', db, query], { encoding: 'utf8' }).trim() === want,
    { timeout: 10000, interval: 100, message: `local storage ${key} = ${value} never reached the disk` },
  );
}

// ===== files of the vault =====

export function profileDir(app, dirName) {
  return join(app.profilesDir, dirName);
}

export function noteFile(app, dirName, id) {
  return join(app.profilesDir, dirName, 'notes', id + '.enc');
}

export function fileBytes(path) {
  return existsSync(path) ? readFileSync(path) : null;
}

// The profile whose notes folder holds note `id`.
function profileOfNote(app, id) {
  const found = readdirSync(app.profilesDir).find((dir) => existsSync(noteFile(app, dir, id)));
  assert.ok(found, `no profile holds note ${id}`);
  return found;
}

export async function indexOnDisk(app, profile = PROFILE) {
  const r = await app.invoke('load_index', { profile });
  if (!r.ok) throw new Error('load_index failed: ' + r.error);
  return JSON.parse(r.value);
}

/** The stored text of a note (by default the open one) as it is now on disk. */
export async function storedText(app, id) {
  const noteId = id ?? (await activeNoteId(app));
  assert.ok(noteId, 'no note is open');
  const r = await app.invoke('load_note', { profile: profileOfNote(app, noteId), noteId });
  if (!r.ok) throw new Error('load_note failed: ' + r.error);
  return r.value;
}

// ===== notes =====

export function saveStatus(app) {
  return app.exec(() => document.getElementById('note-save-status').textContent.trim());
}

export async function waitSaveStatus(app, text, timeout = 10000) {
  await app.waitFor((t) => document.getElementById('note-save-status').textContent.trim() === t, [text], {
    timeout,
    message: `the save indicator did not read ${text}`,
  });
}

/** The id of the note whose card the list marks as open (null when none). */
export function activeNoteId(app) {
  return app.exec(() => document.querySelector('#notes-list .note-card.active')?.dataset.id ?? null);
}

export const editorHTML = (app) => app.exec(() => document.getElementById('rich-editor').innerHTML);

// Every opening of a note and every save puts a new save indicator in place.
// The one standing now is remembered in the page, so that a wait can tell
// when an opening or a save has put its own.
const rememberIndicator = (app) =>
  app.exec(() => {
    window.__e2eIndicator = document.querySelector('#note-save-status .status-indicator');
  });

// In the page: whether the opening of note `id` (or, with `id` null, of a
// note whose id is not in `before`) has finished, answering its id. An
// opening marks the card, reads the note, puts its indicator in place, then
// fetches the note's stored pictures one by one; the editor is the note's
// once none is still on its way (one that could not be read says so).
function openingDone(id, before) {
  const card = document.querySelector('#notes-list .note-card.active');
  if (!card || (id ? card.dataset.id !== id : before.includes(card.dataset.id))) return false;
  const indicator = document.querySelector('#note-save-status .status-indicator');
  if (!indicator || indicator === window.__e2eIndicator) return false;
  if (document.getElementById('active-note-view').classList.contains('hidden')) return false;
  const pictures = Array.from(document.querySelectorAll('#rich-editor img[src^="media://"]'));
  return !pictures.some((img) => img.alt !== 'Error loading encrypted image') && card.dataset.id;
}

/** Runs `action`, which opens note `id` (a click on its card, a link to it), and waits until the opening has finished. */
export async function whenOpened(app, id, action) {
  await rememberIndicator(app);
  await action();
  return app.waitFor(openingDone, [id, []], { timeout: 15000, message: `note ${id} did not finish opening` });
}

/**
 * Brings note `id`'s card into the list's view the way a person would, by
 * scrolling the list (it draws only the cards near its view); answers
 * whether the card is there.
 */
export async function scrollToCard(app, id) {
  const r = await app.execAsync(
    async (noteId) => {
      const list = document.getElementById('notes-list');
      const frames = async () => {
        for (let i = 0; i < 2; i++) await new Promise((res) => requestAnimationFrame(res));
      };
      const card = () => Array.from(list.querySelectorAll('.note-card')).find((c) => c.dataset.id === noteId);
      if (!card()) {
        list.scrollTop = 0;
        await frames();
        while (!card() && list.scrollTop + list.clientHeight < list.scrollHeight - 1) {
          list.scrollTop += list.clientHeight / 2;
          await frames();
        }
      }
      card()?.scrollIntoView({ block: 'nearest' });
      await frames();
      return Boolean(card());
    },
    [id],
  );
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

/** Opens a note by a click on its card, scrolled into view first. */
export function openNote(app, id) {
  return whenOpened(app, id, async () => {
    if (!(await scrollToCard(app, id))) throw new Error(`no card of note ${id} in the list`);
    await app.click(`#notes-list .note-card[data-id="${id}"]`);
  });
}

// A new empty note through the "new note" button, opened; answers its id.
async function createNote(app) {
  const before = await app.exec(() =>
    Array.from(document.querySelectorAll('#notes-list .note-card'), (c) => c.dataset.id),
  );
  await rememberIndicator(app);
  await app.click('#btn-new-note');
  return app.waitFor(openingDone, [null, before], { timeout: 15000, message: 'the new note did not open' });
}

// Waits until what was typed into note `id` is on disk: the index holds the
// title as its field shows it (a save capitalises it there), the note holds
// `body` (plain text), and the index was written after the note. An
// autosave that fired between two keystrokes may show "Saved" before that.
async function waitTyped(app, id, { title, body }) {
  const profile = profileOfNote(app, id);
  const note = noteFile(app, profile, id);
  const index = join(profileDir(app, profile), 'index.enc');
  await until(
    async () => {
      if ((await saveStatus(app)) !== 'Saved') return false;
      if (title) {
        const record = (await indexOnDisk(app, profile)).find((n) => n.id === id);
        if (record?.title !== (await app.property('#note-title-input', 'value'))) return false;
      }
      if (body !== undefined && (await storedText(app, id)).replace(/\u00a0/g, ' ').trim() !== body) return false;
      return statSync(index).mtimeMs >= statSync(note).mtimeMs;
    },
    { timeout: 15000, interval: 100, message: `what was typed into note ${id} was not saved` },
  );
}

/**
 * A new note, opened, with the caret in the editor; a title and a plain-text
 * body, when given, are typed like a person and autosaved. Answers its id.
 */
export async function newNote(app, title, body) {
  const id = await createNote(app);
  if (title) await app.type('#note-title-input', title);
  await app.click('#rich-editor');
  if (body) await app.type('#rich-editor', body);
  if (title || body) await waitTyped(app, id, { title, body: body || undefined });
  return id;
}

/**
 * A note holding `content` as its stored text, opened the way a click on its
 * card opens it: made through the "new note" button (titled and switched to
 * HTML through their controls when asked), its file written through the
 * command, then its card clicked, which reads the note from disk.
 */
export async function openStoredNote(app, content, { format = 'markdown', title } = {}) {
  const id = await createNote(app);
  const profile = profileOfNote(app, id);
  if (title) {
    await app.type('#note-title-input', title);
    await waitTyped(app, id, { title });
  }
  if (format === 'html') {
    await app.click('#btn-note-format');
    await acceptDialog(app, 'Convert note from markdown to html? This might modify some formatting.');
    // Ctrl+S writes the note, then the index with its new format.
    await app.pressKeys(Keys.Control, 's');
    await until(async () => (await indexOnDisk(app, profile)).find((n) => n.id === id)?.format === 'html', {
      message: `note ${id} was not stored as HTML`,
    });
  }
  const r = await app.invoke('save_note', { profile, noteId: id, noteJson: content });
  assert.equal(r.ok, true, r.error);
  await openNote(app, id);
  return id;
}

/** Gives the open note the tag `name` through the tag manager (its menu item, field and Enter). */
export async function addTag(app, name) {
  await app.click('#btn-more-actions');
  await app.click('#action-edit-tags');
  await waitShown(app, 'tags-dialog');
  await app.type('#new-tag-input', name + Keys.Enter);
  await app.waitFor(
    (tag) =>
      [...document.querySelectorAll('#note-tags-container .note-tag')].some(
        (t) => t.firstChild.textContent === '#' + tag,
      ),
    [name],
    { message: `the tag ${name} was not put on the note` },
  );
  await app.click('#btn-close-tags');
  await waitHidden(app, 'tags-dialog');
}

/** Saves the open note at once (Ctrl+S) and answers its stored text once written. */
export async function saveAndLoad(app) {
  await rememberIndicator(app);
  await app.pressKeys(Keys.Control, 's');
  await app.waitFor(
    () => {
      const indicator = document.querySelector('#note-save-status .status-indicator');
      return Boolean(indicator) && indicator !== window.__e2eIndicator && indicator.classList.contains('saved');
    },
    [],
    { message: 'Ctrl+S did not end in "Saved"' },
  );
  return storedText(app);
}

/**
 * Saves the open note (Ctrl+S), opens note `otherId` and this one again, and
 * saves again: answers both stored texts and what `read()` answered after
 * the note was opened again.
 */
export async function saveReopenSave(app, otherId, read) {
  const id = await activeNoteId(app);
  const first = await saveAndLoad(app);
  await openNote(app, otherId);
  await openNote(app, id);
  const reopened = await read();
  const second = await saveAndLoad(app);
  return { first, reopened, second };
}

/**
 * Puts `data` (type -> text) on the real clipboard: a copy in the search
 * field whose clipboard data the page sets. The field is left empty.
 */
export async function putOnClipboard(app, data) {
  await app.exec(
    (d) => {
      const field = document.getElementById('search-input');
      field.value = 'x';
      field.focus();
      field.select();
      document.addEventListener(
        'copy',
        (e) => {
          for (const [type, text] of Object.entries(d)) e.clipboardData.setData(type, text);
          e.preventDefault();
        },
        { once: true },
      );
    },
    [data],
  );
  await app.pressKeys(Keys.Control, 'c');
  await app.exec(() => {
    document.getElementById('search-input').value = '';
  });
}

// Clicks like a person at a point of the window: whatever is on top there
// gets the click.
export async function clickAt(app, x, y) {
  await app.wd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await app.wd('DELETE', '/actions');
}

/**
 * Drops `html` (with `plain` as its plain-text form) at the end of the open
 * note's first paragraph, as a drag from another program would. Answers
 * whether the editor took the drop.
 */
export function dropHTML(app, html, plain = '') {
  return app.exec(
    (markup, text) => {
      const p = document.querySelector('#rich-editor p');
      const box = p.getBoundingClientRect();
      const dt = new DataTransfer();
      dt.setData('text/html', markup);
      dt.setData('text/plain', text);
      const ev = new DragEvent('drop', {
        dataTransfer: dt,
        clientX: box.right - 2,
        clientY: box.top + box.height / 2,
        bubbles: true,
        cancelable: true,
      });
      p.dispatchEvent(ev);
      return ev.defaultPrevented;
    },
    [html, plain],
  );
}

/** Clicks a toolbar tool as a person does: every tool is in view. */
export async function clickTool(app, id) {
  await app.click('#' + id);
}

// ===== dialogs =====

// The in-page dialog once it is open: its title and message.
export async function dialog(app, timeout = 10000) {
  await waitShown(app, 'global-dialog-modal', timeout);
  return app.exec(() => ({
    title: document.getElementById('global-dialog-title').textContent,
    message: document.getElementById('global-dialog-message').textContent,
    input: !document.getElementById('global-dialog-input-container').classList.contains('hidden'),
    cancel: !document.getElementById('btn-global-dialog-cancel').classList.contains('hidden'),
  }));
}

// Answers the open dialog; done when it has closed or a next one (with
// another message) has taken its place.
export async function answerDialog(app, which) {
  const id =
    which === 'ok'
      ? 'btn-global-dialog-ok'
      : which === 'cancel'
        ? 'btn-global-dialog-cancel'
        : 'btn-global-dialog-close';
  const message = await app.exec(() => document.getElementById('global-dialog-message').textContent);
  await app.click('#' + id);
  await app.waitFor(
    (m) =>
      document.getElementById('global-dialog-modal').classList.contains('hidden') ||
      document.getElementById('global-dialog-message').textContent !== m,
    [message],
    { message: 'the dialog did not answer' },
  );
}

/** Waits for the dialog, checks its message when one is given, and answers OK; answers what it showed. */
export async function acceptDialog(app, message) {
  const shownDialog = await dialog(app);
  if (message !== undefined) assert.equal(shownDialog.message, message);
  await answerDialog(app, 'ok');
  return shownDialog;
}

/** The text of the web view's own prompt or alert (window.prompt, window.alert), once one is open. */
export async function nativeDialogText(app) {
  const open = await until(
    () =>
      app.wd('GET', '/alert/text').then(
        (text) => ({ text }),
        () => null,
      ),
    { message: 'no prompt of the web view opened' },
  );
  return open.text;
}

// ===== the desktop's save dialog =====

// A recording stand-in zenity (the tests' session bus has no portal): every
// call's arguments go to <data root>/zenity.log, one call per line, and it
// answers the path the test has put in <data root>/zenity-answer, or cancels
// when there is none.
export const zenityStandIn = `
log="$XDG_RUNTIME_DIR/zenity.log"
printf '%s\\t' "$@" >> "$log"; printf '\\n' >> "$log"
answer=$(cat "$XDG_RUNTIME_DIR/zenity-answer" 2>/dev/null)
[ -n "$answer" ] || exit 1
printf '%s\\n' "$answer"`;

/** The next save dialog answers `path` (an empty text cancels it). */
export function answerSaveDialog(app, path) {
  writeFileSync(join(app.root, 'zenity-answer'), path);
}

/** Every call of the save dialog so far, as its list of arguments. */
export function saveDialogCalls(app) {
  const log = join(app.root, 'zenity.log');
  return existsSync(log)
    ? readFileSync(log, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((l) => l.split('\t').filter(Boolean))
    : [];
}

/** Picks an item of the open note's more-actions menu. */
export async function chooseNoteAction(app, itemId) {
  await app.click('#btn-more-actions');
  await app.waitForSelector('#' + itemId, { visible: true });
  await app.click('#' + itemId);
}

const EXPORTED = 'File exported successfully to: ';
const exportsLogged = (app, path) => app.log().split(EXPORTED + path).length - 1;

/**
 * Exports the open note through a more-actions menu item into `path`, the
 * way a person does, and answers the written file's bytes once the page has
 * reported the export done.
 */
export async function exportOpenNote(app, itemId, path, timeout = 60000) {
  const before = exportsLogged(app, path);
  answerSaveDialog(app, path);
  await chooseNoteAction(app, itemId);
  await until(() => exportsLogged(app, path) > before, {
    timeout,
    message: `${itemId}: nothing was exported to ${path}`,
  });
  return readFileSync(path);
}
