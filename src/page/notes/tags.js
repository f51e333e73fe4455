// The open note's tags and the tag dialog.

import { normalizeTagName, isNoteRecord, noteTags, applyTagToNote } from './rules.js';
import { byId, makeEl } from '../core/dom.js';
import { sessionToken, sessionActive } from '../core/session.js';
import { showConfirm } from '../dialogs.js';
import { notesState, findNote } from './state.js';
import { saveIndex, extractAllTags } from './store.js';
import { renderNotesList, redrawNoteCard } from './list.js';

export function renderNoteTagsList(note) {
  const holder = byId('note-tags-container');
  if (!holder) return;
  holder.replaceChildren();
  for (const tag of noteTags(note)) {
    const chip = makeEl('span', 'note-tag', '#' + tag);
    const remove = makeEl('button', 'note-tag-remove', '\u00d7');
    remove.type = 'button';
    remove.dataset.tag = tag;
    remove.title = 'Remove tag';
    remove.addEventListener('click', () => removeTagFromNote(tag));
    chip.append(remove);
    holder.append(chip);
  }
}

export function openTagsModal() {
  if (!notesState.activeNoteId) return;
  renderDialogTagsList();
  byId('tags-dialog')?.classList.remove('hidden');
}

function renderDialogTagsList() {
  const list = byId('dialog-tags-list');
  if (!list) return;
  list.replaceChildren();
  if (!notesState.allTags.length) {
    list.append(makeEl('p', 'no-tags-modal', 'No tags created yet.'));
    return;
  }
  const note = findNote(notesState.activeNoteId);
  const carried = note ? noteTags(note) : [];
  for (const tag of notesState.allTags) {
    const row = makeEl('div', 'dialog-tag-item');
    const label = makeEl('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.className = 'dialog-tag-check';
    box.checked = carried.includes(tag);
    box.addEventListener('change', () => toggleTagOnActiveNote(tag, box.checked));
    label.append(box, document.createTextNode('# ' + tag));
    const del = makeEl('button', 'dialog-tag-delete', '\u00d7');
    del.type = 'button';
    del.title = 'Delete tag from all notes';
    del.addEventListener('click', () => deleteTagGlobally(tag));
    row.append(label, del);
    list.append(row);
  }
}

export function createNewTagInDialog() {
  const field = byId('new-tag-input');
  if (!field) return;
  const tag = normalizeTagName(field.value);
  if (!tag) return;
  if (!notesState.allTags.includes(tag)) {
    notesState.allTags.push(tag);
    notesState.allTags.sort();
  }
  field.value = '';
  if (notesState.activeNoteId) {
    toggleTagOnActiveNote(tag, true);
    renderDialogTagsList();
  }
}

function toggleTagOnActiveNote(tag, apply) {
  const note = findNote(notesState.activeNoteId);
  if (!note) return;
  applyTagToNote(note, tag, apply, Date.now());
  renderNoteTagsList(note);
  redrawNoteCard(note.id);
  return saveIndex();
}

function removeTagFromNote(tag) {
  return toggleTagOnActiveNote(tag, false);
}

async function deleteTagGlobally(tag) {
  const token = sessionToken();
  if (!(await showConfirm('Delete tag #' + tag + ' from ALL notes?')) || !sessionActive(token)) return;
  const now = Date.now();
  for (const n of notesState.notes.filter(isNoteRecord)) {
    if (noteTags(n).includes(tag)) applyTagToNote(n, tag, false, now);
  }
  extractAllTags();
  const note = findNote(notesState.activeNoteId);
  if (note) {
    renderNoteTagsList(note);
    renderDialogTagsList();
  }
  renderNotesList();
  await saveIndex();
}
