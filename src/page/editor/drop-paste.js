// Dropped and pasted content: the editor takes HTML (cleaned) or text from
// outside it and moves its own selection as usual; nothing dropped anywhere
// may make the view load the dropped file or address.

import { lockFormulas } from '../render/editor-content.js';
import { editorEl, editorWritable, htmlToEditorNodes, runEditCommand } from './editing.js';
import { pushUndoState } from './history.js';
import { handleNoteInput } from '../notes/autosave.js';

// Dropped content: the editor takes HTML (cleaned) or text from outside it and
// moves its own selection as usual; nothing dropped anywhere may make the
// view load the dropped file or address.
let dragStartedInEditor = false;

function dragHasFiles(event) {
  return !!event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
}

function isTextField(el) {
  if (!el || !el.closest) return false;
  const field = el.closest('input, textarea');
  return (
    !!field &&
    (field.localName === 'textarea' ||
      !['file', 'checkbox', 'radio', 'button', 'submit', 'image', 'reset', 'range', 'color'].includes(field.type))
  );
}

function dropIsNative(event) {
  const inEditor = editorEl().contains(event.target);
  if (inEditor) return dragStartedInEditor;
  return isTextField(event.target) && !dragHasFiles(event);
}

function handleDragOver(event) {
  if (dropIsNative(event)) return;
  event.preventDefault();
  if (event.dataTransfer) {
    const accept = editorEl().contains(event.target) && !dragHasFiles(event);
    event.dataTransfer.dropEffect = accept ? 'copy' : 'none';
  }
}

function insertDropped(event) {
  const editor = editorEl();
  const html = event.dataTransfer.getData('text/html');
  const text = event.dataTransfer.getData('text/plain');
  if (!html && !text) return;
  const at = document.caretRangeFromPoint ? document.caretRangeFromPoint(event.clientX, event.clientY) : null;
  const sel = window.getSelection();
  if (at && editor.contains(at.startContainer)) {
    sel.removeAllRanges();
    sel.addRange(at);
  }
  pushUndoState();
  if (html) {
    const range = sel.rangeCount > 0 ? sel.getRangeAt(0) : null;
    if (!range || !editor.contains(range.startContainer)) return;
    const nodes = htmlToEditorNodes(html);
    const last = nodes.lastChild;
    range.deleteContents();
    range.insertNode(nodes);
    if (last) sel.collapse(last.parentNode, Array.prototype.indexOf.call(last.parentNode.childNodes, last) + 1);
    lockFormulas(editor);
  } else {
    runEditCommand('insertText', text);
  }
  pushUndoState();
  handleNoteInput();
}

function handleDrop(event) {
  if (dropIsNative(event)) return;
  event.preventDefault();
  if (editorEl().contains(event.target) && !dragHasFiles(event) && editorWritable()) insertDropped(event);
}

// Dragging out of the editor, and every drag over and drop on the window.
export function bindDragAndDrop() {
  editorEl().addEventListener('dragstart', () => {
    dragStartedInEditor = true;
  });
  document.addEventListener('dragend', () => {
    dragStartedInEditor = false;
  });
  for (const type of ['dragenter', 'dragover']) window.addEventListener(type, handleDragOver, true);
  window.addEventListener('drop', handleDrop, true);
}

export function handleEditorPaste(event) {
  event.preventDefault();
  const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
  pushUndoState();
  runEditCommand('insertText', text);
  pushUndoState();
  handleNoteInput();
}
