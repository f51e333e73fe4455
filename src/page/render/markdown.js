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

// Where the markup that begins at `start` (a "<") ends, as the browser's
// HTML tokenizer reads it: a tag ends at the first ">" outside a quoted
// attribute value, a comment at "-->", a declaration or processing
// instruction at ">". -1 when the text ends first; `start` itself when the
// "<" begins no markup.
function markupEnd(html, start, last = lastClosers(html)) {
  const n = html.length;
  let j = start + 1;
  if (html.startsWith('!--', j)) {
    // "<!-->" and "<!--->" are comments that end at once.
    if (html.startsWith('>', j + 3)) return j + 4;
    if (html.startsWith('->', j + 3)) return j + 5;
    const close = j + 3 > last['-->'] ? -1 : html.indexOf('-->', j + 3);
    return close < 0 ? -1 : close + 3;
  }
  const c = html[j] ?? '';
  const closing = c === '/' && /[A-Za-z]/.test(html[j + 1] ?? '');
  if (c === '!' || c === '?' || (c === '/' && !closing && j < n)) {
    if (c === '/' && html[j + 1] === '>') return j + 2;
    const close = j > last['>'] ? -1 : html.indexOf('>', j);
    return close < 0 ? -1 : close + 1;
  }
  if (!closing && !/[A-Za-z]/.test(c)) return start;
  if (closing) j++;
  const space = /[\t\n\f\r ]/;
  while (j < n && !space.test(html[j]) && html[j] !== '/' && html[j] !== '>') j++;
  for (;;) {
    while (j < n && (space.test(html[j]) || html[j] === '/')) j++;
    if (j >= n || j > last['>']) return -1;
    if (html[j] === '>') return j + 1;
    // An attribute name (its first character may be "="), then its value.
    j++;
    while (j < n && !space.test(html[j]) && !'/>='.includes(html[j])) j++;
    while (j < n && space.test(html[j])) j++;
    if (html[j] !== '=') continue;
    j++;
    while (j < n && space.test(html[j])) j++;
    const quote = html[j];
    if (quote === '"' || quote === "'") {
      const close = j + 1 > last[quote] ? -1 : html.indexOf(quote, j + 1);
      if (close < 0) return -1;
      j = close + 1;
    } else {
      while (j < n && !space.test(html[j]) && html[j] !== '>') j++;
    }
  }
}

// Where each closer last stands: past it, markup that needs one never ends,
// which is then known without a search to the end of the text.
function lastClosers(html) {
  return Object.fromEntries(['>', '-->', '"', "'"].map((closer) => [closer, html.lastIndexOf(closer)]));
}

// Raw HTML keeps as text the "<" of markup that its block never finishes.
// The browser would take everything up to the block's end (or the note's)
// into the unfinished tag, comment or declaration, and those words would be
// gone from the note at its next save.
export function unfinishedMarkupAsText(html) {
  let out = '';
  let from = 0;
  const last = lastClosers(html);
  for (let lt = html.indexOf('<'); lt >= 0; lt = html.indexOf('<', lt + 1)) {
    const end = markupEnd(html, lt, last);
    if (end < 0) {
      out += html.slice(from, lt) + '&lt;';
      from = lt + 1;
    } else if (end > lt) {
      lt = end - 1;
    }
  }
  return out + html.slice(from);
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
      parsed = parseMarkdown(markedLib, tokenised, { rawHTML: unfinishedMarkupAsText });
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
