// Undo and redo snapshots of the open note, with the caret's place.

import { pushSnapshot } from './rules.js';
import { CARET_MARKER_ID } from '../render/cleaner.js';
import { setEditorContent } from '../render/editor-content.js';
import { notesState } from '../notes/state.js';
import { editorEl } from './editing.js';

// A marker span splits the text node it goes into; once it is gone the two
// halves are joined again and the selection kept, so that later text tools
// (inline arithmetic reads one text node) see the text as typed.
function removeMarker(marker) {
  const prev = marker.previousSibling;
  const next = marker.nextSibling;
  marker.remove();
  if (!prev || !next || prev.nodeType !== 3 || next.nodeType !== 3) return;
  const sel = window.getSelection();
  const parent = prev.parentNode;
  const nextIndex = Array.prototype.indexOf.call(parent.childNodes, next);
  const map = (node, offset) => {
    if (node === next) return [prev, prev.length + offset];
    if (node === parent && offset > nextIndex) return [parent, offset - 1];
    return [node, offset];
  };
  let saved = null;
  if (sel && sel.rangeCount > 0) {
    const r = sel.getRangeAt(0);
    saved = [map(r.startContainer, r.startOffset), map(r.endContainer, r.endOffset)];
  }
  prev.appendData(next.data);
  next.remove();
  if (saved) {
    const r = document.createRange();
    r.setStart(saved[0][0], saved[0][1]);
    r.setEnd(saved[1][0], saved[1][1]);
    sel.removeAllRanges();
    sel.addRange(r);
  }
}

// The editor's HTML with a hidden marker where the selection starts, so that
// undo and redo can put the caret back. The marker goes into a copy of the
// editor: touching the live text would move the selection, and that drops
// the style the web view keeps for the next typed character (Bold pressed
// with nothing selected, then a space, would type plain text).
export function getEditorState() {
  const editor = editorEl();
  const sel = window.getSelection();
  if (sel && sel.rangeCount > 0) {
    const range = sel.getRangeAt(0);
    if (editor.contains(range.startContainer)) {
      try {
        const copy = editor.cloneNode(true);
        let at = copy;
        const path = [];
        for (let n = range.startContainer; n !== editor; n = n.parentNode) {
          path.unshift(Array.prototype.indexOf.call(n.parentNode.childNodes, n));
        }
        for (const i of path) at = at.childNodes[i];
        const marker = document.createElement('span');
        marker.id = CARET_MARKER_ID;
        marker.style.display = 'none';
        const r = document.createRange();
        r.setStart(at, range.startOffset);
        r.insertNode(marker);
        return copy.innerHTML;
      } catch {
        // No marker then: the snapshot is the plain HTML.
      }
    }
  }
  return editor.innerHTML;
}

export function restoreEditorState(html) {
  const editor = editorEl();
  setEditorContent(html, { caretMarker: true });
  const marker = editor.querySelector('#' + CARET_MARKER_ID);
  if (!marker) return;
  const sel = window.getSelection();
  const r = document.createRange();
  r.setStartBefore(marker);
  r.collapse(true);
  sel.removeAllRanges();
  sel.addRange(r);
  removeMarker(marker);
}

// The open note's undo and redo snapshots, newest last.
export const editHistory = { undoStack: [], redoStack: [] };

export function pushUndoState() {
  if (!notesState.activeNoteId) return;
  pushSnapshot(editHistory.undoStack, editHistory.redoStack, getEditorState());
}

// Starts the history of a note that has just been opened.
export function resetUndoHistory() {
  editHistory.undoStack = [getEditorState()];
  editHistory.redoStack = [];
}

// Forgets the closed profile's snapshots.
export function clearHistory() {
  editHistory.undoStack = [];
  editHistory.redoStack = [];
}
