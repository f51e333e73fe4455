// Opening and closing a note, and its header.

import { invoke } from '../core/bridge.js';
import { byId, pageAll } from '../core/dom.js';
import { session, sessionToken } from '../core/session.js';
import { setSaveStatus } from '../core/save-status.js';
import { redrawTrashPage } from '../core/redraw.js';
import { setEditorContent, renderMathAndMarkdown } from '../render/editor-content.js';
import { loadAndInjectMedia } from '../render/pictures.js';
import { notesState, findNote } from './state.js';
import { resetUndoHistory } from '../editor/history.js';
import { refreshOutline } from '../editor/outline.js';
import { showNoteFormat } from '../editor/source-view.js';
import { renderNotesList } from './list.js';
import { renderNoteTagsList } from './tags.js';
import { cancelAutosave, saveCurrentChangesImmediately } from './autosave.js';
import { latestRequest } from '../core/latest.js';

// Note openings: an opening overtaken by a newer one stops after its load,
// so one note's text never lands in the editor of another.
const noteOpenings = latestRequest();

function setNoteEditable(editable) {
  const editor = byId('rich-editor');
  if (editor) editor.setAttribute('contenteditable', editable ? 'true' : 'false');
  const title = byId('note-title-input');
  if (title) title.readOnly = !editable;
  const source = byId('html-source-editor');
  if (source) source.readOnly = !editable;
}

export async function selectNote(noteId) {
  if (notesState.activeNoteId) {
    cancelAutosave();
    // Only an edited note is saved: opening another never rewrites an
    // unchanged one. The save reads all it needs before returning here.
    if (notesState.noteDirty) saveCurrentChangesImmediately();
  }
  const current = noteOpenings.start();
  const token = sessionToken();
  notesState.activeNoteId = noteId;
  notesState.noteReady = false;
  notesState.noteDirty = false;
  const note = findNote(noteId);
  if (!note) return;
  // The card list and the sidebar's sub-menu both mark the open note.
  const marked = [
    ...pageAll('.note-card', byId('notes-list')),
    ...pageAll('.submenu-link', byId('sidebar-notes-submenu')),
  ];
  for (const el of marked) {
    el.classList.toggle('active', el.dataset.id === noteId);
  }
  let content = '';
  let failed = false;
  try {
    const text = await invoke('load_note', { profile: session.currentProfile, noteId });
    content = typeof text === 'string' ? text : '';
  } catch (err) {
    console.error('Load note error:', err);
    failed = true;
  }
  if (!current() || token !== sessionToken()) return;
  notesState.activeNoteLoadFailed = failed;

  const title = byId('note-title-input');
  if (title) title.value = note.title || '';
  // A note that could not be read is shown read-only and never saved, so
  // the empty editor can never replace its stored text; opening it again
  // tries the load again.
  setSaveStatus(failed ? 'failed' : 'saved', failed ? 'Failed to load' : '');
  setNoteEditable(!failed);
  updateNoteHeaderActions(note);
  showNoteFormat(note.format);
  // Both forms pass the editor's cleaner: no script in a note ever runs.
  setEditorContent(note.format === 'html' ? content : renderMathAndMarkdown(content));
  notesState.noteReady = true;

  await loadAndInjectMedia(byId('rich-editor'));
  if (!current() || token !== sessionToken()) return;
  resetUndoHistory();

  renderNoteTagsList(note);
  byId('trash-banner')?.classList.toggle('hidden', !note.is_trashed);
  byId('settings-view')?.classList.add('hidden');
  byId('no-note-view')?.classList.add('hidden');
  byId('active-note-view')?.classList.remove('hidden');
  refreshOutline();
  byId('app-screen')?.classList.add('show-editor');
  redrawTrashPage();
}

const NOTE_HEADER_ICONS = {
  trash:
    '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><polyline points="3 6 5 6 21 6"/><path d="M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6"/><path d="M10 11v6"/><path d="M14 11v6"/><path d="M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2"/></svg>',
  minus:
    '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><circle cx="12" cy="12" r="10"/><line x1="8" y1="12" x2="16" y2="12"/></svg>',
};

export function updateNoteHeaderActions(note) {
  const fav = byId('btn-favorite');
  if (fav) {
    fav.classList.toggle('active', Boolean(note.is_favorite));
    fav.title = note.is_favorite ? 'Remove from Favorites' : 'Add to Favorites';
  }
  const trash = byId('btn-trash-note');
  if (trash) {
    trash.classList.toggle('active', Boolean(note.is_trashed));
    trash.title = note.is_trashed ? 'Restore from Trash' : 'Move to Trash';
    trash.innerHTML = note.is_trashed ? NOTE_HEADER_ICONS.minus : NOTE_HEADER_ICONS.trash;
  }
  byId('action-delete-forever')?.classList.toggle('hidden', !note.is_trashed);
}

export function closeActiveNote() {
  cancelAutosave();
  notesState.activeNoteId = null;
  notesState.noteReady = false;
  notesState.noteDirty = false;
  byId('active-note-view')?.classList.add('hidden');
  byId('no-note-view')?.classList.remove('hidden');
  renderNotesList();
}
