// Inserting and editing a formula.

import { escapeHTML } from '../core/text.js';
import { showAlert, showPrompt } from '../dialogs.js';
import {
  editorEl,
  editorWritable,
  htmlToEditorNodes,
  insertEditorHTML,
  keepEditorSelection,
  restoreEditorSelection,
} from './editing.js';
import { pushUndoState } from './history.js';
import { handleNoteInput } from '../notes/autosave.js';

function katexOrThrow() {
  const k = globalThis.katex;
  if (!k || typeof k.renderToString !== 'function') throw new Error('KaTeX is not loaded');
  return k;
}

export async function applyMathFormula() {
  const kept = keepEditorSelection();
  const latex = await showPrompt('Enter LaTeX Formula:', 'E = mc^2');
  if (latex === null || latex === '' || !editorWritable()) return;
  let rendered;
  try {
    rendered = katexOrThrow().renderToString(latex, { throwOnError: false });
  } catch (err) {
    await showAlert('Math render error: ' + (err && err.message));
    return;
  }
  editorEl().focus();
  restoreEditorSelection(kept);
  insertEditorHTML(
    `<span class="math-inline" data-latex="${escapeHTML(latex)}" contenteditable="false">${rendered}</span>&nbsp;`,
  );
  editorEl().focus();
  handleNoteInput();
}

// A click on an inline formula edits its LaTeX in the web view's own prompt.
export function editInlineFormula(formula) {
  if (!editorWritable()) return;
  const answer = window.prompt('Edit LaTeX Formula:', formula.getAttribute('data-latex') || '');
  if (answer === null) return;
  let rendered = null;
  if (answer.trim() !== '') {
    try {
      rendered = katexOrThrow().renderToString(answer, { throwOnError: false });
    } catch (err) {
      window.alert('Invalid LaTeX: ' + (err && err.message));
      return;
    }
  }
  pushUndoState();
  if (rendered === null) {
    formula.remove();
  } else {
    formula.replaceChildren(htmlToEditorNodes(rendered));
    formula.setAttribute('data-latex', answer);
    formula.setAttribute('contenteditable', 'false');
  }
  pushUndoState();
  handleNoteInput();
}
