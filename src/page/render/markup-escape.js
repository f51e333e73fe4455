// Typed "<" and "&" in the Markdown a note is written as.
//
// Text is written as it stands, except what would start markup when the note
// is read again: a "<" before a letter, "/", "!" or "?" (a tag, a comment, a
// declaration) and a "&" that begins a character reference. Those get a
// backslash, and the backslashes typed right before them are doubled, so
// that each reads back as itself. Inside what the reader takes as code (a
// code span, a code block) or as a formula, a backslash stays a backslash
// and markup is not read: there the text is written exactly as it stands.
//
// Which is which is known only once the whole note is written (a code span
// may open in one text and close in another), so the writer leaves a mark
// for each "<" and "&" of the text and resolves them all at the end, against
// a reading of the note with the reader's own rules.

import { extractFormulas } from './formulas.js';
import { parseMarkdown } from './markdown-blocks.js';

// A mark is two noncharacters around its number. In the trial reading (see
// readAsCode) a mark stands in for its escaped character as two brackets
// around the number: no Markdown rule reads them, and like that character
// they are punctuation, so the emphasis rules read the text around the same
// way. Each pair is one the note does not hold, so that no text of the note
// can be taken for either.
const MARK_CHARS = Array.from({ length: 32 }, (_, i) => String.fromCharCode(0xfdd0 + i));
const STAND_IN_PAIRS = ['\u2E28\u2E29', '\u2E26\u2E27', '\u27E6\u27E7', '\u2985\u2986', '\uFF5F\uFF60'];

const CANDIDATES = /[\uFDD0-\uFDEF\u2E26-\u2E29\u27E6\u27E7\u2985\u2986\uFF5F\uFF60]/g;

// Which of the candidate characters the texts hold.
function heldCandidates(texts) {
  const held = new Set();
  for (const text of texts) for (const [c] of text.matchAll(CANDIDATES)) held.add(c);
  return held;
}

const numbered = ([open, close]) => ({
  of: (n) => open + n + close,
  pattern: new RegExp(open + '(\\d+)' + close, 'g'),
});

// The marks of one written note: `mark(text)` marks every "<" and "&" of a
// typed text (with the backslashes right before it), `resolve(md)` gives
// the written Markdown with its marks resolved. `texts` are all the texts
// the note is written from.
export function createMarks(texts) {
  const held = heldCandidates(texts);
  const free = MARK_CHARS.filter((c) => !held.has(c));
  if (free.length < 2) {
    // Every candidate is in the note (no real text holds them): each "<" and
    // "&" is escaped at once where it starts markup in its own text.
    return {
      mark: (text) =>
        text.replace(/(\\*)([<&])/g, (m, slashes, ch, at) => {
          const mark = { slashes, ch };
          return startsMarkup(mark, text.slice(at + m.length, at + m.length + 64)) ? escaped(mark) : m;
        }),
      resolve: (md) => md,
    };
  }
  const marks = numbered(free);
  const standIn = STAND_IN_PAIRS.find((pair) => !held.has(pair[0]) && !held.has(pair[1]));
  const list = [];
  return {
    mark: (text) =>
      text.replace(/(\\*)([<&])/g, (m, slashes, ch) => {
        list.push({ slashes, ch });
        return marks.of(list.length - 1);
      }),
    resolve: (md, markedLib) => resolveMarks(md, list, marks, standIn && numbered(standIn), markedLib),
  };
}

const raw = (mark) => mark.slashes + mark.ch;
const escaped = (mark) => mark.slashes + mark.slashes + '\\' + mark.ch;

// Whether the character of `mark`, followed by `rest`, starts markup.
function startsMarkup(mark, rest) {
  if (mark.ch === '<') return /^[A-Za-z/!?]/.test(rest);
  if (mark.ch === '&') return /^#?\w+;/.test(rest);
  return false;
}

// Whether a reading may take text as code or formula, without which every
// mark that starts markup is simply escaped.
const MAY_HOLD_CODE = /[`$~]|^(?: {4}|\t)/m;

// Whether the mark at `at` is the first thing on its line but for the marks
// of quotes and lists. There a raw "<" could begin an HTML block, however the
// line was read before, so it is always escaped.
function leadsLine(md, at) {
  for (let i = at - 1; i >= 0; i--) {
    const c = md[i];
    if (c === '\n') return true;
    if (!/[ \t>*+\-0-9.)]/.test(c)) return false;
  }
  return true;
}

// The written Markdown with its marks (`list`, written as `marks`)
// resolved. Without `markedLib`, the reader's Markdown library, or a pair of
// stand-ins, every mark that starts markup is escaped, which always reads
// back as the text.
function resolveMarks(md, list, marks, standIn, markedLib) {
  if (list.length === 0) return md;
  // The text with every mark as its character, and where each one stands.
  const at = new Array(list.length);
  let plain = '';
  let last = 0;
  for (const m of md.matchAll(marks.pattern)) {
    plain += md.slice(last, m.index);
    at[Number(m[1])] = plain.length;
    plain += raw(list[Number(m[1])]);
    last = m.index + m[0].length;
  }
  plain += md.slice(last);
  const starting = list.map((mark, i) => {
    if (at[i] === undefined) return false;
    const end = at[i] + raw(mark).length;
    return startsMarkup(mark, plain.slice(end, end + 64));
  });
  const verbatim =
    standIn && starting.some(Boolean) && MAY_HOLD_CODE.test(plain)
      ? readAsCode(md, list, marks, standIn, starting, markedLib)
      : null;
  return md.replace(marks.pattern, (m, n) => {
    const i = Number(n);
    const mark = list[i];
    if (!starting[i]) return raw(mark);
    const where = verbatim?.get(i);
    if (where && (where !== 'inline' || !leadsLine(plain, at[i]))) return raw(mark);
    return escaped(mark);
  });
}

// The marks that the reader takes as part of a formula or of code ("formula",
// "block" or "inline" code), found by reading the note with each mark that
// starts markup standing in for its escaped form.
function readAsCode(md, list, marks, standIn, starting, markedLib) {
  if (!markedLib || typeof markedLib.parse !== 'function') return null;
  const trial = md.replace(marks.pattern, (m, n) => (starting[Number(n)] ? standIn.of(n) : raw(list[Number(n)])));
  const verbatim = new Map();
  const { text, blocks, inlines } = extractFormulas(trial);
  for (const latex of [...blocks, ...inlines]) {
    for (const m of latex.matchAll(standIn.pattern)) verbatim.set(Number(m[1]), 'formula');
  }
  let html;
  try {
    html = parseMarkdown(markedLib, text).html;
  } catch {
    return verbatim;
  }
  // Code blocks are marked's "<pre><code>", code spans a "<code>" of their
  // own. A line of a code span that begins with "<" is left escaped (see
  // leadsLine); in a code block it cannot begin anything.
  const depth = { pre: 0, code: 0 };
  const seen = new RegExp('<(/?)(pre|code)\\b[^>]*>|' + standIn.pattern.source, 'g');
  for (const m of html.matchAll(seen)) {
    if (m[3] === undefined) depth[m[2]] = Math.max(0, depth[m[2]] + (m[1] ? -1 : 1));
    else if (depth.code > 0) verbatim.set(Number(m[3]), depth.pre > 0 ? 'block' : 'inline');
  }
  return verbatim;
}
