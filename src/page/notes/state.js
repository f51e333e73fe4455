// The notes of the open profile in memory.

import { isNoteRecord } from './rules.js';

// The notes of the open profile: the index as read, and the open note. The
// flags guard the stored documents: a note or an index that could not be
// read is never written over, and only an edited note is saved when the
// user moves on.
export const notesState = {
  notes: [],
  activeNoteId: null,
  searchQuery: '',
  allTags: [],
  // The open note has changes that are not yet handed to a save.
  noteDirty: false,
  // The open note's text is in the editor (false while it is being loaded).
  noteReady: false,
  // The open note's text could not be read: it is shown read-only and never saved.
  activeNoteLoadFailed: false,
  // The index could not be read: notesState.notes is not the stored index and is never saved.
  indexLoadFailed: false,
  // Why it could not be read, shown in the note list.
  indexLoadError: '',
};

export function findNote(noteId) {
  return notesState.notes.find((n) => isNoteRecord(n) && n.id === noteId) || null;
}
