// Note records: ids, new records, excerpts, titles, tags, the list's filter
// and order, card dates.

import { makeId } from '../core/ids.js';
import { noteTime, newestFirst, newestFew } from '../core/order.js';

export function makeNoteId(now, random) {
  return makeId('note', now, random, 7);
}

// A new, empty note's record, fields in the stored order.
export function newNoteRecord(now, random) {
  return {
    id: makeNoteId(now, random),
    title: '',
    excerpt: 'No content',
    updated_at: now,
    created_at: now,
    tags: [],
    is_favorite: false,
    is_trashed: false,
    format: 'markdown',
  };
}

const EXCERPT_DROPPED_RE = /[#*`_[\]-]/g;

// The card excerpt of a note's rendered text: Markdown marks removed, the
// first 100 UTF-16 units, "..." when that is exactly 100 long.
export function makeExcerpt(text) {
  const kept = String(text ?? '')
    .replace(EXCERPT_DROPPED_RE, '')
    .trim()
    .slice(0, 100);
  if (!kept) return 'No content';
  return kept.length === 100 ? kept + '...' : kept;
}

// The excerpt of every text that begins with `head` (its white space at the
// end left out), or null while the text after it could still change it.
export function settledExcerpt(head) {
  const kept = String(head ?? '')
    .trimEnd()
    .replace(EXCERPT_DROPPED_RE, '')
    .trim();
  return kept.length >= 100 ? kept.slice(0, 100) + '...' : null;
}

// A typed title: trimmed, its first character upper-cased.
export function capitalizeTitle(text) {
  const t = String(text ?? '').trim();
  if (!t) return '';
  const first = String.fromCodePoint(t.codePointAt(0));
  return first.toUpperCase() + t.slice(first.length);
}

// A tag name as the tag manager makes it: lower-case a-z, digits, "_" and "-".
export function normalizeTagName(text) {
  return String(text ?? '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]/g, '');
}

export function isNoteRecord(n) {
  return n !== null && typeof n === 'object' && typeof n.id === 'string';
}

export function noteTags(note) {
  return Array.isArray(note.tags) ? note.tags.filter((t) => typeof t === 'string') : [];
}

// The notes of the note list: the trash or the live notes, matched by the
// lower-cased query against title and excerpt, newest change first.
export function filterAndSortNotes(notes, nav, query) {
  const inTrash = nav === 'trash';
  const q = String(query ?? '').toLowerCase();
  const kept = notes
    .filter(isNoteRecord)
    .filter((n) => Boolean(n.is_trashed) === inTrash)
    .filter((n) => {
      if (!q) return true;
      return (
        String(n.title ?? '')
          .toLowerCase()
          .includes(q) ||
        String(n.excerpt ?? '')
          .toLowerCase()
          .includes(q)
      );
    });
  return newestFirst(kept, (n) => noteTime(n.updated_at));
}

// The newest live notes (by `updated_at`, else `created_at`, else 0).
export function recentNotes(notes, limit) {
  const live = notes.filter(isNoteRecord).filter((n) => !n.is_trashed);
  return newestFew(live, (n) => noteTime(n.updated_at) || noteTime(n.created_at), limit);
}

// The sorted tag names carried by notes outside the trash.
export function collectNoteTags(notes) {
  const names = new Set();
  for (const n of notes.filter(isNoteRecord)) {
    if (n.is_trashed) continue;
    for (const t of noteTags(n)) names.add(t);
  }
  return [...names].sort();
}

// A card's date: abbreviated month, day and year in the user's locale.
// One formatter for every card: toLocaleDateString builds a new one on each
// call, which costs seconds over a list of thousands of notes.
let cardDateFormat = null;

export function formatCardDate(ms) {
  const d = new Date(noteTime(ms));
  // A time beyond the range of dates: the text toLocaleDateString gives.
  if (Number.isNaN(d.getTime())) return 'Invalid Date';
  if (!cardDateFormat)
    cardDateFormat = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
  return cardDateFormat.format(d);
}

// Marks a note as trashed or restored, with its trash time.
export function setNoteTrashed(note, trashed, now) {
  note.is_trashed = trashed;
  if (trashed) {
    note.trashed_at = now;
  } else {
    delete note.trashed_at;
  }
}

// Applies or removes a tag on a note; the note counts as changed either way.
export function applyTagToNote(note, tag, apply, now) {
  if (!Array.isArray(note.tags)) note.tags = [];
  const at = note.tags.indexOf(tag);
  if (apply && at < 0) note.tags.push(tag);
  if (!apply && at >= 0) note.tags.splice(at, 1);
  note.updated_at = now;
}
