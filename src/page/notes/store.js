// The note index on disk.

import { collectNoteTags, isNoteRecord } from './rules.js';
import { errorText, invoke } from '../core/bridge.js';
import { session, sessionToken } from '../core/session.js';
import { enqueueSave } from '../core/save-queue.js';
import { setSaveStatus } from '../core/save-status.js';
import { notesState } from './state.js';
import { renderNotesList } from './list.js';
import { indexText, recordText } from './index-text.js';
import { searchText } from './list-order.js';
import { eachInBackground } from '../core/background.js';

const WARM_AFTER_MS = 500;

export async function loadAppIndex() {
  const token = sessionToken();
  const profile = session.currentProfile;
  try {
    const text = await invoke('load_index', { profile });
    const parsed = JSON.parse(text);
    if (!Array.isArray(parsed)) throw new Error('the note index is not a list');
    if (token !== sessionToken()) return;
    notesState.notes = parsed;
    notesState.indexLoadFailed = false;
    notesState.indexLoadError = '';
  } catch (err) {
    console.error('Load index error:', err);
    if (token !== sessionToken()) return;
    // The list in memory is not the stored index: it must never replace it.
    notesState.indexLoadFailed = true;
    notesState.indexLoadError = errorText(err);
  }
  extractAllTags();
  renderNotesList();
  // Once the workspace is drawn, each record's index text and search texts
  // are made ahead, so that neither the first save nor the first search key
  // makes ten thousand of them.
  if (!notesState.indexLoadFailed) {
    const warm = (n) => {
      recordText(n);
      if (isNoteRecord(n)) searchText(n);
    };
    eachInBackground(notesState.notes, warm, () => token === sessionToken(), WARM_AFTER_MS);
  }
}

// Writes the whole index through the save queue. Answers null when it was
// written, else the error text (also shown on the open note's indicator).
export async function writeIndex() {
  if (notesState.indexLoadFailed) {
    const why = 'the note index could not be read, so it is not written over';
    console.error('Save index error:', why);
    if (notesState.activeNoteId) setSaveStatus('failed');
    return why;
  }
  const profile = session.currentProfile;
  try {
    await enqueueSave(() => invoke('save_index', { profile, indexJson: indexText(notesState.notes) }));
    return null;
  } catch (err) {
    console.error('Save index error:', err);
    if (notesState.activeNoteId) setSaveStatus('failed');
    return errorText(err);
  }
}

// Saves the index; true when it was written.
export async function saveIndex() {
  return (await writeIndex()) === null;
}

export function extractAllTags() {
  notesState.allTags = collectNoteTags(notesState.notes);
}
