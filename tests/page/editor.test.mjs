import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseTableSize,
  tableMarkup,
  pushSnapshot,
  makeMediaId,
  UNDO_LIMIT,
  CARET_MARKER_HTML,
} from '../../src/page/editor/rules.js';

test('table size answers', () => {
  const cases = [
    ['4x2', { columns: 4, rows: 2 }],
    ['4', { columns: 4, rows: 2 }],
    ['0x0', { columns: 3, rows: 3 }],
    ['80x500', { columns: 50, rows: 100 }],
    ['3X5', { columns: 3, rows: 5 }],
    [' 2 x 7 ', { columns: 2, rows: 7 }],
    ['abc', { columns: 3, rows: 2 }],
    ['5xfoo', { columns: 5, rows: 3 }],
    ['2x3x4', { columns: 2, rows: 2 }],
    ['-2x-4', { columns: 1, rows: 1 }],
    ['7 columns', { columns: 7, rows: 2 }],
    ['', null],
    ['   ', null],
    [null, null],
  ];
  for (const [answer, expected] of cases) assert.deepEqual(parseTableSize(answer), expected, String(answer));
});

test('table markup: a header row, body rows and an empty paragraph after it', () => {
  assert.equal(
    tableMarkup(2, 1),
    '<table class="wysiwyg-table"><thead><tr><th>Header 1</th><th>Header 2</th></tr></thead>' +
      '<tbody><tr><td>Cell 1-1</td><td>Cell 1-2</td></tr></tbody></table><p><br></p>',
  );
  const big = tableMarkup(4, 3);
  assert.equal(big.match(/<th>/g).length, 4);
  assert.equal(big.match(/<td>/g).length, 12);
  assert.ok(big.includes('<td>Cell 3-4</td>'));
});

test('undo stack: equal snapshots, the limit of 100 and the redo stack', () => {
  const undo = [];
  const redo = ['r1', 'r2'];
  assert.equal(pushSnapshot(undo, redo, 'a'), true);
  assert.deepEqual(redo, [], 'any new snapshot empties the redo stack');
  redo.push('r');
  assert.equal(pushSnapshot(undo, redo, 'a'), false, 'an equal snapshot changes nothing');
  assert.deepEqual([undo, redo], [['a'], ['r']]);
  for (let i = 1; i <= 100; i++) pushSnapshot(undo, redo, `s${i}`);
  assert.equal(UNDO_LIMIT, 100);
  assert.equal(undo.length, 100, '101 distinct snapshots keep the newest 100');
  assert.equal(undo[0], 's1');
  assert.equal(undo[99], 's100');
});

test('a snapshot that moves only the caret is no step of its own and keeps the redo steps', () => {
  const caret = (before, after = '') => `${before}${CARET_MARKER_HTML}${after}`;
  const cases = [
    // [top of the undo stack, new snapshot, pushed]
    ['<p>Start</p>', caret('<p>Start', '</p>'), false],
    [caret('<p>Sta', 'rt</p>'), caret('<p>Start', '</p>'), false],
    ['', caret(''), false],
    [caret('<p>a &amp; b', '</p>'), '<p>a &amp; b</p>', false],
    [caret('<p>Start', '</p>'), caret('<p>Start ', '</p>'), true],
    ['<p>Start</p>', '<p>Star</p>', true],
    ['<p>x</p>', `<p>x</p>${CARET_MARKER_HTML.replace('none', 'block')}`, true],
    ['<p>x</p>', `<p>x${'y'.repeat(CARET_MARKER_HTML.length)}</p>`, true],
    [caret('<p>x'), `<p>x${'y'.repeat(CARET_MARKER_HTML.length)}`, true],
  ];
  for (const [top, snapshot, pushed] of cases) {
    const undo = ['bottom', top];
    const redo = ['undone'];
    assert.equal(pushSnapshot(undo, redo, snapshot), pushed, snapshot);
    assert.deepEqual([undo, redo], pushed ? [['bottom', top, snapshot], []] : [['bottom', top], ['undone']]);
  }
});

test('picture ids', () => {
  assert.equal(makeMediaId(1700000000000, 0.5), 'file_1700000000000_i');
  assert.equal(makeMediaId(1700000000000, 0.123456), 'file_1700000000000_4fz');
  assert.match(makeMediaId(1, Math.random()), /^file_1_[0-9a-z]{0,3}$/);
});
