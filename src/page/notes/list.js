// The note list.

import { noteTags, filterAndSortNotes, formatCardDate } from './rules.js';
import { byId, makeEl } from '../core/dom.js';
import { redrawSidebar, redrawTrashPage } from '../core/redraw.js';
import { notesState } from './state.js';
import { navState } from '../layout/nav.js';
import { latestRequest } from '../core/latest.js';

// A long list shows its first cards at once and gets the rest a batch at a
// time after them, so opening thousands of notes never holds the window for
// the seconds their layout takes. A newer rendering stops an older one.
const CARD_BATCH = 200;

const listRenderings = latestRequest();

function appendNoteCards(list, notes, from, current) {
  if (!current()) return;
  const end = Math.min(notes.length, from + CARD_BATCH);
  const batch = document.createDocumentFragment();
  for (let i = from; i < end; i++) batch.append(buildNoteCard(notes[i]));
  list.append(batch);
  if (end < notes.length) setTimeout(() => appendNoteCards(list, notes, end, current), 0);
}

export function renderNotesList() {
  const list = byId('notes-list');
  if (!list) return;
  const current = listRenderings.start();
  list.replaceChildren();
  const paneTitle = byId('notes-pane-title');
  if (paneTitle) paneTitle.textContent = navState.activeNav === 'trash' ? 'Trash' : 'Notes';
  const shown = filterAndSortNotes(notesState.notes, navState.activeNav, notesState.searchQuery);
  if (notesState.indexLoadFailed) {
    // An index that could not be read is no empty vault: say so, and why.
    list.append(
      makeEl('div', 'no-notes-placeholder notes-load-error', 'Could not load notes: ' + notesState.indexLoadError),
    );
  } else if (!shown.length) {
    list.append(makeEl('div', 'no-notes-placeholder', 'No notes found'));
  } else {
    appendNoteCards(list, shown, 0, current);
  }
  redrawSidebar();
  redrawTrashPage();
}

const CARD_ICONS = {
  star: '<svg viewBox="0 0 24 24" width="14" height="14" fill="currentColor"><polygon points="12 2 15.1 8.3 22 9.3 17 14.1 18.2 21 12 17.8 5.8 21 7 14.1 2 9.3 8.9 8.3 12 2"/></svg>',
};

function buildNoteCard(note) {
  const card = makeEl('div', 'note-card' + (note.id === notesState.activeNoteId ? ' active' : ''));
  card.dataset.id = note.id;
  card.append(makeEl('div', 'note-card-title', note.title || 'Untitled note'));
  card.append(makeEl('div', 'note-card-excerpt', note.excerpt || 'No content'));
  const footer = makeEl('div', 'note-card-footer');
  footer.append(makeEl('span', 'note-card-date', formatCardDate(note.updated_at)));
  const tags = makeEl('div', 'note-card-tags');
  for (const t of noteTags(note)) tags.append(makeEl('span', 'note-card-tag', t));
  footer.append(tags);
  card.append(footer);
  if (note.is_favorite) {
    const star = makeEl('span', 'note-card-favorite-icon');
    star.innerHTML = CARD_ICONS.star;
    card.append(star);
  }
  return card;
}
