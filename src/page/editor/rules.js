// The editor tools' rules: undo snapshots, tables, code blocks, picture ids.

import { makeId } from '../core/ids.js';

export const UNDO_LIMIT = 100;

// The hidden marker a snapshot holds where the caret stood, as it is written
// out (the snapshots' markers are made from this text). The cleaner keeps
// its id in undo snapshots only.
export const CARET_MARKER_ID = 'selection-marker';
export const CARET_MARKER_HTML = `<span id="${CARET_MARKER_ID}" style="display: none;"></span>`;

// A snapshot's HTML without its caret marker.
export function withoutCaret(snapshot) {
  const at = snapshot.indexOf(CARET_MARKER_HTML);
  return at < 0 ? snapshot : snapshot.slice(0, at) + snapshot.slice(at + CARET_MARKER_HTML.length);
}

// Whether two snapshots hold the same note, wherever their carets stand.
// Snapshots whose lengths differ by anything but one marker cannot, and are
// told apart without a search through them (a big note's snapshot is
// compared on every space typed).
export function sameContent(a, b) {
  if (a === b) return true;
  const gap = Math.abs(a.length - b.length);
  if (gap !== 0 && gap !== CARET_MARKER_HTML.length) return false;
  return withoutCaret(a) === withoutCaret(b);
}

// Pushes `snapshot` unless it holds what the top of the undo stack holds; keeps
// at most UNDO_LIMIT snapshots and empties the redo stack. Returns whether it
// pushed. A snapshot that differs from the top only in where the caret stands
// is no step of its own: undo or redo to it would change nothing in the note
// (and such a push, by the autosave after an undo, would throw away the redo
// steps).
export function pushSnapshot(undoStack, redoStack, snapshot, limit = UNDO_LIMIT) {
  if (undoStack.length > 0 && sameContent(undoStack[undoStack.length - 1], snapshot)) return false;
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
