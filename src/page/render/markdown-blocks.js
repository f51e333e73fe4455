// Markdown to HTML in pieces of a few kilobytes, giving the HTML of one parse
// of the whole text.
//
// marked reads each block by running its `^`-anchored rules on all the text
// that is left. In the web view's JavaScript engine several of them (lists,
// tables, quotes, rules, HTML) cost time in proportion to what is left, so
// one parse of a long note costs the square of its length; and the rule for
// setext headings costs milliseconds on every paragraph. Here one lexer is
// fed the text in pieces cut at blank lines. It keeps its tokens and link
// reference definitions from piece to piece, and reads the inline text once
// all pieces are in, as marked does for a whole text; so the tokens are the
// same, as long as no cut falls inside a block that would have run on past
// it.

const CHUNK_SIZE = 4096;

const NEWLINE = 10;
const SPACE = 32;
const TAB = 9;

// The rules of the blocks that may run on over blank lines onto a line in
// the first column: fenced code, HTML blocks (a comment, <script>, <pre>,
// <?...?> and the like) and link reference definitions (a title in quotes or
// brackets may hold blank lines). They are marked's own, made sticky, so that
// they read at a position of the whole text.
const spanningRulesOf = new WeakMap();

function stickyRule(rule) {
  if (!(rule instanceof RegExp) || !rule.source.startsWith('^')) return null;
  return new RegExp(rule.source.slice(1), rule.flags.replace(/[gy]/g, '') + 'y');
}

function spanningRules(Lexer) {
  if (spanningRulesOf.has(Lexer)) return spanningRulesOf.get(Lexer);
  const block = Lexer?.rules?.block?.gfm;
  const rules = block ? [block.fences, block.html, block.def].map(stickyRule) : [];
  const usable = rules.length === 3 && rules.every(Boolean) ? rules : null;
  spanningRulesOf.set(Lexer, usable);
  return usable;
}

// How far the blocks that start at `at` reach. An HTML block of the <?...?>
// kind may end inside its line, and another block start right after it.
function reachFrom(rules, text, at) {
  let reach = at;
  for (let start = at; ;) {
    let end = start;
    for (const rule of rules) {
      rule.lastIndex = start;
      if (rule.test(text)) end = Math.max(end, rule.lastIndex);
    }
    reach = Math.max(reach, end);
    if (end === start || end >= text.length || text.charCodeAt(end - 1) === NEWLINE) return reach;
    start = end;
  }
}

// A line in the first column that a list item, an indented line or a list
// marker could not continue: not a space, a tab, "*", "+", "-" or a digit.
function startsFresh(code) {
  return !(code === SPACE || code === TAB || code === 42 || code === 43 || code === 45 || (code >= 48 && code <= 57));
}

// Whether every line from `from` up to `to` that is not blank is indented by
// `indent` spaces at least.
function keepsIndent(text, from, to, indent) {
  for (let pos = from; pos < to;) {
    let end = text.indexOf('\n', pos);
    if (end < 0) end = text.length;
    let i = pos;
    while (i < end && i - pos < indent && text.charCodeAt(i) === SPACE) i++;
    if (i - pos < indent && i < end && !isBlankFrom(text, i, end)) return false;
    pos = end + 1;
  }
  return true;
}

function isBlankFrom(text, i, end) {
  while (i < end && text.charCodeAt(i) === SPACE) i++;
  return i === end;
}

// Where the pieces begin. A cut goes before a line that starts fresh, right
// after a line of spaces only (where paragraphs, quotes, tables, headings and
// the HTML blocks that end at a blank line all end; a line holding a tab may
// go on a paragraph), and past the end of every block that began before it
// and may run on over blank lines.
//
// A fence that opens where nothing else is open is passed over whole, so
// that its closing line is not taken for another opening: if it is inside a
// list item, every line up to its closing one keeps at least its indent, and
// then all of them belong to the item and hold no block of the top level.
// Any other fence, HTML block or definition only moves the reach, and the
// lines inside are read on (a fence there may be the text of an HTML block).
export function chunkStarts(text, rules, size = CHUNK_SIZE) {
  const fences = rules[0];
  const starts = [0];
  let last = 0;
  let reach = 0;
  let afterBlank = false;
  for (let pos = 0; pos < text.length;) {
    let end = text.indexOf('\n', pos);
    if (end < 0) end = text.length;
    let i = pos;
    while (i < end && text.charCodeAt(i) === SPACE) i++;
    const blank = i === end;
    if (afterBlank && !blank && pos >= reach && pos - last >= size && startsFresh(text.charCodeAt(pos))) {
      starts.push(pos);
      last = pos;
    }
    afterBlank = blank;
    // Only a block indented by three spaces at most can be fenced code,
    // HTML or a definition.
    const c = text.charCodeAt(i);
    if (!blank && i - pos <= 3 && (c === 96 || c === 126)) {
      fences.lastIndex = pos;
      if (fences.test(text)) {
        const close = fences.lastIndex;
        if (pos >= reach && keepsIndent(text, end + 1, close, i - pos)) {
          reach = close;
          pos = close + 1;
          continue;
        }
        reach = Math.max(reach, close);
      }
    } else if (!blank && i - pos <= 3 && (c === 60 || c === 91)) {
      reach = Math.max(reach, reachFrom(rules, text, pos));
    }
    pos = end + 1;
  }
  return starts;
}

// A setext heading needs a line of "=" or "-" under its text, before the
// first blank line. marked's rule for it walks the whole paragraph, slowly,
// on every paragraph; where no such line is in reach it cannot match, and
// the paragraph rule reads the block as it would after the rule failed.
// (A line of white space only ends the text the rule may take.)
const UNDERLINE = /^ {0,3}(?:=+|-+) *$/;
const WHITE = /^\s*$/;

export function mayBeSetextHeading(src) {
  let pos = src.indexOf('\n');
  while (pos >= 0) {
    const next = src.indexOf('\n', pos + 1);
    const line = src.slice(pos + 1, next < 0 ? src.length : next);
    if (UNDERLINE.test(line)) return true;
    if (WHITE.test(line)) return false;
    pos = next;
  }
  return false;
}

// A table needs a line of cells under its first line with a "|" or a ":"
// in it (marked's tokenizer checks its delimiter row for one).
export function mayBeTable(src) {
  const first = src.indexOf('\n');
  if (first < 0) return false;
  const next = src.indexOf('\n', first + 1);
  return /[:|]/.test(src.slice(first + 1, next < 0 ? src.length : next));
}

function guardedTokenizer(Tokenizer, options) {
  const tokenizer = new Tokenizer(options);
  const { lheading, table } = tokenizer;
  tokenizer.lheading = function (src) {
    return mayBeSetextHeading(src) ? lheading.call(this, src) : undefined;
  };
  tokenizer.table = function (src) {
    return mayBeTable(src) ? table.call(this, src) : undefined;
  };
  return tokenizer;
}

function holdsRawHTML(markedLib, tokens) {
  let found = false;
  markedLib.walkTokens(tokens, (token) => {
    if (token.type === 'html') found = true;
  });
  return found;
}

// marked's options as marked.parse would use them, when they are ones this
// reading gives the same HTML with: nothing added to marked (no extension,
// hook, token walker or tokenizer of its own) and its GitHub flavour.
function plainOptions(markedLib) {
  const { Lexer, Parser, Tokenizer, walkTokens } = markedLib;
  if (![Lexer, Parser, Tokenizer, walkTokens].every((f) => typeof f === 'function')) return null;
  const options = { ...(markedLib.defaults ?? markedLib.getDefaults?.()) };
  const added = ['async', 'extensions', 'hooks', 'walkTokens', 'tokenizer', 'renderer', 'pedantic'];
  if (!options.gfm || added.some((key) => options[key])) return null;
  return options;
}

// The HTML of each top-level block on its own, in order; their concatenation
// is the HTML of the whole. Consecutive top-level text tokens render as one.
function blockHTML(markedLib, tokens, options) {
  const blocks = [];
  for (let i = 0; i < tokens.length;) {
    let j = i + 1;
    if (tokens[i].type === 'text') while (j < tokens.length && tokens[j].type === 'text') j++;
    const html = markedLib.Parser.parse(tokens.slice(i, j), options);
    if (html !== '') blocks.push(html);
    i = j;
  }
  return blocks;
}

// Gives each raw HTML token's text to `rawHTML`, which answers what to pass
// on in its place.
function rewriteRawHTML(markedLib, tokens, rawHTML) {
  if (!rawHTML) return;
  markedLib.walkTokens(tokens, (token) => {
    if (token.type === 'html') token.text = rawHTML(token.text);
  });
}

// Markdown to HTML, as marked.parse gives it, with the text of each raw HTML
// token passed through `rawHTML` when that is given. `holdsHTML` tells
// whether the text held HTML of its own, which marked passes on as it
// stands; without it, every tag in the output is marked's, well formed. With
// HTML of its own, `blocks` is the HTML of each top-level block on its own
// (the whole, as one block, when marked had to parse it whole), so that a
// tag the text leaves open can be kept to its block.
export function parseMarkdown(markedLib, text, { chunkSize = CHUNK_SIZE, rawHTML } = {}) {
  const options = plainOptions(markedLib);
  const rules = options && spanningRules(markedLib.Lexer);
  if (!rules) {
    let html;
    if (typeof markedLib.lexer === 'function' && typeof markedLib.parser === 'function') {
      const tokens = markedLib.lexer(text);
      rewriteRawHTML(markedLib, tokens, rawHTML);
      html = markedLib.parser(tokens);
    } else {
      html = markedLib.parse(text);
    }
    return { html, holdsHTML: true, blocks: [html] };
  }
  options.tokenizer = guardedTokenizer(markedLib.Tokenizer, options);
  const lexer = new markedLib.Lexer(options);
  const src = String(text).replace(/\r\n|\r/g, '\n');
  const starts = chunkStarts(src, rules, chunkSize);
  for (let k = 0; k < starts.length; k++) {
    lexer.blockTokens(src.slice(starts[k], starts[k + 1] ?? src.length), lexer.tokens);
  }
  for (let k = 0; k < lexer.inlineQueue.length; k++) {
    const { src: inline, tokens } = lexer.inlineQueue[k];
    lexer.inlineTokens(inline, tokens);
  }
  lexer.inlineQueue = [];
  rewriteRawHTML(markedLib, lexer.tokens, rawHTML);
  if (!holdsRawHTML(markedLib, lexer.tokens)) {
    return { html: markedLib.Parser.parse(lexer.tokens, options), holdsHTML: false };
  }
  const blocks = blockHTML(markedLib, lexer.tokens, options);
  return { html: blocks.join(''), holdsHTML: true, blocks };
}
