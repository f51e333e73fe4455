// The open note's card excerpt, read from the editor.

import { makeExcerpt, settledExcerpt } from './rules.js';
import { renderedText, leadingRenderedText } from '../render/plain-text.js';

// How many of the editor's top-level nodes are read first.
const FIRST_NODES = 8;

// makeExcerpt of the editor's rendered text. Only its first hundred
// characters count, so a long note is read from its first blocks, more of
// them while those fall short: reading the whole text would lay out and walk
// all of a big note on every save.
export function editorExcerpt(editor) {
  const total = editor.childNodes.length;
  for (let count = FIRST_NODES; count * 2 <= total; count *= 2) {
    const head = leadingRenderedText(editor, count);
    if (head === null) break;
    const excerpt = settledExcerpt(head);
    if (excerpt !== null) return excerpt;
  }
  return makeExcerpt(renderedText(editor));
}
