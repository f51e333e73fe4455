// The note list's order and its search, kept between renderings.
//
// Sorting ten thousand records takes longer than a frame, and so does
// lower-casing all their titles and excerpts; a search key or a save needs
// neither again. Both give exactly what filterAndSortNotes gives: the order
// kept is checked against the records before it is used, and made anew when
// any of them moved or changed place.

import { filterAndSortNotes, isNoteRecord } from './rules.js';
import { noteTime } from '../core/order.js';

// The order last made: the records of `nav` in `from`, newest change first.
let kept = null;

function inPlace(n, inTrash) {
  return isNoteRecord(n) && Boolean(n.is_trashed) === inTrash;
}

// Whether `kept.sorted` still is the order of `notes`: the same records, in
// the place their times and the index give them.
function stillSorted(notes, nav) {
  if (!kept || kept.from !== notes || kept.nav !== nav) return false;
  const inTrash = nav === 'trash';
  const sorted = kept.sorted;
  let count = 0;
  for (const n of notes) if (inPlace(n, inTrash)) count++;
  if (count !== sorted.length) return false;
  let position = null;
  for (let i = 0; i < sorted.length; i++) {
    const n = sorted[i];
    if (!inPlace(n, inTrash)) return false;
    if (i === 0) continue;
    const before = sorted[i - 1];
    const a = noteTime(before.updated_at);
    const b = noteTime(n.updated_at);
    if (a > b) continue;
    if (a < b) return false;
    // Equal times: the index's order.
    if (!position) position = new Map(notes.map((r, at) => [r, at]));
    const pa = position.get(before);
    const pb = position.get(n);
    if (pa === undefined || pb === undefined || pa >= pb) return false;
  }
  return true;
}

// The records of `nav` ("trash" or the live notes) in `notes`, newest change
// first; `fresh` makes the order anew whatever was kept.
export function orderedNotes(notes, nav, fresh = false) {
  if (fresh || !stillSorted(notes, nav)) {
    const sorted = filterAndSortNotes(notes, nav, '');
    kept = { from: notes, nav, sorted, texts: new Array(sorted.length) };
  }
  return kept.sorted;
}

// One record changed its time or its place: moves it within the order kept
// instead of sorting again. Answers the order, or null when none was kept for
// these notes and this place.
export function reorderNote(notes, nav, note) {
  if (!kept || kept.from !== notes || kept.nav !== nav) return null;
  const sorted = kept.sorted.slice();
  const texts = kept.texts.slice();
  const was = sorted.indexOf(note);
  if (was >= 0) {
    sorted.splice(was, 1);
    texts.splice(was, 1);
  }
  if (inPlace(note, nav === 'trash')) {
    const at = placeOf(notes, sorted, note);
    sorted.splice(at, 0, note);
    texts.splice(at, 0, undefined);
  }
  kept = { from: notes, nav, sorted, texts };
  return orderedNotes(notes, nav);
}

// Where `note` goes in `sorted`: after every record changed later, and after
// those changed at the same time that come before it in the index.
function placeOf(notes, sorted, note) {
  const t = noteTime(note.updated_at);
  const at = notes.indexOf(note);
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const other = sorted[mid];
    const ot = noteTime(other.updated_at);
    if (ot > t || (ot === t && notes.indexOf(other) < at)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Each record's title and excerpt lower-cased, while they are the same texts.
let lowered = new WeakMap();

function isPrimitive(v) {
  return v === null || (typeof v !== 'object' && typeof v !== 'function');
}

// The lower-cased texts a search matches in a record (made ahead of the
// first search in the background, see store.js).
export function searchText(n) {
  const c = lowered.get(n);
  if (c && c.title === n.title && c.excerpt === n.excerpt) return c;
  const text = {
    title: n.title,
    excerpt: n.excerpt,
    lowTitle: String(n.title ?? '').toLowerCase(),
    lowExcerpt: String(n.excerpt ?? '').toLowerCase(),
    // An object's text may change without the object changing: never kept.
    keep: isPrimitive(n.title) && isPrimitive(n.excerpt),
  };
  if (text.keep) lowered.set(n, text);
  return text;
}

// The first `enough` records of `sorted` whose title or excerpt holds the
// lower-cased query, in their order, and how many records were read to find
// them (all of them when fewer match).
export function firstMatches(sorted, query, enough) {
  const q = String(query ?? '').toLowerCase();
  if (!q) return { matches: sorted.slice(0, enough), scanned: Math.min(sorted.length, enough) };
  // The kept order holds its records' texts by place, read without a lookup.
  const texts = kept && kept.sorted === sorted ? kept.texts : new Array(sorted.length);
  const matches = [];
  let i = 0;
  for (; i < sorted.length && matches.length < enough; i++) {
    const n = sorted[i];
    let t = texts[i];
    if (t === undefined || !t.keep || t.title !== n.title || t.excerpt !== n.excerpt) t = texts[i] = searchText(n);
    if (t.lowTitle.includes(q) || t.lowExcerpt.includes(q)) matches.push(n);
  }
  return { matches, scanned: i };
}

// Every record of `sorted` that the query matches, in their order.
export function listMatches(sorted, query) {
  if (!String(query ?? '')) return sorted;
  return firstMatches(sorted, query, Infinity).matches;
}
