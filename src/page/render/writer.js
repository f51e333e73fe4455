// Writing the editor back as Markdown. It reads the element tree it is given
// and changes nothing.

import { storedAlt } from './picture-alt.js';
import { addressOf } from './kept-address.js';
import { createMarks } from './markup-escape.js';

// The editor's element tree as Markdown. Reads the tree and changes nothing.
export function htmlToMarkdown(element) {
  const ctx = { inCell: false, inCode: false, flow: { space: false }, marks: createMarks(writtenTexts(element)) };
  const md = childrenToMarkdown(element, ctx);
  return ctx.marks.resolve(md.replace(/\n{3,}/g, '\n\n').trim());
}

// Every text the Markdown is written from: the text, and the attributes
// written as they stand.
function* writtenTexts(element) {
  yield element.textContent;
  for (const el of element.querySelectorAll('a, img, [data-latex]')) {
    for (const name of ['href', 'data-stored-href', 'src', 'data-stored-src', 'alt', 'data-stored-alt', 'data-latex']) {
      const value = el.getAttribute(name);
      if (value) yield value;
    }
  }
}

function childrenToMarkdown(node, ctx) {
  let out = '';
  // Each child is given its neighbours, which its white space depends on.
  let prev = null;
  for (let child = node.firstChild; child !== null;) {
    const next = child.nextSibling;
    out += nodeToMarkdown(child, ctx, prev, next);
    prev = child;
    child = next;
  }
  return out;
}

// The same context with some of its settings changed.
const within = (ctx, change) => ({ ...ctx, ...change });

// The LaTeX of a formula element (rendered, or the fallback shown when KaTeX
// could not render it) and whether it is a block; null for other elements.
export function formulaSource(el) {
  if (hasClass(el, 'math-inline')) return { block: false, latex: el.getAttribute('data-latex') ?? '' };
  if (hasClass(el, 'math-block') && el.hasAttribute('data-latex'))
    return { block: true, latex: el.getAttribute('data-latex') };
  if (hasClass(el, 'katex-error') && el.hasAttribute('data-latex')) {
    return { block: el.tagName.toLowerCase() === 'div', latex: el.getAttribute('data-latex') };
  }
  return null;
}

// "$" + LaTeX + "$". White space at either end (typed into the formula
// prompt) would keep the "$" from opening or closing a formula when the note
// is read again, and LaTeX ignores it there, so it is left out; a formula of
// nothing but white space shows nothing and is not written ("$$" would open
// a block formula).
function inlineFormulaMarkdown(latex) {
  const trimmed = latex.trim();
  return trimmed === '' ? '' : '$' + trimmed + '$';
}

function hasClass(el, name) {
  return !!el.classList && el.classList.contains(name);
}

// Content that flows in a line: text that is not only white space, or an
// element the editor shows inline.
const INLINE_ELEMENTS = new Set([
  'a',
  'b',
  'strong',
  'i',
  'em',
  'u',
  's',
  'strike',
  'del',
  'code',
  'span',
  'img',
  'sub',
  'sup',
  'mark',
  'font',
]);

function isInlineContent(node) {
  if (!node) return false;
  if (node.nodeType === 3) return /\S/.test(node.nodeValue);
  return node.nodeType === 1 && INLINE_ELEMENTS.has(node.tagName.toLowerCase());
}

// A block that stands next to bare text (the first line typed into a new
// note is bare text, and the web view puts each further line into a div) is
// set off by a blank line: with a single "\n" the text would be read back as
// part of the block (a lazy list item or quote line, a table row) or the
// block as part of the text's paragraph, and the note would change from one
// save to the next.
function setOff(node, md) {
  const before = isInlineContent(node.previousSibling) ? '\n' : '';
  const after = isInlineContent(node.nextSibling) ? '\n' : '';
  return before + md + after;
}

function parentTag(el) {
  const p = el.parentElement;
  return p ? p.tagName.toLowerCase() : '';
}

// Text between two markers of emphasis, strikethrough or code. A marker
// next to white space on its inner side opens or closes nothing (so a
// selection taken with the space before or after a word would come back as
// asterisks): the white space at either end of the text goes outside the
// markers, and text of white space only is written without them. `wrap`
// frames the rest.
function framed(text, wrap) {
  const body = text.trim();
  if (body === '') return text;
  const start = text.length - text.trimStart().length;
  return text.slice(0, start) + wrap(body) + text.slice(start + body.length);
}

const between = (marker) => (body) => marker + body + marker;

// The longest run of backticks in `text`, counting only those that begin a
// line (after up to three spaces) when `atLineStart` is set.
function longestBackticks(text, atLineStart = false) {
  const runs = text.match(atLineStart ? /^ {0,3}`+/gm : /`+/g) ?? [];
  return Math.max(0, ...runs.map((run) => run.trimStart().length));
}

// A code span holding `code`: fenced with one backtick more than the longest
// run inside it, with a space inside the fence where the code begins or ends
// with a backtick (the reader takes one space off each end when both ends
// have one). A line break in a code span reads as a space, so it is written
// as one: on a line of its own it could begin a block.
function codeSpan(code) {
  const text = code.replace(/\n/g, ' ');
  const fence = '`'.repeat(longestBackticks(text) + 1);
  const pad = /^`|`$|^ (?=.*[^ ]).* $/s.test(text) ? ' ' : '';
  return fence + pad + text + pad + fence;
}

// A fenced code block: its fence is longer than any run of backticks that
// begins one of its lines, which would otherwise close it.
function codeBlock(lang, body) {
  const fence = '`'.repeat(Math.max(3, longestBackticks(body, true) + 1));
  return fence + lang + '\n' + body + '\n' + fence;
}

// A link or picture target as the reader takes it back: as it stands where
// it can, else between "<" and ">" (a space, an angle bracket or a
// parenthesis left open would end it). Backslashes are doubled, since
// before punctuation one escapes it, and a backtick is escaped, so that no
// code span is taken to begin in it; control characters, which no address
// holds, are written percent-encoded.
function destination(address, ctx) {
  const written = address
    .replace(/[\\`]/g, '\\$&')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));
  const d = inCellText(written, ctx);
  if (!/[ <>]/.test(d) && (!/[()]/.test(d) || parenthesesBalance(d))) return d;
  return '<' + d.replace(/[<>]/g, '\\$&') + '>';
}

function parenthesesBalance(text) {
  let depth = 0;
  for (const c of text) {
    if (c === '(') depth++;
    else if (c === ')' && --depth < 0) return false;
  }
  return depth === 0;
}

// An address written as an autolink: "<" + address + ">".
// eslint-disable-next-line no-control-regex
const URI_AUTOLINK = /^[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\s<>\u0000-\u001f\u007f]*$/;
const EMAIL_AUTOLINK =
  /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;

// The address as the reader writes it into a link it made of the text.
function asReadAddress(text) {
  try {
    return encodeURI(text).replace(/%25/g, '%');
  } catch {
    return null;
  }
}

// A link whose text is its own address (an autolink, or an address the
// reader found in the text). Written as "[text](address)", a "[", "]", "\"
// or backtick of the text would be read as Markdown and the link would
// nest another inside itself at every save: it is written as an autolink
// where it is one, else with those escaped. An address found in the text
// that holds a "<" or "&" (which the writer writes there as a character
// reference) is written back as that text. Null for any other link.
function ownAddressLink(link, address, ctx) {
  if (link.childNodes.length !== 1 || link.firstChild.nodeType !== 3) return null;
  const text = link.firstChild.nodeValue;
  if (address === 'mailto:' + text && EMAIL_AUTOLINK.test(text)) return '<' + inCellText(text, ctx) + '>';
  const own = address === text || address === asReadAddress(text);
  if (own && URI_AUTOLINK.test(text)) return '<' + inCellText(text, ctx) + '>';
  const found = [text, 'http://' + text].some(
    (a) => address === a || address === asReadAddress(a) || address === asReadAddress(a)?.replace(/%3C/g, '<'),
  );
  if (!own && !found) return null;
  if (/[[\]\\`]/.test(text)) {
    const escaped = inCellText(ctx.marks.mark(text.replace(/[[\]\\`]/g, '\\$&')), ctx);
    return '[' + escaped + '](' + destination(address, ctx) + ')';
  }
  if (/[<&]/.test(text) && /^(?:(?:https?|ftp):\/\/|www\.)\S*$/i.test(text))
    return inCellText(ctx.marks.mark(text), ctx);
  return null;
}

// The lines of a list item's content under its marker: every line but the
// first is indented by the marker's width, so that the item's blocks (a
// second paragraph, code, a quote) stay in it. A list nested in the item is
// written flat, each of its items a line of its own at the left edge.
// A checklist item keeps the white space at its end, as the editor's own
// checklists have always been written (`keepEnd`).
function listItem(li, marker, indent, ctx, keepEnd = false) {
  const parts = Array.from(li.childNodes, (child) => [
    nodeToMarkdown(child, ctx),
    child.nodeType === 1 && /^(?:ul|ol)$/i.test(child.tagName),
  ]);
  while (parts.length && parts[0][0].trim() === '') parts.shift();
  if (parts.length) parts[0][0] = parts[0][0].replace(/^\s+/, '');
  while (!keepEnd && parts.length && parts[parts.length - 1][0].trim() === '') parts.pop();
  if (!keepEnd && parts.length) parts[parts.length - 1][0] = parts[parts.length - 1][0].trimEnd();
  let out = '';
  for (const [text, flat] of parts) {
    text.split('\n').forEach((line, i) => {
      if (i > 0) out += '\n';
      const atLineStart = out !== '' && out.endsWith('\n');
      if (!atLineStart || flat) out += line;
      else if (line.trim() !== '') out += indent + line;
    });
  }
  return marker + out + '\n';
}

// White space the view collapses (CSS white-space: normal): every run of
// spaces, tabs and line breaks shows as one space, or as nothing at the
// start or end of a line. Written as it stands, the indentation of an HTML
// block would start lines of the note, and a line of white space only
// would end its paragraph, after which a line indented four spaces reads
// as code. A run is written as one space, or as its line breaks alone where
// it holds some (one is a soft break, read back as a space; text written as
// it stands keeps its blank lines, and the one between list items keeps the
// list loose, as it has always been written). Next to a line break (br) a
// run shows nothing and is left out, but for further line breaks, and so
// is a run of spaces next to a block. A no-break space is no collapsible
// white space and stays, as do the line breaks the writer makes itself.
// A run that is not a single space already (a lone space, by far the most
// common, is written as it stands without a call for it).
const COLLAPSIBLE = /[ \t\n\r]{2,}|[\t\n\r]/g;
const LEADING_COLLAPSIBLE = /^[ \t\n\r]+/;
const TRAILING_COLLAPSIBLE = /[ \t\n\r]+$/;
// By character code: a space, a tab, a line feed or a carriage return.
const isCollapsible = (c) => c === 32 || c === 9 || c === 10 || c === 13;
const endsInSpace = (text) => isCollapsible(text.charCodeAt(text.length - 1));
// Whether COLLAPSIBLE finds anything: plain searches, which cost far less
// than the pattern over the texts of a long note.
const needsCollapsing = (text) =>
  text.includes('\n') || text.includes('  ') || text.includes('\t') || text.includes('\r');
// By node name, as the document gives it for its HTML elements.
const BLOCK_NAMES = new Set([
  'P',
  'DIV',
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'UL',
  'OL',
  'LI',
  'BLOCKQUOTE',
  'PRE',
  'TABLE',
  'HR',
  'DETAILS',
  'SUMMARY',
  'FIGURE',
  'FIGCAPTION',
  'DL',
  'DT',
  'DD',
]);

// `prev` and `next` are the text's neighbours where the caller has them at
// hand (undefined where it has not).
function shownSpace(node, ctx, prev = node.previousSibling, next = node.nextSibling) {
  let text = node.nodeValue;
  // The line break between two blocks, the most common text of all, in
  // short.
  if (text === '\n') {
    if (ctx.flow.space || prev?.nodeName === 'BR' || next?.nodeName === 'BR') return '';
    ctx.flow.space = true;
    return ctx.inCell ? ' ' : text;
  }
  // Only white space at either end depends on what stands beside the text.
  if (isCollapsible(text.charCodeAt(0))) {
    const before = prev?.nodeName;
    if (ctx.flow.space) text = text.replace(LEADING_COLLAPSIBLE, '');
    if (before === 'BR') text = text.replace(LEADING_COLLAPSIBLE, (run) => lineBreaks(run, 1));
    else if (BLOCK_NAMES.has(before)) text = text.replace(/^[ \t]+/, '');
  }
  if (endsInSpace(text)) {
    const after = next?.nodeName;
    if (after === 'BR') text = text.replace(TRAILING_COLLAPSIBLE, (run) => lineBreaks(run, 1));
    else if (BLOCK_NAMES.has(after)) text = text.replace(/[ \t]+$/, '');
  }
  if (text !== '') ctx.flow.space = endsInSpace(text);
  if (!needsCollapsing(text)) return text;
  return text.replace(COLLAPSIBLE, (run) => (ctx.inCell ? ' ' : lineBreaks(run) || ' '));
}

// The line breaks of a run ("\r\n", "\r" or "\n" each), less those a br
// beside it already makes.
function lineBreaks(run, made = 0) {
  let count = 0;
  for (let i = 0; i < run.length; i++) {
    const c = run.charCodeAt(i);
    if (c === 10 || (c === 13 && run.charCodeAt(i + 1) !== 10)) count++;
  }
  return count > made ? '\n'.repeat(count - made) : '';
}

// Whether an element's own style keeps its white space as it stands (true),
// collapses it (false), or leaves that to its parent (null).
function keepsWhiteSpace(el) {
  const values = [el.style?.whiteSpace, el.style?.whiteSpaceCollapse].filter(Boolean);
  if (values.length === 0) return null;
  return values.some((v) => !/^(?:normal|nowrap|collapse|initial|unset|revert)$/.test(v));
}

// `ctx.inCell` is set inside a table cell, where a "|" in text would split
// the cell and a line break would end the row, so both are written in the
// forms that Markdown tables keep: "\|" and "<br>"; a line break in its
// text is written as the space it shows as. `ctx.inCode` is set inside
// code, whose text is read back literally, and `ctx.keepSpace` where the
// note's own style keeps white space as it stands.
function nodeToMarkdown(node, ctx, prev, next) {
  if (node.nodeType === 3) {
    if (ctx.inCode || ctx.keepSpace) ctx.flow.space = false;
    if (ctx.inCode) return ctx.inCell ? node.nodeValue.replace(/\|/g, '\\|') : node.nodeValue;
    const text = ctx.marks.mark(ctx.keepSpace ? node.nodeValue : shownSpace(node, ctx, prev, next));
    return ctx.inCell ? text.replace(/\|/g, '\\|') : text;
  }
  if (node.nodeType !== 1) return '';
  const tag = node.tagName.toLowerCase();
  if (FLOW_ELEMENTS.has(tag) && !(tag === 'span' && formulaSource(node))) {
    // Some write their text without visiting it (a link that is its own
    // address), so what they wrote says where the run stands.
    const md = elementToMarkdown(node, tag, ctx);
    if (md !== '') ctx.flow.space = endsInSpace(md);
    return md;
  }
  ctx.flow.space = false;
  const md = elementToMarkdown(node, tag, ctx);
  ctx.flow.space = false;
  return md;
}

// Text-level elements, across whose edges white space collapses as within
// one text: a run that ends one text and one that begins the next show as
// one space. Any other element (a picture, a formula, code, a line break, a
// block) stands between the runs on its two sides.
const FLOW_ELEMENTS = new Set([
  ...[...INLINE_ELEMENTS].filter((tag) => tag !== 'code' && tag !== 'img'),
  'ins',
  'small',
  'kbd',
  'samp',
  'var',
  'abbr',
  'cite',
  'q',
  'dfn',
]);

function elementToMarkdown(node, tag, ctx) {
  if (node.hasAttribute('style')) {
    const keep = keepsWhiteSpace(node);
    if (keep !== null && keep !== ctx.keepSpace) ctx = within(ctx, { keepSpace: keep });
  }
  const inner = () => childrenToMarkdown(node, ctx);
  const formula = formulaSource(node);
  if (formula && !formula.block) return inlineFormulaMarkdown(formula.latex);
  switch (tag) {
    case 'p':
    case 'div': {
      if (formula) return setOff(node, '\n$$' + formula.latex + '$$\n');
      if (hasClass(node, 'math-block')) return setOff(node, '\n$$' + inner() + '$$\n');
      if (parentTag(node) === 'li') return inner();
      return setOff(node, '\n' + inner().trim() + '\n');
    }
    case 'h1':
    case 'h2':
    case 'h3':
    case 'h4':
    case 'h5':
    case 'h6':
      // A heading is one line: a line break inside it would end it.
      return setOff(
        node,
        '\n' +
          '#'.repeat(Number(tag[1])) +
          ' ' +
          inner()
            .trim()
            .replace(/\s*\n\s*/g, ' ') +
          '\n',
      );
    case 'strong':
    case 'b':
      return framed(inner(), between('**'));
    case 'em':
    case 'i':
      return framed(inner(), between('*'));
    case 'u':
      return '<u>' + inner() + '</u>';
    case 's':
    case 'strike':
    case 'del':
      return framed(inner(), between('~~'));
    case 'code':
      if (parentTag(node) === 'pre') return inner();
      return framed(childrenToMarkdown(node, within(ctx, { inCode: true })), codeSpan);
    case 'pre': {
      const code = node.querySelector('code');
      const m = code ? /language-(\w+)/.exec(code.getAttribute('class') || '') : null;
      const body = preText(code || node).trim();
      if (ctx.inCell) return cellCode(body);
      return setOff(node, '\n' + codeBlock(m ? m[1] : '', body) + '\n');
    }
    case 'a': {
      // A link with no address, neither live nor kept (an anchor, or one
      // whose script address the cleaner removed), is its text: "[text]()"
      // would read back as a live link to the page itself.
      const address = addressOf(node);
      if (address === null) return inner();
      return ownAddressLink(node, address, ctx) ?? '[' + inner() + '](' + destination(address, ctx) + ')';
    }
    case 'img':
      return '![' + inCellText(storedAlt(node) ?? '', ctx) + '](' + destination(addressOf(node) ?? '', ctx) + ')';
    case 'ul':
    case 'ol':
      // A list nested in an item is written flat, right after its parent item.
      return parentTag(node) === 'li' ? '\n' + inner() + '\n' : setOff(node, '\n' + inner() + '\n');
    case 'li': {
      const box = ownCheckbox(node);
      if (box) return listItem(node, '- [' + (box.checked ? 'x' : ' ') + '] ', '  ', ctx, true);
      if (parentTag(node) === 'ol') return listItem(node, '1. ', '   ', ctx);
      return listItem(node, '- ', '  ', ctx);
    }
    case 'blockquote': {
      const body = inner()
        .trim()
        .replace(/\n{3,}/g, '\n\n');
      const lines = body.split('\n').map((line) => (line === '' ? '>' : '> ' + line));
      return setOff(node, '\n' + lines.join('\n') + '\n');
    }
    case 'br':
      return ctx.inCell ? '<br>' : '\n';
    case 'hr':
      // "- ---" would read as a rule, not as an item holding one.
      return setOff(node, node.parentElement?.closest('li') ? '\n***\n' : '\n---\n');
    case 'table':
      return setOff(node, tableToMarkdown(node, ctx));
    default:
      return inner();
  }
}

// Text the writer puts into a table cell itself: a "|" would split it.
const inCellText = (text, ctx) => (ctx.inCell ? text.replace(/\|/g, '\\|') : text);

// A code block inside a table cell, which holds a line only: each of its
// lines becomes a code span, with a line break between them.
function cellCode(body) {
  const lines = body.split('\n').filter((line) => line.trim() !== '');
  return '\n' + lines.map((line) => codeSpan(line).replace(/\|/g, '\\|')).join('\n') + '\n';
}

// The checkbox that makes an item a checklist item: the first one inside it
// that belongs to this item and not to an item of a list nested in it.
function ownCheckbox(li) {
  for (const input of li.querySelectorAll('input')) {
    if (input.type === 'checkbox' && input.closest('li') === li) return input;
  }
  return null;
}

// A Markdown table has as many columns as its header row, and the reader
// drops the cells of a row beyond them: the header and its delimiter are as
// wide as the widest row, padded with empty cells. A cell that spans
// columns is followed by an empty cell for each further column, so that
// the cells after it stay in their columns.
function tableToMarkdown(table, ctx) {
  const rows = Array.from(table.querySelectorAll('tr')).filter((tr) => tr.closest('table') === table);
  const cellCtx = within(ctx, { inCell: true });
  const cellRows = rows.map((tr) => {
    const texts = [];
    for (const c of tr.children) {
      if (!/^(th|td)$/i.test(c.tagName)) continue;
      texts.push(childrenToMarkdown(c, cellCtx).trim().replace(/\n+/g, '<br>'));
      for (let k = 1; k < c.colSpan; k++) texts.push('');
    }
    return texts;
  });
  const width = cellRows.reduce((w, texts) => Math.max(w, texts.length), 0);
  const lines = [];
  cellRows.forEach((texts, i) => {
    if (i === 0) while (texts.length < width) texts.push('');
    lines.push('|' + texts.map((t) => ' ' + t + ' |').join(''));
    if (i === 0) lines.push('|' + ' --- |'.repeat(width));
  });
  return '\n' + lines.join('\n') + '\n';
}

// The text of a code block as the user sees it, but with each formula written
// as its source, so that a formula inside code survives a save. Line breaks
// the editor makes inside code (a br, or a div per line) count as "\n".
const PRE_LINE_ELEMENTS = new Set(['div', 'p', 'li', 'tr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre']);

function preText(root) {
  let out = '';
  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === 3) {
        out += child.nodeValue;
        continue;
      }
      if (child.nodeType !== 1) continue;
      const tag = child.tagName.toLowerCase();
      if (tag === 'br') {
        out += '\n';
        continue;
      }
      const formula = formulaSource(child);
      if (formula) {
        out += formula.block ? '$$' + formula.latex + '$$' : inlineFormulaMarkdown(formula.latex);
        continue;
      }
      const line = PRE_LINE_ELEMENTS.has(tag);
      if (line && out !== '' && !out.endsWith('\n')) out += '\n';
      walk(child);
      if (line && !out.endsWith('\n')) out += '\n';
    }
  };
  walk(root);
  return out;
}
