// Writing the editor back as Markdown. It reads the element tree it is given
// and changes nothing.

import { storedAlt } from './picture-alt.js';
import { addressOf } from './kept-address.js';

// The editor's element tree as Markdown. Reads the tree and changes nothing.
export function htmlToMarkdown(element) {
  const md = Array.from(element.childNodes, (n) => nodeToMarkdown(n, false)).join('');
  return md.replace(/\n{3,}/g, '\n\n').trim();
}

function childrenToMarkdown(node, inCell, inCode = false) {
  let out = '';
  for (const child of node.childNodes) out += nodeToMarkdown(child, inCell, inCode);
  return out;
}

// Text is written as it stands, except what would start markup when the
// note is read again: a "<" before a letter, "/", "!" or "?" (a tag, a
// comment, a declaration) and a "&" that begins a character reference. Those
// get a backslash, and the backslashes typed right before them are doubled,
// so that each reads back as itself. `next` is the text written right after
// this text, or null when an element follows whose text is not looked at
// (an ending "<" or "&" is then escaped to be safe).
export function escapeMarkupStart(text, next = '') {
  const all = text + (next === null ? 'a;' : next.slice(0, 64));
  return text.replace(/(\\*)([<&])/g, (match, slashes, ch, offset) => {
    const rest = all.slice(offset + match.length);
    const starts = ch === '<' ? /^[A-Za-z/!?]/.test(rest) : /^#?\w+;/.test(rest);
    return starts ? slashes + slashes + '\\' + ch : match;
  });
}

// The text that follows a text node on its line: the next text node's text,
// '' when the line ends there (a block or a break follows, or nothing), or
// null when an inline element follows.
function textAfter(node) {
  for (let n = node; n; n = n.parentNode) {
    let next = n.nextSibling;
    while (next && next.nodeType !== 1 && !(next.nodeType === 3 && next.nodeValue !== '')) next = next.nextSibling;
    if (next) {
      if (next.nodeType === 3) return next.nodeValue;
      return INLINE_ELEMENTS.has(next.tagName.toLowerCase()) ? null : '';
    }
    const parent = n.parentNode;
    if (!parent || parent.nodeType !== 1 || !INLINE_ELEMENTS.has(parent.tagName.toLowerCase())) return '';
  }
  return '';
}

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
// markers, and text of white space only is written without them.
function framed(marker, text) {
  const body = text.trim();
  if (body === '') return text;
  const start = text.length - text.trimStart().length;
  return text.slice(0, start) + marker + body + marker + text.slice(start + body.length);
}

// `inCell` is true inside a table cell, where a "|" in text would split the
// cell and a line break would end the row, so both are written in the forms
// that Markdown tables keep: "\|" and "<br>".
function nodeToMarkdown(node, inCell, inCode) {
  if (node.nodeType === 3) {
    // Code is read back literally: only a cell's "|" needs its backslash there.
    const text = inCode ? node.nodeValue : escapeMarkupStart(node.nodeValue, textAfter(node));
    return inCell ? text.replace(/\|/g, '\\|') : text;
  }
  if (node.nodeType !== 1) return '';
  const tag = node.tagName.toLowerCase();
  const inner = () => childrenToMarkdown(node, inCell, inCode);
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
      return setOff(node, '\n' + '#'.repeat(Number(tag[1])) + ' ' + inner().trim() + '\n');
    case 'strong':
    case 'b':
      return framed('**', inner());
    case 'em':
    case 'i':
      return framed('*', inner());
    case 'u':
      return '<u>' + inner() + '</u>';
    case 's':
    case 'strike':
    case 'del':
      return framed('~~', inner());
    case 'code':
      return parentTag(node) === 'pre' ? inner() : framed('`', childrenToMarkdown(node, inCell, true));
    case 'pre': {
      const code = node.querySelector('code');
      const m = code ? /language-(\w+)/.exec(code.getAttribute('class') || '') : null;
      const lang = m ? m[1] : '';
      return setOff(node, '\n```' + lang + '\n' + preText(code || node).trim() + '\n```\n');
    }
    case 'a':
      return '[' + inner() + '](' + (addressOf(node) ?? '') + ')';
    case 'img':
      return '![' + (storedAlt(node) ?? '') + '](' + (addressOf(node) ?? '') + ')';
    case 'ul':
    case 'ol':
      // A list nested in an item is written flat, right after its parent item.
      return parentTag(node) === 'li' ? '\n' + inner() + '\n' : setOff(node, '\n' + inner() + '\n');
    case 'li': {
      const box = ownCheckbox(node);
      if (box) return '- [' + (box.checked ? 'x' : ' ') + '] ' + inner().replace(/^\s+/, '') + '\n';
      if (parentTag(node) === 'ol') return '1. ' + inner().trim() + '\n';
      return '- ' + inner().trim() + '\n';
    }
    case 'blockquote':
      return setOff(node, '\n> ' + inner().trim().replace(/\n/g, '\n> ') + '\n');
    case 'br':
      return inCell ? '<br>' : '\n';
    case 'hr':
      return setOff(node, '\n---\n');
    case 'table':
      return setOff(node, tableToMarkdown(node));
    default:
      return inner();
  }
}

// The checkbox that makes an item a checklist item: the first one inside it
// that belongs to this item and not to an item of a list nested in it.
function ownCheckbox(li) {
  for (const input of li.querySelectorAll('input')) {
    if (input.type === 'checkbox' && input.closest('li') === li) return input;
  }
  return null;
}

function tableToMarkdown(table) {
  const rows = Array.from(table.querySelectorAll('tr')).filter((tr) => tr.closest('table') === table);
  const lines = [];
  rows.forEach((tr, i) => {
    const cells = Array.from(tr.children).filter((c) => /^(th|td)$/i.test(c.tagName));
    const texts = cells.map((c) => childrenToMarkdown(c, true).trim().replace(/\n+/g, '<br>'));
    lines.push('|' + texts.map((t) => ' ' + t + ' |').join(''));
    if (i === 0) lines.push('|' + cells.map(() => ' --- |').join(''));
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
