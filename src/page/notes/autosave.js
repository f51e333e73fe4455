// Saving the open note: a second after the last change, on demand, and
// before the profile is left.

import { makeExcerpt, capitalizeTitle } from './rules.js';
import { editorExcerpt } from './excerpt.js';
import { htmlToMarkdown } from '../render/writer.js';
import { invoke } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { session } from '../core/session.js';
import { enqueueSave, whenSavesSettled } from '../core/save-queue.js';
import { setSaveStatus } from '../core/save-status.js';
import { setEditorContent } from '../render/editor-content.js';
import { storedNoteHTML } from '../render/pictures.js';
import { notesState, findNote } from './state.js';
import { pushUndoState, forgetRedo } from '../editor/history.js';
import { refreshOutline } from '../editor/outline.js';
import { writeIndex } from './store.js';
import { redrawNoteCard } from './list.js';

// The pending autosave's timer, or null.
let autosaveTimer = null;

// Each note's newest save under way: only it may report the note saved, as
// an older one wrote less than is in the editor. Kept per note, since saves
// of another note in between carry nothing of this one.
const newestSaves = new Map();

// Cancels the pending autosave; answers whether one was pending.
export function cancelAutosave() {
  const pending = autosaveTimer !== null;
  if (pending) clearTimeout(autosaveTimer);
  autosaveTimer = null;
  return pending;
}

// Whether a change still waits for its autosave.
export function autosavePending() {
  return autosaveTimer !== null;
}

// Writes the open note now when it has changes not yet saved (marked as
// edited, or waiting for the autosave); the write is not waited for.
export function saveIfEdited() {
  if (!notesState.activeNoteId || !(notesState.noteDirty || autosavePending())) return;
  cancelAutosave();
  saveCurrentChangesImmediately();
}

export function handleNoteInput() {
  if (!notesState.activeNoteId) return;
  notesState.noteDirty = true;
  setSaveStatus('saving');
  cancelAutosave();
  refreshOutline();
  const noteId = notesState.activeNoteId;
  autosaveTimer = setTimeout(() => {
    autosaveTimer = null;
    if (notesState.activeNoteId !== noteId) return;
    pushUndoState();
    saveCurrentChangesImmediately();
  }, 1000);
}

// An edit of the note's text (typing, a tool, a conversion): what was undone
// before it can no longer be redone, then note input.
export function handleNoteEdit() {
  forgetRedo();
  handleNoteInput();
}

// The save button and Ctrl+S: cancel the pending autosave and save now.
export function saveOpenNoteNow() {
  cancelAutosave();
  setSaveStatus('saving');
  return saveCurrentChangesImmediately();
}

// Saves the open note, then the index. Everything the save writes is read
// before its first wait, so opening another note right after cannot mix
// the two. Answers true when both were written.
export async function saveCurrentChangesImmediately() {
  const noteId = notesState.activeNoteId;
  if (!noteId || !notesState.noteReady) return false;
  const titleInput = byId('note-title-input');
  const title = capitalizeTitle(titleInput ? titleInput.value : '');
  if (title && titleInput) titleInput.value = title;
  const note = findNote(noteId);
  if (!note) return false;
  if (notesState.activeNoteLoadFailed) {
    console.error('Autosave error:', 'the note could not be read, so it is not written over');
    setSaveStatus('failed', 'Failed to load');
    return false;
  }
  const editor = byId('rich-editor');
  const source = byId('html-source-editor');
  if (editor && source && !source.classList.contains('hidden')) {
    setEditorContent(source.value);
  }
  const text = !editor ? '' : note.format === 'html' ? storedNoteHTML(editor) : htmlToMarkdown(editor);
  note.title = title;
  note.excerpt = editor ? editorExcerpt(editor) : makeExcerpt('');
  note.updated_at = Date.now();
  notesState.noteDirty = false;
  const token = {};
  newestSaves.set(noteId, token);
  const isNewest = () => newestSaves.get(noteId) === token;
  const profile = session.currentProfile;
  try {
    await enqueueSave(() => invoke('save_note', { profile, noteId, noteJson: text }));
  } catch (err) {
    console.error('Autosave error:', err);
    // A newer save of this note carries this one's text too.
    if (notesState.activeNoteId === noteId && isNewest()) notesState.noteDirty = true;
    setSaveStatus('failed');
    return false;
  }
  const indexError = await writeIndex();
  // An edit made while this save was under way is not in it: the indicator
  // keeps "Saving..." until the autosave that follows has written it.
  const current = notesState.activeNoteId === noteId && isNewest() && !notesState.noteDirty && !autosavePending();
  if (indexError === null && current) setSaveStatus('saved');
  redrawNoteCard(noteId);
  return indexError === null;
}

// Before the profile is left: writes the open note when it was edited and
// waits until every queued save has finished.
export async function flushPendingSave() {
  const pending = cancelAutosave();
  if (notesState.activeNoteId && (notesState.noteDirty || pending)) await saveCurrentChangesImmediately();
  await whenSavesSettled();
}

export function handleTitleFocus() {
  const title = byId('note-title-input');
  if (!title || !notesState.activeNoteId || title.readOnly) return;
  if (title.value.trim().toLowerCase() === 'untitled note') {
    title.value = '';
    notesState.noteDirty = true;
    saveCurrentChangesImmediately();
  }
}
