import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newestFirst, newestFew, noteTime } from '../../src/page/core/order.js';
import { filterAndSortNotes } from '../../src/page/notes/rules.js';
import { orderedNotes, reorderNote, listMatches, firstMatches } from '../../src/page/notes/list-order.js';
import { indexText } from '../../src/page/notes/index-text.js';

// A small deterministic generator, so a failure can be replayed.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const ids = (list) => list.map((n) => n.id);

test('the few newest are the head of the full order, ties in their order', () => {
  const rnd = random(7);
  for (const n of [0, 1, 2, 10, 200]) {
    // Few distinct times: many ties.
    const items = Array.from({ length: n }, (_, i) => ({ id: i, t: Math.floor(rnd() * 6) }));
    for (const k of [0, 1, 3, 5, 20]) {
      const key = (x) => x.t;
      assert.deepEqual(ids(newestFew(items, key, k)), ids(newestFirst(items, key).slice(0, k)), `${n} items, ${k}`);
    }
  }
});

function makeNotes(rnd, count) {
  const words = ['plan', 'Book', 'budget', 'ideas', 'Été', 'trip'];
  return Array.from({ length: count }, (_, i) => ({
    id: 'n' + i,
    title: words[Math.floor(rnd() * words.length)] + ' ' + i,
    excerpt: words[Math.floor(rnd() * words.length)],
    // Few distinct times: ties that only the index orders.
    updated_at: Math.floor(rnd() * 8),
    is_trashed: rnd() < 0.2,
  }));
}

// Changes the records the ways the page does, one at a time.
const changes = [
  ['a note saved', (notes, rnd) => (notes[Math.floor(rnd() * notes.length)].updated_at = 100 + rnd())],
  ['a time set back', (notes, rnd) => (notes[Math.floor(rnd() * notes.length)].updated_at = Math.floor(rnd() * 8))],
  [
    'a note trashed or restored',
    (notes, rnd) => {
      const n = notes[Math.floor(rnd() * notes.length)];
      n.is_trashed = !n.is_trashed;
    },
  ],
  ['a title changed', (notes, rnd) => (notes[Math.floor(rnd() * notes.length)].title = 'BOOK ' + rnd())],
  ['a title made empty', (notes, rnd) => (notes[Math.floor(rnd() * notes.length)].title = undefined)],
  ['a note added', (notes, rnd) => notes.push({ id: 'x' + rnd(), title: 'new plan', updated_at: 3 })],
  ['a time that is no number', (notes, rnd) => (notes[Math.floor(rnd() * notes.length)].updated_at = 'soon')],
];

test('the order and the search kept equal filterAndSortNotes after every change', () => {
  for (const nav of ['notes', 'trash']) {
    const rnd = random(11);
    let notes = makeNotes(rnd, 60);
    for (let step = 0; step < 300; step++) {
      const [what, change] = changes[Math.floor(rnd() * changes.length)];
      if (step % 37 === 36) notes = notes.filter((n) => n.updated_at !== 5);
      else change(notes, rnd);
      for (const q of ['', 'b', 'book', 'été', 'zzz']) {
        const all = ids(filterAndSortNotes(notes, nav, q));
        assert.deepEqual(ids(listMatches(orderedNotes(notes, nav), q)), all, `step ${step} (${what}), ${nav}, "${q}"`);
        // The first few, as a search key draws them before the rest.
        const sorted = orderedNotes(notes, nav);
        const few = firstMatches(sorted, q, 3);
        assert.deepEqual(ids(few.matches), all.slice(0, 3), `step ${step}: the first three of "${q}"`);
        if (few.scanned === sorted.length) assert.deepEqual(ids(few.matches), all, 'read to the end: every match');
        else assert.equal(few.matches.length, 3);
      }
    }
  }
});

test('moving one saved note gives the full order, also when others changed meanwhile', () => {
  const rnd = random(5);
  const notes = makeNotes(rnd, 80);
  for (let step = 0; step < 200; step++) {
    orderedNotes(notes, 'notes', true);
    const note = notes[Math.floor(rnd() * notes.length)];
    note.updated_at = step % 3 ? 100 + step : Math.floor(rnd() * 8);
    if (step % 4 === 0) note.is_trashed = !note.is_trashed;
    // Another record changed without telling the list.
    if (step % 10 === 0) notes[Math.floor(rnd() * notes.length)].updated_at = 1000 + step;
    assert.deepEqual(
      ids(reorderNote(notes, 'notes', note)),
      ids(filterAndSortNotes(notes, 'notes', '')),
      `step ${step}`,
    );
  }
  assert.equal(reorderNote(notes.slice(), 'notes', notes[0]), null, 'no order kept for another array');
});

test('noteTime keeps the list order total', () => {
  assert.equal(noteTime('x'), 0);
  assert.equal(noteTime(Infinity), 0);
});

// Each change to records whose texts were already made; the index text must
// then be exactly JSON.stringify of the records.
const indexChanges = [
  ['title', (r) => (r[0].title = 'Renamed')],
  ['tag pushed onto the same array', (r) => r[0].tags.push('new')],
  ['tag removed from the same array', (r) => r[1].tags.splice(0, 1)],
  ['tags array replaced by an equal one', (r) => (r[1].tags = [...r[1].tags])],
  ['trash time deleted', (r) => delete r[1].trashed_at],
  [
    'trash time deleted and added again (the key moves)',
    (r) => {
      const t = r[1].trashed_at;
      delete r[1].trashed_at;
      r[1].trashed_at = t;
    },
  ],
  ['the last key deleted', (r) => delete r[1].format],
  ['a key added', (r) => (r[0].pinned = true)],
  ['a value made undefined', (r) => (r[0].excerpt = undefined)],
  ['NaN', (r) => (r[0].updated_at = NaN)],
  ['minus zero', (r) => (r[0].updated_at = -0)],
  ['a nested object changed in place', (r) => (r[2].meta.a = 2)],
  ['a nested array in the tags changed in place', (r) => r[2].tags[0].push('y')],
  ['a lone surrogate', (r) => (r[0].title = 'x\ud800y')],
  ['a toJSON added', (r) => (r[0].toJSON = () => ({ replaced: true }))],
  ['a record replaced', (r) => (r[0] = { id: 'other', title: 'New' })],
  ['a record removed', (r) => r.splice(1, 1)],
  ['entries that are no records', (r) => r.push(null, 7, 'text', undefined, [1, 2], () => 1)],
  ['a hole', (r) => (r[r.length + 1] = { id: 'after a hole' })],
  ['nothing', () => {}],
];

function indexRecords() {
  return [
    { id: 'a', title: 'First', excerpt: 'e', updated_at: 5, created_at: 1, tags: ['x'], is_favorite: false },
    { id: 'b', title: 'Second', tags: ['p', 'q'], is_trashed: true, trashed_at: 9, format: 'html' },
    { id: 'c', title: 'Third', meta: { a: 1 }, tags: [['x']] },
  ];
}

test('the index text is JSON.stringify of the records after every change', () => {
  for (const [what, change] of indexChanges) {
    const records = indexRecords();
    assert.equal(indexText(records), JSON.stringify(records), `${what}: before`);
    change(records);
    assert.equal(indexText(records), JSON.stringify(records), what);
    assert.equal(indexText(records), JSON.stringify(records), `${what}: again`);
  }
  // All changes on one set of records, each after the texts were made.
  const records = indexRecords();
  for (const [what, change] of indexChanges) {
    indexText(records);
    change(records);
    assert.equal(indexText(records), JSON.stringify(records), `${what}, in turn`);
  }
});
