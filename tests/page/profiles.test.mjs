import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  safeAvatarUrl,
  profileInitials,
  createProfileFormError,
  chooseAuthView,
} from '../../src/page/profiles/rules.js';

test('an avatar must be a base64 data URL of an image type', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  for (const [value, ok] of [
    [png, true],
    ['data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=', true],
    ['data:image/webp;base64,UklGRg==', true],
    [null, false],
    ['', false],
    [42, false],
    ['https://example.com/a.png', false],
    ['data:text/html;base64,PHNjcmlwdD4=', false],
    ['data:image/png,<svg onload=alert(1)>', false],
    ['data:image/png;base64,AAA")  ; background:url("https://evil', false],
    ['javascript:alert(1)', false],
  ]) {
    assert.equal(safeAvatarUrl(value), ok ? value : null, String(value));
  }
});

test('initials are the first two characters, upper-cased', () => {
  for (const [name, want] of [
    ['john smith', 'JO'],
    ['a', 'A'],
    ['', ''],
    ['élodie', 'ÉL'],
    ['\u{1F600}x', '\u{1F600}X'],
    [null, ''],
  ]) {
    assert.equal(profileInitials(name), want, String(name));
  }
});

test('create form checks run in order and stop at the first', () => {
  for (const [name, pw, confirm, want] of [
    ['', '', '', 'Profile Name cannot be empty.'],
    ['   ', 'x', 'x', 'Profile Name cannot be empty.'],
    ['Ann', '', '', 'Password cannot be empty.'],
    ['Ann', 'secret', 'secret ', 'Passwords do not match.'],
    ['Ann', ' secret', 'secret', 'Passwords do not match.'],
    ['Ann', 'secret', 'secret', null],
    ['Ann', '  ', '  ', null],
  ]) {
    assert.equal(createProfileFormError(name, pw, confirm), want, JSON.stringify([name, pw, confirm]));
  }
});

test('which auth view a listing leads to', () => {
  for (const [profiles, force, want] of [
    [[], false, 'create'],
    [[], true, 'create'],
    [['a'], false, 'unlock'],
    [['a'], true, 'select'],
    [['a', 'b'], false, 'select'],
  ]) {
    assert.equal(chooseAuthView(profiles, force), want, JSON.stringify([profiles, force]));
  }
});
