// Formulas in Markdown: cut out before the Markdown is read, put back as
// formula elements.

import { escapeHTML } from '../core/text.js';

// Formulas are cut out of the Markdown before marked sees it, so that marked
// can neither mangle their LaTeX nor treat "_" or "*" inside them as emphasis.
// Each one is replaced by a token of letters and digits only, which marked
// passes through untouched in every position (paragraph edges, code spans,
// code blocks, table cells, link targets).
// An inline "$" opens only before a character that is not white space and
// closes only after one, and never right before a digit: "$5 and $6" are two
// prices, "$E=mc^2$" is a formula.
const BLOCK_FORMULA_RE = /\$\$([\s\S]+?)\$\$/g;

const INLINE_FORMULA_RE = /\$(?!\s)([^$\n\r]*?[^\s$])\$(?!\d)/g;

const FORMULA_TOKEN_RE = /TISKOMATH(BLOCK|INLINE)(\d+)TOKEN/g;

export function formulaToken(kind, index) {
  return `TISKOMATH${kind === 'block' ? 'BLOCK' : 'INLINE'}${index}TOKEN`;
}

// Cuts block formulas, then inline ones, out of `text`. The LaTeX is kept
// byte for byte, so that a formula is written back exactly as it stood. A
// block formula whose LaTeX is only white space stays text: written back it
// would read "$$$$", and swallow the text after it at the next opening.
export function extractFormulas(text) {
  const blocks = [];
  const inlines = [];
  const cut = (list, kind) => (match, latex) => {
    if (latex.trim() === '') return match;
    list.push(latex);
    return formulaToken(kind, list.length - 1);
  };
  const out = String(text ?? '')
    .replace(BLOCK_FORMULA_RE, cut(blocks, 'block'))
    .replace(INLINE_FORMULA_RE, cut(inlines, 'inline'));
  return { text: out, blocks, inlines };
}

// The formula element for one piece of LaTeX: KaTeX's rendering inside the
// element that htmlToMarkdown writes back from its data-latex, or the plain
// fallback when KaTeX is missing or throws. Both kinds are non-editable: text
// typed inside a formula would not be saved, since only data-latex is.
export function formulaElementHTML(kind, latex, katexLib) {
  const display = kind === 'block';
  if (katexLib && typeof katexLib.renderToString === 'function') {
    try {
      const inner = katexLib.renderToString(latex, { displayMode: display, throwOnError: false });
      const attr = escapeHTML(latex);
      return display
        ? `<div class="katex-display math-block" data-latex="${attr}" contenteditable="false">${inner}</div>`
        : `<span class="math-inline" data-latex="${attr}" contenteditable="false">${inner}</span>`;
    } catch (err) {
      console.error('KaTeX render error:', err);
    }
  }
  // The fallback carries its LaTeX too: its text "$ x $" would not read back
  // as a formula, so the writer takes data-latex instead.
  const attr = escapeHTML(latex);
  return display
    ? `<div class="katex-error" data-latex="${attr}">$$ ${attr} $$</div>`
    : `<span class="katex-error" data-latex="${attr}">$ ${attr} $</span>`;
}

// Puts the formulas back in place of their tokens. A token in text becomes
// the formula element; a token inside a tag (a link target, say) or a comment
// cannot hold an element, so it becomes the formula's own source text again.
export function restoreFormulas(html, blocks, inlines, renderFormula) {
  const source = (kind, latex) => (kind === 'BLOCK' ? `$$${latex}$$` : `$${latex}$`);
  const replaceIn = (segment, inMarkup) =>
    segment.replace(FORMULA_TOKEN_RE, (token, kind, n) => {
      const list = kind === 'BLOCK' ? blocks : inlines;
      const latex = list[Number(n)];
      if (latex === undefined) return token;
      if (inMarkup) return escapeHTML(source(kind, latex));
      return renderFormula(kind === 'BLOCK' ? 'block' : 'inline', latex);
    });
  let out = '';
  let i = 0;
  while (i < html.length) {
    const lt = html.indexOf('<', i);
    if (lt < 0) {
      out += replaceIn(html.slice(i), false);
      break;
    }
    out += replaceIn(html.slice(i, lt), false);
    const end = markupEnd(html, lt);
    if (end === lt) {
      out += '<';
      i = lt + 1;
      continue;
    }
    out += replaceIn(html.slice(lt, end), true);
    i = end;
  }
  return out;
}

// Where the tag, comment or declaration that begins at `start` (a "<") ends,
// following the HTML tokenizer: "<" followed by anything but a letter, "/",
// "!" or "?" is text, and quoted attribute values may hold ">".
function markupEnd(html, start) {
  const next = html[start + 1] || '';
  if (html.startsWith('<!--', start)) {
    const close = html.indexOf('-->', start + 4);
    return close < 0 ? html.length : close + 3;
  }
  if (next === '!' || next === '?') {
    const close = html.indexOf('>', start);
    return close < 0 ? html.length : close + 1;
  }
  if (!/[A-Za-z/]/.test(next)) return start;
  let quote = '';
  for (let j = start + 1; j < html.length; j++) {
    const c = html[j];
    if (quote) {
      if (c === quote) quote = '';
      continue;
    }
    if (c === '"' || c === "'") quote = c;
    else if (c === '>') return j + 1;
  }
  return html.length;
}
