// Writing the editor back as Markdown. It reads the element tree it is given
// and changes nothing.

import { storedAlt } from './picture-alt.js';
import { addressOf } from './kept-address.js';
import { createMarks } from './markup-escape.js';
import { codeSpan, longestBackticks, resolveInline } from './inline-syntax.js';

// The editor's element tree as Markdown. Reads the tree and changes nothing.
export function htmlToMarkdown(element) {
  const ctx = {
    inCell: false,
    inCode: false,
    flow: { space: false },
    marks: createMarks(writtenTexts(element)),
    root: element,
    guards: new Map(),
    ids: { next: 0 },
  };
  const md = childrenToMarkdown(element, ctx);
  return ctx.marks.resolve(md.replace(/\n{3,}/g, '\n\n').trim(), resolveInline);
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
  if (ctx.link) return linkedChildren(node, ctx);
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
// code span is taken to begin in it; an "&" that would begin a character
// reference is written as one ("&amp;"), since the reader reads references
// in an address ("jav&#x61;script:" would become a script address);
// control characters, which no address holds, are written percent-encoded.
function destination(address, ctx) {
  const written = address
    .replace(/[\\`]/g, '\\$&')
    .replace(CHARACTER_REFERENCE, '&amp;')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));
  const d = inCellText(written, ctx);
  if (!/[ <>]/.test(d) && (!/[()]/.test(d) || parenthesesBalance(d))) return d;
  return '<' + d.replace(/[<>]/g, '\\$&') + '>';
}

// An "&" that the reader would take as the start of a character reference.
const CHARACTER_REFERENCE = /&(?=#[0-9]{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{0,31};)/g;
const HOLDS_REFERENCE = new RegExp(CHARACTER_REFERENCE.source);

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
  // An autolink's address is read with its character references.
  if (HOLDS_REFERENCE.test(text)) return null;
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
// Two paragraphs of an item, or a paragraph and text beside it, are set
// apart by a blank line: with a line break alone they would read back as
// one paragraph (after a nested list, as part of its last item's).
function listItem(li, marker, indent, ctx, keepEnd = false) {
  const parts = itemParts(li, ctx);
  while (parts.length && parts[0][0].trim() === '') parts.shift();
  if (parts.length) parts[0][0] = parts[0][0].replace(/^\s+/, '');
  while (!keepEnd && parts.length && parts[parts.length - 1][0].trim() === '') parts.pop();
  if (!keepEnd && parts.length) parts[parts.length - 1][0] = parts[parts.length - 1][0].trimEnd();
  let out = '';
  let afterParagraph = false;
  for (const [written, flat, paragraph] of parts) {
    const content = /\S/.test(written);
    const apart = content && !flat && (afterParagraph || (paragraph && /\S/.test(out)));
    const text = apart ? '\n\n' + written.replace(/^\s+/, '') : written;
    if (content) afterParagraph = paragraph;
    text.split('\n').forEach((line, i) => {
      if (i > 0) out += '\n';
      const atLineStart = out !== '' && out.endsWith('\n');
      if (!atLineStart || flat) out += line;
      else if (line.trim() !== '') out += indent + line;
    });
  }
  return marker + out + '\n';
}

// The written parts of a list item's content: [Markdown, whether it is a
// nested list, whether it is a paragraph].
function itemParts(li, ctx) {
  const parts = [];
  let run = [];
  const flush = () => {
    if (run.length) parts.push([linkRun(run, ctx), false, false]);
    run = [];
  };
  for (const child of li.childNodes) {
    const element = child.nodeType === 1;
    if (ctx.link && !(element && BLOCK_NAMES.has(child.nodeName))) {
      run.push(child);
      continue;
    }
    flush();
    parts.push([
      nodeToMarkdown(child, ctx),
      element && (child.nodeName === 'UL' || child.nodeName === 'OL'),
      element && isParagraph(child),
    ]);
  }
  flush();
  return parts;
}

const isParagraph = (el) => (el.nodeName === 'P' || el.nodeName === 'DIV') && !hasClass(el, 'math-block');

// White space the view collapses (CSS white-space: normal): every run of
// spaces, tabs and line breaks shows as one space, or as nothing at the
// start or end of a line. Written as it stands, the indentation of an HTML
// block would start lines of the note, and a line of white space only
// would end its paragraph, after which a line indented four spaces reads
// as code. A run is written as one space, or as its line breaks where it
// holds some (see lineBreaks; one is a soft break, read back as a space,
// and the one between list items keeps the list loose, as it has always
// been written). Next to a line break (br) a run shows nothing and is left
// out, but for further line breaks, and so is a run of spaces next to a
// block. A no-break space is no collapsible white space and stays, as do
// the line breaks the writer makes itself.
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
    if (before === 'BR') text = text.replace(LEADING_COLLAPSIBLE, (run) => lineBreaks(run, 1, node, ctx));
    else if (BLOCK_NAMES.has(before)) text = text.replace(/^[ \t]+/, '');
  }
  if (endsInSpace(text)) {
    const after = next?.nodeName;
    if (after === 'BR') text = text.replace(TRAILING_COLLAPSIBLE, (run) => lineBreaks(run, 1, node, ctx));
    else if (BLOCK_NAMES.has(after)) text = text.replace(/[ \t]+$/, '');
  }
  if (text !== '') ctx.flow.space = endsInSpace(text);
  if (!needsCollapsing(text)) return text;
  return text.replace(COLLAPSIBLE, (run) => (ctx.inCell ? ' ' : lineBreaks(run, 0, node, ctx) || ' '));
}

// The line breaks of a run ("\r\n", "\r" or "\n" each), less those a br
// beside it already makes. Text that stands alone at the top of the note
// is written as it stands, blank lines and all (a note's raw HTML that the
// reader kept as text reads as Markdown from then on). Inside an element
// one line break at most: the view shows a run of white space as a space
// however many it holds, and a blank line would end the paragraph, and
// with it a link or emphasis around the text.
function lineBreaks(run, made, node, ctx) {
  let count = 0;
  for (let i = 0; i < run.length; i++) {
    const c = run.charCodeAt(i);
    if (c === 10 || (c === 13 && run.charCodeAt(i + 1) !== 10)) count++;
  }
  if (node.parentNode !== ctx.root) count = Math.min(count, 1);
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
    let text = ctx.keepSpace ? node.nodeValue : shownSpace(node, ctx, prev, next);
    if (MAY_NEED_ESCAPE.test(text)) text = escapeTyped(text, node, ctx);
    text = ctx.marks.mark(text);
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
  // Code is written from its text alone: a code span reads no markup, so
  // whatever else the code holds would show as Markdown marks. Only its
  // formulas are written, as their source, since formulas are read in code.
  if (ctx.inCode) {
    if (formula) return '$$' + formula.latex + '$$';
    return tag === 'br' ? '\n' : inner();
  }
  if (ctx.inCell) {
    const line = cellBlock(node, tag, ctx);
    if (line !== null) return line;
  }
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
      return emphasis(node, 'strong', '**', ctx);
    case 'em':
    case 'i':
      return emphasis(node, 'em', '*', ctx);
    case 'u':
      // White space at either end goes outside, as for emphasis: "<u>"
      // alone on its line would begin an HTML block, in which the Markdown
      // after it (an escaped "<" among it) is read as HTML.
      return framed(inner(), (body) => '<u>' + body + '</u>');
    case 's':
    case 'strike':
    case 'del':
      return emphasis(node, 'del', '~~', ctx);
    case 'code':
      if (parentTag(node) === 'pre') return inner();
      return framed(childrenToMarkdown(node, within(ctx, { inCode: true })), (body) =>
        ctx.marks.token ? ctx.marks.token({ code: body }) : codeSpan(body),
      );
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
      if (node.firstChild === null && isEmptyCopy(node, address, ctx)) return '';
      // A link around blocks (a logo's picture in a paragraph, a card's
      // heading and text) cannot be one Markdown link, whose text is one
      // line of inline content: the link goes into each of its blocks.
      if (node.querySelector(BLOCK_SELECTOR)) return childrenToMarkdown(node, within(ctx, { link: address }));
      return (
        ownAddressLink(node, address, ctx) ??
        linkMarkdown(childrenToMarkdown(node, within(ctx, { inLink: true })), address, ctx)
      );
    }
    case 'img':
      return (
        '![' + inCellText(altText(storedAlt(node) ?? ''), ctx) + '](' + destination(addressOf(node) ?? '', ctx) + ')'
      );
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
    case 'details':
      return setOff(node, detailsMarkdown(node, ctx));
    default:
      return inner();
  }
}

// Emphasis, strong text and strikethrough between their delimiters, which
// are tokens until the note is written (see inline-syntax.js). Inside
// itself each shows as it does alone, and "*" inside "*" would read as
// strong text: it is written once.
const WITHIN = { em: 'inEm', strong: 'inStrong', del: 'inDel' };

function emphasis(node, tag, delimiter, ctx) {
  if (ctx[WITHIN[tag]]) return childrenToMarkdown(node, ctx);
  const text = childrenToMarkdown(node, within(ctx, { [WITHIN[tag]]: true }));
  return framed(text, (body) => {
    if (!ctx.marks.token) return delimiter + body + delimiter;
    const id = ctx.ids.next++;
    const token = (role) => ctx.marks.token({ delimiter, tag, role, id });
    return token('open') + body + token('close');
  });
}

// "[" + text + "](" + address + ")", with the white space at either end of
// the text outside. A link of white space alone is written "[](address)",
// or, as one of the links a link around blocks is written as, not at all.
function linkMarkdown(text, address, ctx, keepEmpty = true) {
  if (text.trim() === '') return keepEmpty ? '[](' + destination(address, ctx) + ')' + (text && ' ') : text;
  return framed(text, (body) => '[' + body + '](' + destination(address, ctx) + ')');
}

// Inside a link around blocks: each run of inline content, at any depth,
// is a link of its own to the link's address; the blocks stay blocks.
function linkedChildren(node, ctx) {
  let out = '';
  let run = [];
  const flush = () => {
    if (run.length) out += linkRun(run, ctx);
    run = [];
  };
  for (let child = node.firstChild; child !== null; child = child.nextSibling) {
    if (child.nodeType === 1 && BLOCK_NAMES.has(child.nodeName)) {
      flush();
      out += nodeToMarkdown(child, ctx);
    } else {
      run.push(child);
    }
  }
  flush();
  return out;
}

function linkRun(nodes, ctx) {
  const inLink = within(ctx, { link: null, inLink: true });
  let text = '';
  nodes.forEach((node, i) => {
    text += nodeToMarkdown(node, inLink, i > 0 ? nodes[i - 1] : node.previousSibling, nodes[i + 1] ?? node.nextSibling);
  });
  return linkMarkdown(text, ctx.link, ctx, false);
}

const BLOCK_SELECTOR = 'p, div, h1, h2, h3, h4, h5, h6, ul, ol, li, blockquote, pre, table, hr, details, dl, figure';

// The browser's parser copies a link that a block interrupts ("<a><p>…" in
// a paragraph): an empty copy stays before the block, and the link goes on
// inside it. The copy shows nothing and leads nowhere the link does not.
function isEmptyCopy(link, address, ctx) {
  const walker = link.ownerDocument.createTreeWalker(ctx.root);
  walker.currentNode = link;
  for (let n = walker.nextNode(); n !== null; n = walker.nextNode()) {
    if (n.nodeType === 3) {
      if (/\S/.test(n.nodeValue)) return false;
    } else if (n.nodeType === 1) {
      if (n.localName === 'a') return addressOf(n) === address;
      if (!BLOCK_NAMES.has(n.nodeName)) return false;
    }
  }
  return false;
}

// A picture's alternative text inside "![" and "]": the reader takes it as
// inline Markdown, so the characters it would read as marks are escaped. It
// unescapes brackets before it reads the rest, where they could end the
// text or start a link inside it: brackets are written as character
// references, and so is an "&" that would begin one.
const altText = (alt) =>
  alt
    .replace(CHARACTER_REFERENCE, '&amp;')
    .replace(/[\\`*_~]/g, '\\$&')
    .replace(/\[/g, '&#91;')
    .replace(/\]/g, '&#93;');

// Typed characters that would be read as Markdown where the writer puts
// its own marks beside them.
const MAY_NEED_ESCAPE = /[`*_~[\]\\]/;

// The elements that end a run of inline content.
const GUARD_BLOCKS = new Set([...BLOCK_NAMES, 'TD', 'TH', 'TR', 'CAPTION']);
const isBlockNode = (n) => n.nodeType === 1 && GUARD_BLOCKS.has(n.nodeName);

// What the run of inline content around `node` (which the reader reads as
// one paragraph, heading, item or cell) holds of the writer's own inline
// syntax.
function guardOf(node, ctx) {
  let top = node;
  while (top.parentNode && top.parentNode !== ctx.root && !GUARD_BLOCKS.has(top.parentNode.nodeName)) {
    top = top.parentNode;
  }
  let first = top;
  while (!ctx.guards.has(first) && first.previousSibling && !isBlockNode(first.previousSibling)) {
    first = first.previousSibling;
  }
  let guard = ctx.guards.get(first);
  if (!guard) {
    guard = { inline: false, emphasis: false, strike: false };
    for (let n = first; n && !isBlockNode(n); n = n.nextSibling) {
      if (n.nodeType !== 1) continue;
      const holds = (css) => n.matches(css) || n.querySelector(css) !== null;
      guard.inline ||= holds('code, a, img, em, i, strong, b, s, strike, del, u');
      guard.emphasis ||= holds('em, i, strong, b');
      guard.strike ||= holds('s, strike, del');
    }
  }
  ctx.guards.set(first, guard);
  ctx.guards.set(top, guard);
  return guard;
}

const isWhite = (c) => c !== undefined && /\s/.test(c);
const isWordCharacter = (c) => c !== undefined && /[\p{L}\p{N}]/u.test(c);

// Text is written as it stands, and marks typed into it are read as
// Markdown when the note is opened again; but where the writer puts marks
// of its own in the same block, a typed one could pair with them instead
// and undo what the writer wrote (a backtick would take a code span's
// fence, an asterisk a delimiter of emphasis). There the typed marks that
// could pair are escaped: backticks beside any of the writer's inline
// syntax, "*" and "_" beside emphasis, "~" beside strikethrough, and "["
// and "]" inside a link's text, which they would end. A fence typed at the
// start of a line (after a line break) would open a code block and is
// escaped wherever it is. A backslash typed at the end of a text would
// escape whatever the writer puts after it: it is doubled.
function escapeTyped(text, node, ctx) {
  const guard = guardOf(node, ctx);
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    const before = text[i - 1];
    const after = text[i + 1];
    let escape = false;
    if (c === '`') escape = guard.inline;
    else if (c === '*') escape = guard.emphasis && !(isWhite(before) && isWhite(after));
    else if (c === '_')
      escape =
        guard.emphasis && !(isWhite(before) && isWhite(after)) && !(isWordCharacter(before) && isWordCharacter(after));
    else if (c === '~') escape = guard.strike && !(isWhite(before) && isWhite(after));
    else if (c === '[' || c === ']') escape = Boolean(ctx.inLink);
    if (escape && !escapedAt(text, i)) out += '\\';
    out += c;
  }
  out = out.replace(/(^|\n)([ \t]*)(`{3,}|~{3,})/g, '$1$2\\$3');
  const trailing = /\\+$/.exec(out);
  return trailing && trailing[0].length % 2 === 1 ? out + '\\' : out;
}

// Whether the character at `i` follows an odd number of backslashes: a
// typed escape of its own.
function escapedAt(text, i) {
  let n = 0;
  while (i - n - 1 >= 0 && text[i - n - 1] === '\\') n++;
  return n % 2 === 1;
}

// A fold: the format keeps it as its own HTML, the summary on the line
// after "<details>" and the body's Markdown between blank lines, which the
// reader reads as Markdown again. The summary stands inside the HTML block
// that "<details>" begins, where no Markdown is read: it is written as
// HTML.
function detailsMarkdown(details, ctx) {
  const summary = Array.from(details.children).find((c) => c.localName === 'summary');
  let body = '';
  for (const child of details.childNodes) {
    if (child !== summary) body += nodeToMarkdown(child, ctx);
  }
  const open = details.hasAttribute('open') ? ' open' : '';
  const head = summary ? '<summary>' + inlineHTML(summary).trim() + '</summary>\n' : '';
  return '\n<details' + open + '>\n' + head + '\n' + body.trim() + '\n\n</details>\n';
}

// Text-level markup written as HTML, on one line.
const HTML_INLINE_TAGS = new Set([
  'b',
  'strong',
  'i',
  'em',
  'u',
  's',
  'strike',
  'del',
  'code',
  'sub',
  'sup',
  'mark',
  'kbd',
]);

const escapeHTMLText = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeHTMLAttribute = (text) => escapeHTMLText(text).replace(/"/g, '&quot;');

function inlineHTML(node) {
  let out = '';
  for (const child of node.childNodes) {
    if (child.nodeType === 3) {
      out += escapeHTMLText(child.nodeValue.replace(/[ \t\n\r]+/g, ' '));
      continue;
    }
    if (child.nodeType !== 1) continue;
    const formula = formulaSource(child);
    const tag = child.localName;
    if (formula) out += formula.block ? '$$' + formula.latex + '$$' : inlineFormulaMarkdown(formula.latex);
    else if (tag === 'br') out += '<br>';
    else if (HTML_INLINE_TAGS.has(tag)) out += '<' + tag + '>' + inlineHTML(child) + '</' + tag + '>';
    else if (tag === 'a' && addressOf(child) !== null)
      out += '<a href="' + escapeHTMLAttribute(addressOf(child)) + '">' + inlineHTML(child) + '</a>';
    else if (tag === 'img')
      out +=
        '<img src="' +
        escapeHTMLAttribute(addressOf(child) ?? '') +
        '" alt="' +
        escapeHTMLAttribute(storedAlt(child) ?? '') +
        '">';
    else out += inlineHTML(child);
  }
  return out;
}

// A block inside a table cell, which holds one line of inline content:
// each block is a line of its own (joined by "<br>"), without the marks of
// headings, items and quotes, which a cell would show as text. Null for
// what a cell writes as anywhere else.
function cellBlock(node, tag, ctx) {
  const inner = () => childrenToMarkdown(node, ctx);
  switch (tag) {
    case 'h1':
    case 'h2':
    case 'h3':
    case 'h4':
    case 'h5':
    case 'h6':
    case 'li':
    case 'blockquote':
    case 'dt':
    case 'dd':
    case 'summary':
    case 'details':
      return '\n' + inner().trim() + '\n';
    case 'ul':
    case 'ol':
      return '\n' + inner() + '\n';
    case 'hr':
      return '\n';
    case 'table': {
      const rows = Array.from(node.querySelectorAll('tr')).filter((tr) => tr.closest('table') === node);
      const line = (tr) =>
        Array.from(tr.children, (c) => childrenToMarkdown(c, ctx).trim().replace(/\n+/g, ' ')).join(' ');
      return '\n' + rows.map(line).join('\n') + '\n';
    }
    default:
      return null;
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
