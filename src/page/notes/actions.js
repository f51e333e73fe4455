// Creating a note, and the open note's actions; the notes workspace's controls.

import { newNoteRecord, capitalizeTitle, isNoteRecord, setNoteTrashed } from './rules.js';
import { invoke } from '../core/bridge.js';
import { byId, onEnter, onClick, onShortcut } from '../core/dom.js';
import { session, sessionToken, sessionActive } from '../core/session.js';
import { enqueueSave } from '../core/save-queue.js';
import { showAlert, showConfirm } from '../dialogs.js';
import { notesState, findNote } from './state.js';
import { navState, markActiveNav } from '../layout/nav.js';
import { saveIndex } from './store.js';
import { renderNotesList, renderSearchResults, redrawNoteCard } from './list.js';
import { openTagsModal, createNewTagInDialog } from './tags.js';
import {
  saveIfEdited,
  cancelAutosave,
  handleNoteInput,
  handleNoteEdit,
  saveOpenNoteNow,
  handleTitleFocus,
} from './autosave.js';
import { selectNote, updateNoteHeaderActions, closeActiveNote } from './open-note.js';
import { hideTasksView } from '../tasks/views.js';
import { closeSettingsView } from '../settings/view.js';

async function createNewNote() {
  const token = sessionToken();
  if (notesState.indexLoadFailed) {
    await showAlert(
      'The note index could not be read, so no note can be added to it. Lock and unlock the vault to read it again.',
    );
    return;
  }
  const note = newNoteRecord(Date.now(), Math.random());
  notesState.notes.push(note);
  const profile = session.currentProfile;
  try {
    await enqueueSave(() => invoke('save_note', { profile, noteId: note.id, noteJson: '' }));
  } catch (err) {
    console.error('Create note error:', err);
    return;
  }
  await saveIndex();
  if (!sessionActive(token)) return;
  markActiveNav('notes');
  closeSettingsView();
  hideTasksView();
  renderNotesList();
  await selectNote(note.id);
}

function toggleActiveNoteFavorite() {
  const note = findNote(notesState.activeNoteId);
  if (!note) return;
  note.is_favorite = !note.is_favorite;
  note.updated_at = Date.now();
  updateNoteHeaderActions(note);
  redrawNoteCard(note.id);
  return saveIndex();
}

function trashActiveNote() {
  const note = findNote(notesState.activeNoteId);
  if (!note) return;
  // Trashing may close the note: what was typed in the autosave's last
  // second is written first (the save reads the editor before it waits).
  saveIfEdited();
  const now = Date.now();
  setNoteTrashed(note, !note.is_trashed, now);
  note.updated_at = now;
  updateNoteHeaderActions(note);
  redrawNoteCard(note.id);
  const saved = saveIndex();
  byId('trash-banner')?.classList.toggle('hidden', !note.is_trashed);
  if (note.is_trashed !== (navState.activeNav === 'trash')) closeActiveNote();
  return saved;
}

// Only a note in the trash is deleted for ever: a note outside it goes to the
// trash first, whatever reached this button.
async function deleteActiveNotePermanently() {
  const noteId = notesState.activeNoteId;
  const inTrash = () => findNote(noteId)?.is_trashed === true;
  if (!noteId || !inTrash()) return;
  const token = sessionToken();
  const yes = await showConfirm(
    'Are you 100% sure you want to permanently delete this note? This action is encrypted-irreversible!',
  );
  if (!yes || !sessionActive(token) || notesState.activeNoteId !== noteId || !inTrash()) return;
  cancelAutosave();
  notesState.noteDirty = false;
  try {
    await enqueueSave(() => invoke('delete_note_file', { profile: session.currentProfile, noteId }));
  } catch (err) {
    console.error('Delete note error:', err);
    return;
  }
  notesState.notes = notesState.notes.filter((n) => !(isNoteRecord(n) && n.id === noteId));
  await saveIndex();
  if (notesState.activeNoteId === noteId) closeActiveNote();
  renderNotesList();
}

// Binds the note list, the open note's header, title and editor input, the
// tag dialog and Ctrl+S (saves the open note; the web view never sees it).
export function initNotes() {
  onClick('btn-new-note', () => createNewNote());
  // A card opens its note; one listener serves every card the list draws.
  const list = byId('notes-list');
  if (list) {
    list.addEventListener('click', (e) => {
      const card = e.target instanceof Element ? e.target.closest('.note-card') : null;
      if (card) selectNote(card.dataset.id);
    });
  }
  const search = byId('search-input');
  if (search) {
    search.addEventListener('input', () => {
      notesState.searchQuery = search.value.toLowerCase();
      renderSearchResults();
    });
  }
  onClick('btn-favorite', () => toggleActiveNoteFavorite());
  onClick('btn-trash-note', () => trashActiveNote());
  onClick('btn-trash-restore', () => {
    if (notesState.activeNoteId) trashActiveNote();
  });
  onClick('btn-trash-delete-perm', () => deleteActiveNotePermanently());
  onClick('action-delete-forever', () => deleteActiveNotePermanently());
  const moreBtn = byId('btn-more-actions');
  if (moreBtn) {
    moreBtn.addEventListener('click', (e) => {
      e.stopPropagation();
      byId('actions-dropdown')?.classList.toggle('hidden');
    });
  }
  document.addEventListener('click', () => byId('actions-dropdown')?.classList.add('hidden'));
  const editTags = byId('action-edit-tags');
  if (editTags) {
    editTags.addEventListener('click', (e) => {
      e.stopPropagation();
      byId('actions-dropdown')?.classList.add('hidden');
      openTagsModal();
    });
  }
  onClick('btn-close-tags', () => byId('tags-dialog')?.classList.add('hidden'));
  onClick('btn-add-tag', () => createNewTagInDialog());
  onEnter('new-tag-input', () => createNewTagInDialog());
  byId('note-title-input')?.addEventListener('input', () => handleNoteInput());
  for (const id of ['rich-editor', 'html-source-editor']) {
    byId(id)?.addEventListener('input', () => handleNoteEdit());
  }
  const title = byId('note-title-input');
  if (title) {
    title.addEventListener('focus', handleTitleFocus);
    title.addEventListener('blur', () => {
      title.value = capitalizeTitle(title.value);
    });
  }
  onClick('btn-save-note', () => saveOpenNoteNow());
  onShortcut(['s'], () => {
    if (notesState.activeNoteId) saveOpenNoteNow();
  });
}
