// The editor element and the web view's editing of it.

import { byId } from '../core/dom.js';
import { cleanNodes, cleanHTML } from '../render/cleaner.js';
import { lockFormulas } from '../render/editor-content.js';
import { notesState } from '../notes/state.js';

export const editorEl = () => byId('rich-editor');

// Tools that change the text directly (not through the web view's editing)
// act only on an open note that may be edited: a note that could not be read
// is shown read-only.
export function editorWritable() {
  return !!notesState.activeNoteId && editorEl().getAttribute('contenteditable') === 'true';
}

// Moves `html` into the editor's selection as nodes, cleaned, without
// parsing it a second time in the live document.
export function htmlToEditorNodes(html) {
  return document.importNode(cleanNodes(html), true);
}

// Runs one of the web view's editing commands on the current selection.
export function runEditCommand(name, value = null) {
  document.execCommand(name, false, value);
}

// Inserts HTML through the web view's editing (so it joins the surrounding
// markup the way typing does), cleaned first, then re-locks the formulas.
export function insertEditorHTML(html) {
  runEditCommand('insertHTML', cleanHTML(html));
  lockFormulas(editorEl());
}

// The page's own dialogs take the selection into their text field, and the
// web view's editing then has nowhere to insert: the tools that ask first
// keep the editor's selection across the dialog and put it back before they
// insert (at the end of the note when the text it stood in is gone).
export function keepEditorSelection() {
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const range = sel.getRangeAt(0);
  return editorEl().contains(range.startContainer) ? range.cloneRange() : null;
}

export function restoreEditorSelection(range) {
  const editor = editorEl();
  const sel = window.getSelection();
  let target = range;
  if (!target || !editor.contains(target.startContainer) || !editor.contains(target.endContainer)) {
    target = document.createRange();
    target.selectNodeContents(editor);
    target.collapse(false);
  }
  sel.removeAllRanges();
  sel.addRange(target);
}

export function selectCellContents(cell) {
  const r = document.createRange();
  r.selectNodeContents(cell);
  const sel = window.getSelection();
  sel.removeAllRanges();
  sel.addRange(r);
}

export function selectionInCode() {
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return false;
  const node = sel.getRangeAt(0).startContainer;
  const start = node.nodeType === 1 ? node : node.parentElement;
  const pre = start ? start.closest('pre') : null;
  return !!pre && editorEl().contains(pre);
}
