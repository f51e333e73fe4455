// Tables: inserting one, and Tab between its cells.

import { parseTableSize, tableMarkup } from './rules.js';
import { showPrompt } from '../dialogs.js';
import {
  editorEl,
  editorWritable,
  insertEditorHTML,
  keepEditorSelection,
  restoreEditorSelection,
  selectCellContents,
} from './editing.js';
import { handleNoteInput, handleNoteEdit } from '../notes/autosave.js';

export async function applyTable() {
  const kept = keepEditorSelection();
  const answer = await showPrompt(
    "Enter table size as 'columns x rows' (e.g. 3x3 or just '3' for 3 columns):",
    '3x3',
    'Insert Table',
  );
  const size = parseTableSize(answer);
  if (!size || !editorWritable()) return;
  editorEl().focus();
  restoreEditorSelection(kept);
  insertEditorHTML(tableMarkup(size.columns, size.rows));
  handleNoteInput();
}

// Tab and Shift+Tab move between the cells of a table; Tab in the last cell
// adds a row. Outside a table the key keeps its default action.
export function handleTableTab(event) {
  const editor = editorEl();
  const sel = window.getSelection();
  if (!sel || sel.rangeCount === 0) return;
  const node = sel.getRangeAt(0).startContainer;
  const start = node.nodeType === 1 ? node : node.parentElement;
  const cell = start ? start.closest('td, th') : null;
  if (!cell || !editor.contains(cell)) return;
  event.preventDefault();
  if (!editorWritable()) return;
  const table = cell.closest('table');
  const cells = Array.from(table.querySelectorAll('th, td')).filter((c) => c.closest('table') === table);
  const index = cells.indexOf(cell);
  let target;
  if (event.shiftKey) {
    target = index > 0 ? cells[index - 1] : cells[cells.length - 1];
  } else if (index < cells.length - 1) {
    target = cells[index + 1];
  } else {
    const tbody = Array.from(table.children).find((c) => c.localName === 'tbody') || table;
    const firstRow = Array.from(table.querySelectorAll('tr')).find((tr) => tr.closest('table') === table);
    const count = firstRow ? Array.from(firstRow.children).filter((c) => /^(td|th)$/.test(c.localName)).length : 1;
    const row = document.createElement('tr');
    for (let i = 0; i < Math.max(1, count); i++) {
      const td = document.createElement('td');
      td.textContent = 'Cell';
      row.appendChild(td);
    }
    tbody.appendChild(row);
    target = row.firstElementChild;
    handleNoteEdit();
  }
  selectCellContents(target);
}
