// The one cleaner for every HTML placed in the editor.

import DOMPurify from 'dompurify';
import { CARET_MARKER_ID } from '../editor/rules.js';
import { KEPT_ADDRESS } from './kept-address.js';

// An allow-list of what notes hold: the markup the Markdown converter and the
// editor make (text styles, headings, lists and checklists, tables, code
// blocks, links, pictures, details), the formula elements with KaTeX's HTML,
// SVG and MathML output, and the text-level markup an HTML note or a drop from
// a web page brings. Everything else goes; an element's text stays unless the
// element only ever holds code, a document or markup of its own (script,
// style, iframe, ...; see NO_TEXT_OF). Nothing
// that runs script, loads a document, or names another element (a label's
// `for`, `form`, `popovertarget`, `commandfor`, `accesskey`, ids and names)
// survives, so no note can press, shadow or restyle the page.
const NOTE_TAGS = [
  'p',
  'div',
  'span',
  'br',
  'hr',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'blockquote',
  'pre',
  'code',
  'b',
  'strong',
  'i',
  'em',
  'u',
  's',
  'strike',
  'del',
  'ins',
  'mark',
  'small',
  'sub',
  'sup',
  'kbd',
  'samp',
  'var',
  'abbr',
  'cite',
  'q',
  'dfn',
  'font',
  'ul',
  'ol',
  'li',
  'dl',
  'dt',
  'dd',
  'details',
  'summary',
  'figure',
  'figcaption',
  'table',
  'caption',
  'colgroup',
  'col',
  'thead',
  'tbody',
  'tfoot',
  'tr',
  'th',
  'td',
  'a',
  'img',
  'input',
  'svg',
  'g',
  'path',
  'line',
  'rect',
  'circle',
  'ellipse',
  'polyline',
  'polygon',
  'text',
  'tspan',
  'math',
  'semantics',
  'annotation',
  'mrow',
  'mi',
  'mn',
  'mo',
  'ms',
  'mtext',
  'mspace',
  'msup',
  'msub',
  'msubsup',
  'mfrac',
  'msqrt',
  'mroot',
  'mover',
  'munder',
  'munderover',
  'mtable',
  'mtr',
  'mtd',
  'mstyle',
  'mpadded',
  'mphantom',
  'menclose',
];

const NOTE_ATTRIBUTES = [
  'class',
  'style',
  'title',
  'lang',
  'dir',
  'href',
  'xlink:href',
  'src',
  'alt',
  'width',
  'height',
  'type',
  'checked',
  'disabled',
  'open',
  'start',
  'align',
  'valign',
  'colspan',
  'rowspan',
  'span',
  'color',
  'face',
  'size',
  'id',
  'data-latex',
  'data-stored-alt',
  'data-stored-href',
  'data-stored-src',
  'contenteditable',
  'aria-hidden',
  'xmlns',
  'viewbox',
  'preserveaspectratio',
  'd',
  'x',
  'y',
  'x1',
  'y1',
  'x2',
  'y2',
  'cx',
  'cy',
  'r',
  'rx',
  'ry',
  'points',
  'transform',
  'fill',
  'stroke',
  'stroke-width',
  'opacity',
  'display',
  'displaystyle',
  'scriptlevel',
  'mathvariant',
  'mathcolor',
  'mathbackground',
  'mathsize',
  'encoding',
  'fence',
  'separator',
  'stretchy',
  'symmetric',
  'largeop',
  'movablelimits',
  'accent',
  'accentunder',
  'lspace',
  'rspace',
  'minsize',
  'maxsize',
  'linethickness',
  'notation',
  'voffset',
  'depth',
  'columnalign',
  'columnspacing',
  'columnlines',
  'rowalign',
  'rowspacing',
  'rowlines',
  'linebreak',
  'side',
];

// The removed elements whose content goes with them: DOMPurify's own list,
// but for audio and video. Their content is the text a browser without
// media support shows in their place, and a tag such as "<video>" left open
// in a sentence takes the rest of the sentence into it; it stays, cleaned
// like any other content, while the media element itself (with its sources
// and tracks) is removed, so nothing loads.
const NO_TEXT_OF = [
  'annotation-xml',
  'colgroup',
  'desc',
  'foreignobject',
  'head',
  'iframe',
  'math',
  'mi',
  'mn',
  'mo',
  'ms',
  'mtext',
  'noembed',
  'noframes',
  'noscript',
  'plaintext',
  'script',
  'selectedcontent',
  'style',
  'svg',
  'template',
  'thead',
  'title',
  'xmp',
];

const NOTE_CLEANING = {
  ALLOWED_TAGS: NOTE_TAGS,
  FORBID_CONTENTS: NO_TEXT_OF,
  ALLOWED_ATTR: NOTE_ATTRIBUTES,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  // Links to the web, mail and telephone, the note's own pictures, and
  // relative addresses; never a script address.
  ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|tel|media):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
  RETURN_DOM_FRAGMENT: true,
};

// A picture shows the note's own data (inline, or a stored picture by id). A
// web address stays as the note's reference, never fetched: the web view
// blocks every request to another host.
const NOTE_PICTURE_SOURCE = /^(?:data:image\/|media:\/\/|https?:)/i;

// The outline's own heading ids (no page element's id has this form).
const OUTLINE_HEADING_ID = /^heading-ref-\d+$/;

// A formula's source, the names a user gave pictures and the addresses kept
// with their elements stay byte for byte: DOMPurify would trim them, and
// drop a value that reads like the end of a comment or a tag ("[x]>0"). No
// element that could hold them as raw text survives the cleaning, so they
// can never break out of their attribute.
const VERBATIM_ATTRIBUTES = new Set(['data-latex', 'data-stored-alt', 'data-stored-href', 'data-stored-src', 'alt']);

const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
const SVG_NAMESPACE = 'http://www.w3.org/2000/svg';

// Only a link element may carry an address: WebKit makes any MathML element
// with one a live link, which a click follows without the page's link
// handling ever seeing it.
const LINK_ADDRESS = new Set(['href', 'xlink:href']);
const isLinkElement = (node) =>
  node.localName === 'a' && (node.namespaceURI === HTML_NAMESPACE || node.namespaceURI === SVG_NAMESPACE);

// An address that could run script (a script scheme, or a document of its
// own in a data address) is removed with no trace; any other the cleaner
// refuses is kept with its element (see kept-address.js). White space and
// control characters are dropped before it is read, as the cleaner does.
const SCRIPT_ADDRESS = /^(?:javascript|vbscript|data):/i;
// eslint-disable-next-line no-control-regex
const ADDRESS_WHITE_SPACE = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
const isScriptAddress = (value) => SCRIPT_ADDRESS.test(value.replace(ADDRESS_WHITE_SPACE, ''));

// The attributes that keep a refused address are written back into the
// note as its address, so they hold only what the cleaner keeps there: a
// script address goes from them as it goes from a link, and a picture's
// kept source may be a picture of its own data. DOMPurify itself refuses
// a script address there; only the verbatim copy below could bring one
// back, so that is where the rule is kept.
const KEPT_ATTRIBUTES = new Set(Object.values(KEPT_ADDRESS).map(([, stored]) => stored));
const keepsAddress = (node, value) =>
  !isScriptAddress(value) ||
  (node.localName === 'img' && NOTE_PICTURE_SOURCE.test(value.replace(ADDRESS_WHITE_SPACE, '')));

// Undo snapshots carry the caret marker through one cleaning.
let keepCaretMarker = false;

const notePurifier = DOMPurify(window);
notePurifier.addHook('uponSanitizeAttribute', (node, data) => {
  if (LINK_ADDRESS.has(data.attrName) && !isLinkElement(node)) {
    data.keepAttr = false;
  } else if (data.attrName === 'id') {
    data.keepAttr =
      OUTLINE_HEADING_ID.test(data.attrValue) ||
      (keepCaretMarker && data.attrValue === CARET_MARKER_ID && node.localName === 'span');
  } else if (data.attrName === 'src' && node.localName === 'img') {
    // Control characters and spaces in an address are dropped before it is read.
    // eslint-disable-next-line no-control-regex
    data.keepAttr = NOTE_PICTURE_SOURCE.test(data.attrValue.replace(/[\u0000-\u0020]/g, ''));
  }
});
const verbatim = new WeakMap();
const addresses = new WeakMap();
notePurifier.addHook('beforeSanitizeAttributes', (node) => {
  if (node.namespaceURI !== HTML_NAMESPACE || !node.hasAttributes()) return;
  const kept = [];
  for (const name of VERBATIM_ATTRIBUTES) {
    const value = node.getAttribute(name);
    if (value !== null && (!KEPT_ATTRIBUTES.has(name) || keepsAddress(node, value))) kept.push([name, value]);
  }
  if (kept.length) verbatim.set(node, kept);
  const address = KEPT_ADDRESS[node.localName];
  const value = address ? node.getAttribute(address[0]) : null;
  if (value !== null && !isScriptAddress(value)) addresses.set(node, value);
});
notePurifier.addHook('afterSanitizeAttributes', (node) => {
  for (const [name, value] of verbatim.get(node) ?? []) node.setAttribute(name, value);
  const address = addresses.get(node);
  if (address !== undefined) {
    const [live, stored] = KEPT_ADDRESS[node.localName];
    if (!node.hasAttribute(live)) node.setAttribute(stored, address);
    else node.removeAttribute(stored);
  }
});

// Cleans `html` in an inert document (no script runs, nothing loads, no
// handler fires). Returns the cleaned nodes, still inert. The cleaner's
// output reads back as the same tree, so what the editor shows, saves and
// opens again is clean however often it is parsed.
export function cleanNodes(html, { caretMarker = false } = {}) {
  keepCaretMarker = caretMarker;
  let nodes;
  try {
    nodes = notePurifier.sanitize(String(html ?? ''), NOTE_CLEANING);
  } finally {
    keepCaretMarker = false;
  }
  // A form field other than a checklist's box would take typing or
  // pictures of its own.
  for (const input of nodes.querySelectorAll('input')) {
    if (input.type !== 'checkbox') input.remove();
  }
  return nodes;
}

// The cleaned HTML as text.
export function cleanHTML(html) {
  const tpl = document.createElement('template');
  tpl.content.append(cleanNodes(html));
  return tpl.innerHTML;
}

// The HTML of several blocks, each read on its own (inert: nothing runs or
// loads) so that an element one of them leaves open ends with it, then
// cleaned as one. The white space after a block stays outside it: read with
// the block, it would reopen the element left open.
//
// One element may stay open over blocks: a fold. "<details>" and its
// summary in a block of their own, then the body's Markdown, then
// "</details>" at the start of a later block is how folds are written in
// Markdown, and the blocks between are the fold's body.
export function cleanBlocksHTML(blocks) {
  const tpl = document.createElement('template');
  const closedAlone = (block) => {
    const body = block.trimEnd();
    tpl.innerHTML = body;
    return tpl.innerHTML + block.slice(body.length);
  };
  const closedFrom = (from, to) => {
    let closed = '';
    for (let i = from; i < to; i++) {
      const end = opensFold(blocks[i]) ? foldEnd(blocks, i, to) : -1;
      if (end < 0) {
        closed += closedAlone(blocks[i]);
        continue;
      }
      // The opening block read alone, less the end tag the reading gave
      // the fold it leaves open.
      const open = closedAlone(blocks[i].trimEnd()).replace(/<\/details>$/, '');
      closed += open + closedFrom(i + 1, end) + '</details>' + closedAlone(blocks[end].replace(FOLD_END, ''));
      i = end;
    }
    return closed;
  };
  return cleanHTML(closedFrom(0, blocks.length));
}

const FOLD_START = /<details(?=[\s/>])/gi;
const FOLD_END = /^\s*<\/details\s*>/i;

// A block that leaves a fold open: more "<details" than "</details>" in it.
function opensFold(block) {
  if (!block.includes('<details') && !block.includes('<DETAILS')) return false;
  return (block.match(FOLD_START)?.length ?? 0) > (block.match(/<\/details\s*>/gi)?.length ?? 0);
}

// The block before `to` that closes the fold opened at `from`, or -1.
function foldEnd(blocks, from, to) {
  let depth = 1;
  for (let j = from + 1; j < to; j++) {
    if (FOLD_END.test(blocks[j])) depth--;
    else if (opensFold(blocks[j])) depth++;
    if (depth === 0) return j;
  }
  return -1;
}
