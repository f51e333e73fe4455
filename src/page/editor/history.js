// Undo and redo snapshots of the open note, with the caret's place.

import { pushSnapshot, CARET_MARKER_ID, CARET_MARKER_HTML } from './rules.js';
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

// The serialised HTML of each of the editor's top-level elements, kept until
// something inside one of them changes: a snapshot of a big note then costs
// the block being typed in, not a clone and serialisation of the whole note.
const blockHTML = new WeakMap();
let watchedEditor = null;
let blockWatch = null;

// Forgets what a change made stale: the node it happened in and every node
// above it (one of them is, or once was, a top-level block), and any node put
// back into the editor (it may have changed while it was out of it, where no
// change is seen).
function forgetChanged(records) {
  for (const record of records) {
    for (let n = record.target; n && n !== watchedEditor; n = n.parentNode) blockHTML.delete(n);
    for (const n of record.addedNodes) blockHTML.delete(n);
  }
}

// Starts watching `editor` on its first snapshot, and takes in the changes
// not yet delivered (the same task may have changed the text just before).
function syncBlockCache(editor) {
  if (watchedEditor !== editor) {
    blockWatch?.disconnect();
    watchedEditor = editor;
    blockWatch = new MutationObserver(forgetChanged);
    blockWatch.observe(editor, { subtree: true, childList: true, characterData: true, attributes: true });
    return;
  }
  forgetChanged(blockWatch.takeRecords());
}

// `nodes` written out as the editor's children are (a div's, as the editor is).
function serialiseInDiv(...nodes) {
  const holder = document.createElement('div');
  holder.append(...nodes);
  return holder.innerHTML;
}

function blockPiece(node) {
  if (node.nodeType !== 1) return serialiseInDiv(node.cloneNode(true));
  let html = blockHTML.get(node);
  if (html === undefined) {
    html = node.outerHTML;
    blockHTML.set(node, html);
  }
  return html;
}

// Made from its text, so that every snapshot writes it out the same way.
function caretMarker() {
  const tpl = document.createElement('template');
  tpl.innerHTML = CARET_MARKER_HTML;
  return tpl.content.firstChild;
}

// The top-level `block` written out with the marker at the range's start,
// which lies inside it. The marker goes into a copy of the block.
function blockWithMarker(block, range) {
  const copy = block.cloneNode(true);
  const holder = document.createElement('div');
  holder.append(copy);
  let at = copy;
  const path = [];
  for (let n = range.startContainer; n !== block; n = n.parentNode) {
    path.unshift(Array.prototype.indexOf.call(n.parentNode.childNodes, n));
  }
  for (const i of path) at = at.childNodes[i];
  const r = document.createRange();
  r.setStart(at, range.startOffset);
  r.insertNode(caretMarker());
  return holder.innerHTML;
}

// The editor's HTML with a hidden marker where the selection starts, so that
// undo and redo can put the caret back. The marker goes into a copy of the
// block it falls in: touching the live text would move the selection, and
// that drops the style the web view keeps for the next typed character (Bold
// pressed with nothing selected, then a space, would type plain text).
export function getEditorState() {
  const editor = editorEl();
  syncBlockCache(editor);
  const pieces = Array.from(editor.childNodes, blockPiece);
  const sel = window.getSelection();
  if (sel && sel.rangeCount > 0) {
    const range = sel.getRangeAt(0);
    if (editor.contains(range.startContainer)) {
      try {
        if (range.startContainer === editor) {
          pieces.splice(range.startOffset, 0, serialiseInDiv(caretMarker()));
        } else {
          let block = range.startContainer;
          while (block.parentNode !== editor) block = block.parentNode;
          const i = Array.prototype.indexOf.call(editor.childNodes, block);
          pieces[i] = blockWithMarker(block, range);
        }
      } catch {
        // No marker then: the snapshot is the plain HTML.
      }
    }
  }
  return pieces.join('');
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

// What was undone can no longer be redone once the note is edited: a redo
// would put back a text without the edit.
export function forgetRedo() {
  editHistory.redoStack.length = 0;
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
