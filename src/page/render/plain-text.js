// The editor as plain text.

import { formulaSource } from './writer.js';

// The editor's text as it is shown (its innerText), with each formula as its
// LaTeX, once: KaTeX keeps a hidden MathML copy of every formula for screen
// readers, which innerText would read as well, one symbol per line, and its
// own layout splits superscripts onto lines of their own. A note with
// formulas is read from a copy laid out off screen, in which each formula is
// replaced by its LaTeX; the editor itself is not touched.
export function renderedText(editor) {
  if (!editor.querySelector('.math-inline, .math-block, .katex-error[data-latex]')) return editor.innerText || '';
  // Copied in a document of its own first, where pictures do not load.
  const inert = document.implementation.createHTMLDocument('');
  const copy = inert.importNode(editor, true);
  copy.removeAttribute('id');
  copy.removeAttribute('contenteditable');
  for (const media of copy.querySelectorAll('img, picture, video, audio, source')) media.remove();
  for (const el of copy.querySelectorAll('.math-inline, .math-block, .katex-error[data-latex]')) {
    const formula = formulaSource(el);
    if (!formula) continue;
    const text = formula.block ? inert.createElement('div') : inert.createElement('span');
    text.textContent = formula.latex;
    el.replaceWith(text);
  }
  copy.style.cssText = 'position: fixed; left: -100000px; top: 0; visibility: visible;';
  document.body.append(copy);
  try {
    return copy.innerText || '';
  } finally {
    copy.remove();
  }
}
