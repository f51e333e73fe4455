// Markdown with formulas to HTML, with the libraries passed in.

import { escapeHTML } from '../core/text.js';
import { extractFormulas, formulaElementHTML, restoreFormulas } from './formulas.js';
import { parseMarkdown } from './markdown-blocks.js';

// marked renders the boxes of "- [ ]" items disabled; in the editor they are
// checklist items like those of the toolbar, so that a tick can be given and
// taken back in a note that was saved and opened again.
function enableTaskCheckboxes(html) {
  return html.replace(/<li>(<p>)?<input (checked="" )?disabled="" type="checkbox">/g, (m, p, checked) => {
    const box = checked ? '<input checked="checked" type="checkbox">' : '<input type="checkbox">';
    const mark = checked ? ' checked' : '';
    return p
      ? `<li class="task-list-item"><p class="${mark.trim()}">${box}`.replace(' class=""', '')
      : `<li class="task-list-item${mark}">${box}`;
  });
}

// The tags whose content a browser reads as raw text (or, for plaintext, all
// that follows) up to their closing tag. Raw HTML in Markdown keeps the "<"
// of these as text, opening and closing, as GitHub's Markdown does: a stored
// "<script>" or "<style>" would otherwise swallow the rest of the note, which
// would be gone at the next save. marked escapes every "<" of the text it
// writes, so such a tag in its output can only have come from raw HTML.
const RAW_TEXT_TAG = /<(\/?(?:title|textarea|style|xmp|iframe|noembed|noframes|script|plaintext))(?=[\t\n\f\r />]|$)/gi;

export function filterRawTextTags(html) {
  return html.replace(RAW_TEXT_TAG, '&lt;$1');
}

// Markdown with formulas to HTML, with the libraries passed in. What it
// gives is for the editor's cleaner, which every HTML passes on its way in.
// Where the Markdown holds HTML of its own, `clean` is given the HTML of each
// top-level block (a tag the text leaves open must not run on into the next
// blocks) and runs before the formula elements go in, so that they are put
// back where the browser reads text, not inside markup it reads otherwise.
// marked's own output is well formed: there the formulas go in at once, and
// the one cleaning is the editor's.
export function renderMarkdownWithFormulas(text, { marked: markedLib, katex: katexLib, clean } = {}) {
  const { text: tokenised, blocks, inlines } = extractFormulas(text);
  let parsed = null;
  if (markedLib && typeof markedLib.parse === 'function') {
    try {
      parsed = parseMarkdown(markedLib, tokenised);
      if (typeof parsed.html !== 'string') parsed = null;
    } catch (err) {
      console.error('Markdown render error:', err);
    }
  }
  let html;
  if (parsed === null) {
    html = escapeHTML(tokenised).replace(/\n/g, '<br>');
  } else if (parsed.holdsHTML) {
    const pieces = parsed.blocks.map((piece) => enableTaskCheckboxes(filterRawTextTags(piece)));
    html = clean ? clean(pieces) : pieces.join('');
  } else {
    html = enableTaskCheckboxes(parsed.html);
  }
  return restoreFormulas(html, blocks, inlines, (kind, latex) => formulaElementHTML(kind, latex, katexLib));
}
