// The one way a note's HTML enters the editor.

import { renderMarkdownWithFormulas } from './markdown.js';
import { byId } from '../core/dom.js';
import { cleanNodes, cleanBlocksHTML } from './cleaner.js';

// Replaces the editor's content by `html`, cleaned. The cleaned nodes are
// moved in as they are, never parsed a second time in the live document.
export function setEditorContent(html, options) {
  const editor = byId('rich-editor');
  editor.replaceChildren(document.importNode(cleanNodes(html, options), true));
  lockFormulas(editor);
}

// WebKit drops contenteditable="false" from HTML it inserts, so the formula
// elements are made non-editable again after every insertion.
export function lockFormulas(root) {
  for (const el of root.querySelectorAll('.math-inline, .math-block')) {
    if (el.getAttribute('contenteditable') !== 'false') el.setAttribute('contenteditable', 'false');
  }
}

// A Markdown note as the HTML to hand to setEditorContent (which cleans it).
export function renderMathAndMarkdown(text) {
  const g = globalThis;
  return renderMarkdownWithFormulas(text, {
    marked: g.marked,
    katex: g.katex,
    clean: cleanBlocksHTML,
  });
}
