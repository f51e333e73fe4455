// The editor as plain text.

import { formulaSource } from './writer.js';

const FORMULAS = '.math-inline, .math-block, .katex-error[data-latex]';
const MEDIA = 'img, picture, video, audio, source';
// What a copy laid out beside the editor could draw otherwise than the editor
// does (a picture not loaded yet, a frame, a drawing).
const DRAWN_APART = 'img, picture, video, audio, iframe, object, embed, canvas, svg, math';
const OFF_SCREEN = 'position: fixed; left: -100000px; top: 0; visibility: visible;';

// Takes the media out of `copy` (a copy of the editor in a document of its
// own, where pictures do not load) and replaces each formula in it by its
// LaTeX.
function dropFormulas(copy) {
  const inert = copy.ownerDocument;
  for (const media of copy.querySelectorAll(MEDIA)) media.remove();
  for (const el of copy.querySelectorAll(FORMULAS)) {
    const formula = formulaSource(el);
    if (!formula) continue;
    const text = formula.block ? inert.createElement('div') : inert.createElement('span');
    text.textContent = formula.latex;
    el.replaceWith(text);
  }
  copy.removeAttribute('id');
  copy.removeAttribute('contenteditable');
  copy.style.cssText = OFF_SCREEN;
  return copy;
}

// The rendered text of `box`, put into the page for the moment by `place`.
function textLaidOut(box, place) {
  place(box);
  try {
    return box.innerText || '';
  } finally {
    box.remove();
  }
}

// The editor's text as it is shown (its innerText), with each formula as its
// LaTeX, once: KaTeX keeps a hidden MathML copy of every formula for screen
// readers, which innerText would read as well, one symbol per line, and its
// own layout splits superscripts onto lines of their own. A note with
// formulas is read from a copy laid out off screen, in which each formula is
// replaced by its LaTeX; the editor itself is not touched.
export function renderedText(editor) {
  if (!editor.querySelector(FORMULAS)) return editor.innerText || '';
  const inert = document.implementation.createHTMLDocument('');
  return textLaidOut(dropFormulas(inert.importNode(editor, true)), (b) => document.body.append(b));
}

// How renderedText(editor) begins: the text of the editor's first `count`
// top-level nodes, read from a copy of just those, laid out as renderedText
// lays them out. A block's text does not depend on the blocks after it, so
// this is renderedText(editor) up to the end of those nodes; only the line
// breaks after the last of them may differ. Answers null where a copy could
// be laid out otherwise than the editor (a picture in those first nodes of a
// note without formulas): renderedText is then the way to read it.
export function leadingRenderedText(editor, count) {
  const first = Array.prototype.slice.call(editor.childNodes, 0, count);
  if (editor.querySelector(FORMULAS)) {
    const inert = document.implementation.createHTMLDocument('');
    const box = inert.importNode(editor, false);
    box.append(...first.map((n) => inert.importNode(n, true)));
    return textLaidOut(dropFormulas(box), (b) => document.body.append(b));
  }
  if (first.some((n) => n.nodeType === 1 && (n.matches(DRAWN_APART) || n.querySelector(DRAWN_APART)))) return null;
  // Beside the editor, as wide as it is and styled as it is, out of sight.
  const box = editor.cloneNode(false);
  box.removeAttribute('id');
  box.append(...first.map((n) => n.cloneNode(true)));
  box.style.position = 'absolute';
  box.style.left = '-100000px';
  box.style.top = '0';
  box.style.width = getComputedStyle(editor).width;
  return textLaidOut(box, (b) => editor.after(b));
}
