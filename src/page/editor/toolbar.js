// The editor's tools and keys, the format switch, undo and redo.

import { htmlToMarkdown } from '../render/writer.js';
import { CODE_BLOCK_MARKUP } from './rules.js';
import { arithmeticInsertion } from './arithmetic.js';
import { byId } from '../core/dom.js';
import { showConfirm } from '../dialogs.js';
import { setEditorContent, renderMathAndMarkdown } from '../render/editor-content.js';
import { notesState } from '../notes/state.js';
import { editorEl, editorWritable, runEditCommand, insertEditorHTML, selectionInCode } from './editing.js';
import { getEditorState, restoreEditorState, editHistory, pushUndoState } from './history.js';
import { toggleOutlinePane } from './outline.js';
import { syncHtmlSourceToEditor, showNoteFormat, toggleHtmlSourceView } from './source-view.js';
import { handleNoteInput, handleNoteEdit, saveCurrentChangesImmediately } from '../notes/autosave.js';
import { applyTable, handleTableTab } from './tables.js';
import { applyMathFormula, editInlineFormula } from './formulas.js';
import { handleFileUpload } from './pictures.js';
import { bindDragAndDrop, handleEditorPaste } from './drop-paste.js';

async function switchNoteFormat() {
  const noteId = notesState.activeNoteId;
  // A note that could not be read is read-only: its stored text must keep
  // the format it was written in.
  if (!noteId || !editorWritable()) return;
  const note = notesState.notes.find((n) => n.id === noteId);
  if (!note) return;
  const oldFormat = note.format || 'markdown';
  const newFormat = oldFormat === 'markdown' ? 'html' : 'markdown';
  const ok = await showConfirm(
    `Convert note from ${oldFormat} to ${newFormat}? This might modify some formatting.`,
    'Convert Format',
  );
  // The note may have been closed or switched while the question was open.
  if (!ok || notesState.activeNoteId !== noteId) return;
  const editor = byId('rich-editor');
  if (newFormat === 'html') {
    note.format = 'html';
    showNoteFormat('html');
  } else {
    // What was typed into the source view counts: take it in before converting.
    syncHtmlSourceToEditor();
    note.format = 'markdown';
    setEditorContent(renderMathAndMarkdown(htmlToMarkdown(editor)));
    showNoteFormat('markdown');
  }
  handleNoteEdit();
}

function undo() {
  if (!notesState.activeNoteId || editHistory.undoStack.length <= 1) return;
  editHistory.redoStack.push(getEditorState());
  editHistory.undoStack.pop();
  restoreEditorState(editHistory.undoStack[editHistory.undoStack.length - 1]);
  handleNoteInput();
}

function redo() {
  if (!notesState.activeNoteId || editHistory.redoStack.length === 0) return;
  const snapshot = editHistory.redoStack.pop();
  editHistory.undoStack.push(snapshot);
  restoreEditorState(snapshot);
  handleNoteInput();
}

function applyFormat(command, value = null) {
  pushUndoState();
  runEditCommand(command, value);
  editorEl().focus();
  pushUndoState();
  handleNoteInput();
}

function applyHeading(tag) {
  applyFormat('formatBlock', tag);
}

function applyTaskList() {
  const editor = editorEl();
  runEditCommand('insertUnorderedList');
  const sel = window.getSelection();
  const anchor = sel && sel.anchorNode;
  const start = anchor ? (anchor.nodeType === 1 ? anchor : anchor.parentElement) : null;
  const li = start ? start.closest('li') : null;
  if (li && editor.contains(li)) {
    li.classList.add('task-list-item');
    if (!Array.from(li.querySelectorAll('input')).some((i) => i.type === 'checkbox')) {
      const box = document.createElement('input');
      box.type = 'checkbox';
      li.insertBefore(box, li.firstChild);
    }
  }
  editor.focus();
  handleNoteInput();
}

// A tick or untick of a checkbox in the editor is mirrored into the markup,
// so that an HTML note stores it and the Markdown writer sees it.
function handleChecklistTick(box) {
  if (!editorWritable()) {
    box.checked = box.hasAttribute('checked');
    return;
  }
  pushUndoState();
  if (box.checked) {
    box.setAttribute('checked', 'checked');
    if (box.parentElement) box.parentElement.classList.add('checked');
  } else {
    box.removeAttribute('checked');
    if (box.parentElement) box.parentElement.classList.remove('checked');
  }
  pushUndoState();
  handleNoteInput();
}

function applyCodeBlock() {
  insertEditorHTML(CODE_BLOCK_MARKUP);
  editorEl().focus();
  handleNoteInput();
}

// "=" right after arithmetic writes "= " and the result after it.
function checkAndEvaluateMath(event) {
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return;
  const range = sel.getRangeAt(0);
  const node = range.startContainer;
  if (node.nodeType !== 3) return;
  const before = node.data.slice(0, range.startOffset);
  const insertion = arithmeticInsertion(before);
  if (insertion === null || !editorWritable()) return;
  event.preventDefault();
  node.data = before + insertion + node.data.slice(range.startOffset);
  sel.collapse(node, before.length + insertion.length);
  handleNoteEdit();
}

function handleEditorKeydown(event) {
  const ctrl = event.ctrlKey || event.metaKey;
  const key = event.key;
  // GTK turns Shift+Tab into ISO_Left_Tab, which the web view reports with
  // the key "Unidentified"; the physical key still reads "Tab".
  if (key === 'Tab' || event.code === 'Tab') return handleTableTab(event);
  if (key === '=') return checkAndEvaluateMath(event);
  if (ctrl && (key === 'z' || key === 'Z')) {
    event.preventDefault();
    if (event.shiftKey) redo();
    else undo();
    return;
  }
  if (ctrl && (key === 'y' || key === 'Y')) {
    event.preventDefault();
    redo();
    return;
  }
  if (key === ' ' || key === 'Enter') pushUndoState();
  // The web view's Enter splits a code block into one block per line; in
  // code, Enter starts a new line of the same block, as Shift+Enter does.
  if (key === 'Enter' && !event.shiftKey && !ctrl && selectionInCode()) {
    event.preventDefault();
    runEditCommand('insertLineBreak');
  }
}

function handleEditorClick(event) {
  const editor = editorEl();
  const target = event.target instanceof Element ? event.target : event.target.parentElement;
  if (!target) return;
  const formula = target.closest('.math-inline');
  if (formula && editor.contains(formula)) editInlineFormula(formula);
}

// A link in a note is text to edit, never a way out of the page. This runs on
// the window after the desktop link opener's own listener, so a click that
// the opener hands to the desktop's browser (Ctrl or Shift held) still goes
// there; every other click on a note's link stays in the editor.
function keepNoteLinksInPage(event) {
  const target = event.target instanceof Element ? event.target : event.target?.parentElement;
  const link = target ? target.closest('a') : null;
  if (link && editorEl().contains(link)) event.preventDefault();
}

function handleEditorFocus() {
  const text = editorEl().innerText.trim().toLowerCase();
  if (text === 'start writing here...' || text === 'untitled note\n\nstart writing here...') {
    editorEl().replaceChildren();
    saveCurrentChangesImmediately();
  }
}

// Binds the editor, its toolbar, the format switch and the source view.
export function initEditor() {
  const editor = editorEl();
  editor.addEventListener('keydown', handleEditorKeydown);
  editor.addEventListener('paste', handleEditorPaste);
  editor.addEventListener('click', handleEditorClick);
  window.addEventListener('click', keepNoteLinksInPage);
  editor.addEventListener('auxclick', (e) => {
    if (e.target.closest && e.target.closest('a')) e.preventDefault();
  });
  editor.addEventListener('submit', (e) => e.preventDefault(), true);
  editor.addEventListener('focus', handleEditorFocus);
  editor.addEventListener('change', (e) => {
    const box = e.target;
    if (box && box.localName === 'input' && box.type === 'checkbox') handleChecklistTick(box);
  });
  bindDragAndDrop();

  // The toolbar keeps the editor's selection: a click on a tool must not move
  // the focus out of the text it acts on.
  byId('editor-toolbar').addEventListener('mousedown', (e) => {
    if (e.target.closest && e.target.closest('button')) e.preventDefault();
  });
  const on = (id, fn) => byId(id).addEventListener('click', fn);
  on('tb-bold', () => applyFormat('bold'));
  on('tb-italic', () => applyFormat('italic'));
  on('tb-underline', () => applyFormat('underline'));
  on('tb-strike', () => applyFormat('strikeThrough'));
  on('tb-h1', () => applyHeading('H1'));
  on('tb-h2', () => applyHeading('H2'));
  on('tb-h3', () => applyHeading('H3'));
  on('tb-ul', () => applyFormat('insertUnorderedList'));
  on('tb-ol', () => applyFormat('insertOrderedList'));
  on('tb-task', applyTaskList);
  on('tb-table', applyTable);
  on('tb-code', applyCodeBlock);
  on('tb-math', applyMathFormula);
  on('tb-file', () => byId('file-uploader').click());
  on('tb-outline', toggleOutlinePane);
  on('btn-note-format', switchNoteFormat);
  on('btn-toggle-html-source', toggleHtmlSourceView);
  byId('file-uploader').addEventListener('change', handleFileUpload);
}
