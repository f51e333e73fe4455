import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHTML } from '../../src/page/core/text.js';
import { makeId } from '../../src/page/core/ids.js';
import {
  makeNoteId,
  newNoteRecord,
  makeExcerpt,
  settledExcerpt,
  capitalizeTitle,
  normalizeTagName,
  filterAndSortNotes,
  recentNotes,
  collectNoteTags,
  setNoteTrashed,
  applyTagToNote,
} from '../../src/page/notes/rules.js';
import { recentTaskGroups } from '../../src/page/tasks/rules.js';

test('escapeHTML replaces exactly the five markup characters', () => {
  for (const [input, want] of [
    [null, ''],
    [undefined, ''],
    ['', ''],
    ['5 > 3 & 2 < 4', '5 &gt; 3 &amp; 2 &lt; 4'],
    [`"it's"`, '&quot;it&#39;s&quot;'],
    ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ['&amp;', '&amp;amp;'],
    ['plain é text', 'plain é text'],
    [42, '42'],
  ]) {
    assert.equal(escapeHTML(input), want, JSON.stringify(input));
  }
});

test('note ids: prefix, creation time and up to seven base-36 characters', () => {
  const r = 0.123456789;
  const part = r.toString(36).slice(2, 9);
  assert.equal(makeNoteId(1700000000000, r), 'note_1700000000000_' + part);
  assert.match(makeNoteId(1, Math.random()), /^note_1_[0-9a-z]{0,7}$/);
  // A short base-36 form gives fewer characters, zero gives none.
  assert.equal(makeId('x', 1, 0.5, 7), 'x_1_i');
  assert.equal(makeId('x', 1, 0, 7), 'x_1_');
  assert.match(makeId('x', 1, 0.999999, 3), /^x_1_[0-9a-z]{3}$/);
});

test('a new note record has the stored fields in order', () => {
  const n = newNoteRecord(1000, 0.5);
  assert.deepEqual(Object.keys(n), [
    'id',
    'title',
    'excerpt',
    'updated_at',
    'created_at',
    'tags',
    'is_favorite',
    'is_trashed',
    'format',
  ]);
  assert.deepEqual(n, {
    id: 'note_1000_i',
    title: '',
    excerpt: 'No content',
    updated_at: 1000,
    created_at: 1000,
    tags: [],
    is_favorite: false,
    is_trashed: false,
    format: 'markdown',
  });
});

test('excerpt rule', () => {
  const a100 = 'a'.repeat(100);
  for (const [text, want] of [
    ['', 'No content'],
    [null, 'No content'],
    ['#*-- ** #', 'No content'],
    ['   \n  ', 'No content'],
    ['# Hello *world*', 'Hello world'],
    ['[link](x) `code` snake_case a-b', 'link(x) code snakecase ab'],
    ['a'.repeat(99), 'a'.repeat(99)],
    [a100, a100 + '...'],
    ['a'.repeat(150), a100 + '...'],
    // Marks are removed before the cut, so they do not count.
    ['#'.repeat(20) + 'b'.repeat(99), 'b'.repeat(99)],
    // Trimmed after removal.
    ['## Title\n', 'Title'],
  ]) {
    assert.equal(makeExcerpt(text), want, JSON.stringify(text));
  }
});

test('a settled excerpt is the excerpt of every text that goes on from it', () => {
  // Heads and what may follow them, drawn from the characters that matter:
  // white space of each kind, the dropped marks, text.
  let seed = 7;
  const rnd = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const ALPHABET = ['a', 'b', 'c', 'd', 'e', 'f', ' ', '\n', '\t', '\u00a0', '#', '*', '-', '_', '[', '`'];
  const text = (n) => Array.from({ length: n }, () => ALPHABET[Math.floor(rnd() * ALPHABET.length)]).join('');
  const tails = ['', '\n\n', '  ', ' more text', '\n\n# next', '-'.repeat(5), text(40)];
  let settled = 0;
  for (let i = 0; i < 400; i++) {
    const head = text(150 + Math.floor(rnd() * 250)) + ['', '\n', '\n\n', ' \u00a0'][i % 4];
    const excerpt = settledExcerpt(head);
    if (excerpt === null) {
      // Too short to settle: some tail changes it.
      assert.ok(
        tails.some((t) => makeExcerpt(head.trimEnd() + t) !== makeExcerpt(head.trimEnd() + 'x'.repeat(120))),
        head,
      );
      continue;
    }
    settled++;
    for (const tail of tails) assert.equal(makeExcerpt(head.trimEnd() + tail), excerpt, JSON.stringify([head, tail]));
  }
  assert.ok(settled > 50 && settled < 400);
  for (const [head, want] of [
    ['a'.repeat(99), null],
    ['a'.repeat(99) + '#'.repeat(5) + '   ', null],
    ['  ' + 'a'.repeat(100) + '\n\n', 'a'.repeat(100) + '...'],
    ['## ' + 'b'.repeat(120), 'b'.repeat(100) + '...'],
  ]) {
    assert.equal(settledExcerpt(head), want, JSON.stringify(head));
  }
});

test('title capitalisation', () => {
  for (const [text, want] of [
    ['hello', 'Hello'],
    ['  hello world  ', 'Hello world'],
    ['   ', ''],
    ['', ''],
    ['élan', 'Élan'],
    ['123 abc', '123 abc'],
    ['Already', 'Already'],
    ['\u{10428}x', '\u{10400}x'], // a character outside the BMP stays whole
  ]) {
    assert.equal(capitalizeTitle(text), want, JSON.stringify(text));
  }
});

test('tag normalisation', () => {
  for (const [text, want] of [
    ['My Tag!', 'mytag'],
    ['Café', 'caf'],
    ['!!', ''],
    ['  work_2024-q1 ', 'work_2024-q1'],
    ['ÄÖÜ', ''],
  ]) {
    assert.equal(normalizeTagName(text), want, JSON.stringify(text));
  }
});

const notes = [
  { id: 'a', title: 'Hello', excerpt: 'first body', updated_at: 10, is_trashed: false },
  { id: 'b', title: 'Groceries', excerpt: 'milk and hello there', updated_at: 30, is_trashed: false },
  { id: 'c', title: 'Old', excerpt: 'gone', updated_at: 50, is_trashed: true, tags: ['hello'] },
  { id: 'd', title: 'Same time', excerpt: 'x', updated_at: 30, is_trashed: false, tags: ['secret'] },
  { id: 'e', title: 'Newest', excerpt: 'y', updated_at: 40 },
];

test('note list filter and sort', () => {
  const ids = (list) => list.map((n) => n.id);
  assert.deepEqual(
    ids(filterAndSortNotes(notes, 'notes', '')),
    ['e', 'b', 'd', 'a'],
    'newest first, ties keep index order',
  );
  assert.deepEqual(ids(filterAndSortNotes(notes, 'trash', '')), ['c']);
  assert.deepEqual(ids(filterAndSortNotes(notes, 'notes', 'hello')), ['b', 'a'], 'title or excerpt, any case');
  assert.deepEqual(ids(filterAndSortNotes(notes, 'notes', 'HELLO'.toLowerCase())), ['b', 'a']);
  assert.deepEqual(ids(filterAndSortNotes(notes, 'notes', 'secret')), [], 'tags are not searched');
  assert.deepEqual(
    ids(filterAndSortNotes(notes, 'trash', 'hello')),
    [],
    'a tag alone does not match in the trash either',
  );
  assert.deepEqual(
    ids(filterAndSortNotes([null, 7, { title: 'no id' }, ...notes], 'notes', '')),
    ['e', 'b', 'd', 'a'],
    'broken entries are skipped',
  );
});

test('recent notes and task lists', () => {
  const many = Array.from({ length: 8 }, (_, i) => ({
    id: 'n' + i,
    title: 't' + i,
    updated_at: i * 10,
    is_trashed: i === 7,
  }));
  assert.deepEqual(
    recentNotes(many, 5).map((n) => n.id),
    ['n6', 'n5', 'n4', 'n3', 'n2'],
  );
  assert.deepEqual(
    recentNotes(many, 3).map((n) => n.id),
    ['n6', 'n5', 'n4'],
  );
  // created_at stands in for a missing updated_at, else 0.
  const mixed = [{ id: 'x', created_at: 100 }, { id: 'y', updated_at: 50 }, { id: 'z' }];
  assert.deepEqual(
    recentNotes(mixed, 5).map((n) => n.id),
    ['x', 'y', 'z'],
  );
  const groups = [
    { id: 'g1', created_at: 5 },
    { id: 'g2', created_at: 50, is_trashed: true },
    { id: 'g3', created_at: 20 },
    { id: 'g4' },
    { id: 'g5', created_at: 30 },
  ];
  assert.deepEqual(
    recentTaskGroups(groups, 3).map((g) => g.id),
    ['g5', 'g3', 'g1'],
  );
  assert.deepEqual(recentTaskGroups(undefined, 3), []);
});

test('known tags come from notes outside the trash, sorted by character code', () => {
  const list = [
    { id: '1', tags: ['work', 'Zeta'] },
    { id: '2', tags: ['alpha', 'work'] },
    { id: '3', tags: ['trashonly'], is_trashed: true },
    { id: '4' },
  ];
  assert.deepEqual(collectNoteTags(list), ['Zeta', 'alpha', 'work']);
});

test('trashing sets trashed_at, restoring removes the key', () => {
  const n = { id: 'a', is_trashed: false, updated_at: 1 };
  setNoteTrashed(n, true, 500);
  assert.equal(n.is_trashed, true);
  assert.equal(n.trashed_at, 500);
  setNoteTrashed(n, false, 600);
  assert.equal(n.is_trashed, false);
  assert.equal('trashed_at' in n, false);
  assert.equal(JSON.stringify(n).includes('trashed_at'), false);
});

test('applying a tag: appended once, removed when present, the note counts as changed', () => {
  const n = { id: 'a', updated_at: 1 };
  applyTagToNote(n, 'work', true, 2);
  applyTagToNote(n, 'work', true, 3);
  assert.deepEqual(n.tags, ['work']);
  assert.equal(n.updated_at, 3, 'an existing tag still moves the note up');
  applyTagToNote(n, 'home', false, 4);
  assert.deepEqual(n.tags, ['work']);
  applyTagToNote(n, 'work', false, 5);
  assert.deepEqual(n.tags, []);
  assert.equal(n.updated_at, 5);
});
