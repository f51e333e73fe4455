// The editor tools' rules: undo snapshots, tables, code blocks, picture ids.

import { makeId } from '../core/ids.js';

export const UNDO_LIMIT = 100;

// Pushes `snapshot` unless it equals the top of the undo stack; keeps at most
// UNDO_LIMIT snapshots and empties the redo stack. Returns whether it pushed.
export function pushSnapshot(undoStack, redoStack, snapshot, limit = UNDO_LIMIT) {
  if (undoStack.length > 0 && undoStack[undoStack.length - 1] === snapshot) return false;
  undoStack.push(snapshot);
  while (undoStack.length > limit) undoStack.shift();
  redoStack.length = 0;
  return true;
}

// The answer of the table prompt as { columns, rows } (rows = body rows), or
// null for a cancelled or blank answer.
export function parseTableSize(answer) {
  if (answer === null || answer === undefined || String(answer).trim() === '') return null;
  const text = String(answer).toLowerCase();
  const parts = text.split('x');
  const count = (s) => parseInt(s.trim(), 10) || 3;
  let columns;
  let rows;
  if (parts.length === 2) {
    columns = count(parts[0]);
    rows = count(parts[1]);
  } else {
    columns = count(text);
    rows = 2;
  }
  const clamp = (n, hi) => Math.min(hi, Math.max(1, n));
  return { columns: clamp(columns, 50), rows: clamp(rows, 100) };
}

export function tableMarkup(columns, rows) {
  let html = '<table class="wysiwyg-table"><thead><tr>';
  for (let c = 1; c <= columns; c++) html += `<th>Header ${c}</th>`;
  html += '</tr></thead><tbody>';
  for (let r = 1; r <= rows; r++) {
    html += '<tr>';
    for (let c = 1; c <= columns; c++) html += `<td>Cell ${r}-${c}</td>`;
    html += '</tr>';
  }
  return html + '</tbody></table><p><br></p>';
}

export const CODE_BLOCK_MARKUP =
  '<pre><code class="language-javascript">console.log("Write code...");</code></pre><p><br></p>';

// "file_" + time in ms + "_" + up to three base-36 digits of `random` (0..1).
export function makeMediaId(nowMs, random) {
  return makeId('file', nowMs, random, 3);
}
