import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  stepZoom,
  stepFontDelta,
  parseStoredZoom,
  parseStoredFontDelta,
  editorAppearance,
  parseAutoLockChoice,
  parseTrashRetention,
  isImageDataUrl,
  passwordFormError,
  zoomStorageKey,
  fontDeltaStorageKey,
} from '../../src/page/settings/rules.js';
import { autoLockDue, focusReturnLocks } from '../../src/page/autolock/rules.js';

test('zoom steps land on tenths and stop at 0.5 and 2.0', () => {
  const cases = [
    // [current, direction, expected]
    [1.0, +1, 1.1],
    [1.9, +1, 2.0],
    [2.0, +1, null],
    [0.6, -1, 0.5],
    [0.5, -1, null],
    [undefined, +1, 1.1],
    [0, -1, 0.9],
    [1.2, -1, 1.1],
  ];
  for (const [cur, dir, want] of cases) {
    assert.equal(stepZoom(cur, dir), want, `stepZoom(${cur}, ${dir})`);
  }
  // Ten steps out from 1.0 never leave floating-point residue behind.
  let z = 1.0;
  const seen = [];
  for (let next; (next = stepZoom(z, -1)) !== null; z = next) seen.push(next);
  assert.deepEqual(seen, [0.9, 0.8, 0.7, 0.6, 0.5]);
  for (let next; (next = stepZoom(z, +1)) !== null; z = next);
  assert.equal(z, 2.0);
  assert.equal(editorAppearance(z, 0).zoomText, '200%');
  assert.equal(editorAppearance(0.5, 0).zoomText, '50%');
});

test('text-size offset stops at -5 and 20', () => {
  assert.equal(stepFontDelta(19, +1), 20);
  assert.equal(stepFontDelta(20, +1), null);
  assert.equal(stepFontDelta(-4, -1), -5);
  assert.equal(stepFontDelta(-5, -1), null);
  assert.equal(stepFontDelta(undefined, +1), 1);
  assert.deepEqual(editorAppearance(1, 20), {
    zoomText: '100%',
    fontText: '35px',
    zoom: '1',
    fontSize: '35px',
    htmlFontSize: '34px',
  });
  assert.equal(editorAppearance(1, -5).fontText, '10px');
  assert.equal(editorAppearance(1.1, -5).htmlFontSize, '9px');
});

test('stored zoom and offset parse with defaults', () => {
  const zoom = [
    [null, 1.0],
    ['', 1.0],
    ['abc', 1.0],
    ['1.3', 1.3],
    ['0.5', 0.5],
    ['2', 2],
  ];
  for (const [text, want] of zoom) assert.equal(parseStoredZoom(text), want, `zoom ${text}`);
  const delta = [
    [null, 0],
    ['x', 0],
    ['-5', -5],
    ['20', 20],
    ['3.7', 3],
  ];
  for (const [text, want] of delta) assert.equal(parseStoredFontDelta(text), want, `delta ${text}`);
  assert.equal(zoomStorageKey('John Smith'), 'tisko-notes-zoom-John Smith');
  assert.equal(fontDeltaStorageKey('ana'), 'tisko-notes-font-delta-ana');
});

test('preferences parse as the settings form reads them', () => {
  const lock = [
    ['0', 0],
    ['1', 1],
    ['30', 30],
    [undefined, 0],
    ['', 0],
    ['x', 0],
  ];
  for (const [v, want] of lock) assert.equal(parseAutoLockChoice(v), want, `lock ${v}`);
  const retention = [
    ['30', 30],
    ['365', 365],
    ['0', 90],
    ['', 90],
    ['abc', 90],
    ['12days', 12],
    ['400', 400],
    ['-3', -3],
    ['7.9', 7],
  ];
  for (const [v, want] of retention) assert.equal(parseTrashRetention(v), want, `retention ${v}`);
});

test('only base64 image data URLs count as avatars', () => {
  const yes = ['data:image/png;base64,iVBORw0KGgo=', 'data:image/svg+xml;base64,PHN2Zz4=', 'data:image/webp;base64,'];
  const no = [
    null,
    '',
    'https://example.com/a.png',
    'data:text/html;base64,PHNjcmlwdD4=',
    'data:image/png,rawbytes',
    'data:image/png;base64,AAAA") ; background:url("x',
    'data:application/octet-stream;base64,AAAA',
    'javascript:alert(1)',
  ];
  for (const v of yes) assert.equal(isImageDataUrl(v), true, v);
  for (const v of no) assert.equal(isImageDataUrl(v), false, String(v));
});

test('password form checks run in order and do not trim', () => {
  assert.equal(passwordFormError('', '', ''), 'Current password cannot be empty');
  assert.equal(passwordFormError('old', '', 'x'), 'New password cannot be empty');
  assert.equal(passwordFormError('old', 'new', 'new '), 'New passwords do not match');
  assert.equal(passwordFormError(' ', 'new', 'new'), null);
});

test('auto-lock fires at the limit, by idleness or by lost focus', () => {
  const t0 = 1_700_000_000_000;
  const cases = [
    // [now - t0, lastActivity - t0, focusLost - t0 or null, limit, expected]
    [59_999, 0, null, 1, false],
    [60_000, 0, null, 1, true],
    [10 * 60_000, 0, null, 0, false],
    [10 * 60_000, 0, null, undefined, false],
    [60_000, 50_000, 0, 1, true], // active pointer, but unfocused for the limit
    [60_000, 50_000, 1, 1, false],
    [300_000, 0, null, 5, true],
  ];
  for (const [now, act, lost, limit, want] of cases) {
    assert.equal(
      autoLockDue(t0 + now, t0 + act, lost === null ? null : t0 + lost, limit),
      want,
      `now=${now} act=${act} lost=${lost} limit=${limit}`,
    );
  }
  assert.equal(focusReturnLocks(t0 + 60_000, t0, 1), true);
  assert.equal(focusReturnLocks(t0 + 59_000, t0, 1), false);
  assert.equal(focusReturnLocks(t0 + 60_000, null, 1), false);
  assert.equal(focusReturnLocks(t0 + 600_000, t0, 0), false);
});
