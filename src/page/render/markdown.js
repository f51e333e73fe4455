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

// Markdown with formulas to HTML, with the libraries passed in. What it
// gives is for the editor's cleaner, which every HTML passes on its way in.
// Where the Markdown holds HTML of its own, `clean` runs on marked's output
// before the formula elements go in, so that they are put back where the
// browser reads text, not inside markup it reads otherwise. marked's own
// output is well formed: there the formulas go in at once, and the one
// cleaning is the editor's.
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
  let html = parsed === null ? escapeHTML(tokenised).replace(/\n/g, '<br>') : enableTaskCheckboxes(parsed.html);
  if (clean && parsed?.holdsHTML) html = clean(html);
  return restoreFormulas(html, blocks, inlines, (kind, latex) => formulaElementHTML(kind, latex, katexLib));
}
