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
// a reading of the note with the reader's own rules for code and formulas.

import { extractFormulas } from './formulas.js';

// A mark is two noncharacters around its number. In the reading that finds
// code (verbatimMarks) a mark stands in for its escaped character as two
// brackets around the number: no Markdown rule reads them, and like that
// character they are punctuation, so the emphasis rules read the text
// around the same way. Each pair is one the note does not hold, so that no
// text of the note can be taken for either.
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
//
// `token(entry)` stands in for a piece of the writer's own syntax whose
// form depends on what ends up beside it (the fence of a code span, the
// delimiters of emphasis); `resolve(md, resolveTokens)` first hands the
// text with its tokens to `resolveTokens(md, entries, pattern)`, which
// answers it with each token written. Null when the note holds too many
// of the candidates to spare a pair for tokens: the writer then writes
// each piece at once.
export function createMarks(texts) {
  const held = heldCandidates(texts);
  const free = MARK_CHARS.filter((c) => !held.has(c));
  const tokens = free.length >= 4 ? numbered(free.slice(2, 4)) : null;
  const entries = [];
  const token = tokens
    ? (entry) => {
        entries.push(entry);
        return tokens.of(entries.length - 1);
      }
    : null;
  const withTokens = (md, resolveTokens) =>
    entries.length && resolveTokens ? resolveTokens(md, entries, tokens.pattern) : md;
  if (free.length < 2) {
    // Every candidate is in the note (no real text holds them): each "<" and
    // "&" is escaped at once where it starts markup in its own text.
    return {
      mark: (text) =>
        text.replace(/(\\*)([<&])/g, (m, slashes, ch, at) => {
          const mark = { slashes, ch };
          return startsMarkup(mark, text.slice(at + m.length, at + m.length + 64)) ? escaped(mark) : m;
        }),
      token,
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
    token,
    resolve: (md, resolveTokens) =>
      resolveMarks(withTokens(md, resolveTokens), list, marks, standIn && numbered(standIn)),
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

// Whether a mark that starts markup is read as part of code or a formula,
// where it is written as it stands, needs a reading of the note; without a
// backtick, a "$" or a tilde nowhere in the note, none is.
const MAY_HOLD_CODE = /[`$~]/;

// The written Markdown with its marks (`list`, written as `marks`)
// resolved. Without a pair of stand-ins (the note holds them all), every
// mark that starts markup is written as its character reference, which
// reads back as the text wherever it is not code.
function resolveMarks(md, list, marks, standIn) {
  if (list.length === 0) return md;
  if (!standIn) {
    return md.replace(marks.pattern, (m, n, at) => {
      const mark = list[Number(n)];
      const rest = md.slice(at + m.length, at + m.length + 64);
      return mark.slashes + (startsMarkup(mark, rest) ? ENTITY[mark.ch] : mark.ch);
    });
  }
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
  // The note as the reader reads it, with each mark that starts markup as a
  // stand-in and its formulas cut out.
  const reading = starting.some(Boolean)
    ? extractFormulas(md.replace(marks.pattern, (m, n) => (starting[Number(n)] ? standIn.of(n) : raw(list[Number(n)]))))
    : null;
  const verbatim = reading && MAY_HOLD_CODE.test(plain) ? verbatimMarks(reading, standIn) : new Set();
  const inAddress = reading ? marksInWebAddresses(reading.text, standIn) : new Set();
  return md.replace(marks.pattern, (m, n) => {
    const i = Number(n);
    const mark = list[i];
    if (!starting[i] || verbatim.has(i)) return raw(mark);
    return inAddress.has(i) ? mark.slashes + ENTITY[mark.ch] : escaped(mark);
  });
}

// Inside a web address that the reader makes a link of ("https://…",
// "www.…": it runs on up to white space or a "<"), a backslash would be
// taken into the address, and the "<" after it read as markup. There the
// character is written as its character reference, which the address takes
// in and shows as the character.
const ENTITY = { '<': '&lt;', '&': '&amp;' };

// The marks that stand inside a web address, in the reader's text: after
// the start of one, with no white space or "<" before them. Written as
// references, they do not end it.
function marksInWebAddresses(text, standIn) {
  const found = new Set();
  const events = new RegExp('[\\s<]|(?:https?|ftp):\\/\\/|www\\.|' + standIn.pattern.source, 'gi');
  let inside = false;
  for (const m of text.matchAll(events)) {
    if (m[1] !== undefined) {
      if (inside) found.add(Number(m[1]));
    } else inside = m[0].length > 1;
  }
  return found;
}

// The marks the reader is sure to take as part of a formula, a code block
// or a code span, in `reading`: the written note with each mark that starts
// markup as a stand-in, its formulas cut out (extractFormulas).
//
// Formulas are cut out first, as the reader cuts them, with its own rules.
// A fenced code block counts where it begins after a blank line (every
// fence typed into the editor does): no paragraph, list or HTML block can
// then be open around it. A code span counts where it lies within one line
// that the reader pairs the same way however the lines around it are
// grouped into blocks: every earlier line of its run of lines pairs all its
// backticks on its own, and so does the line read whole and cut into table
// cells. A line holding a tag or autolink of the writer's own, or a run of
// lines one of which begins with one, is never taken as code: there the
// reader may read HTML first. Anything else reads as text, and its marks
// are escaped: at worst a backslash shows in code.
function verbatimMarks({ text, blocks, inlines }, standIn) {
  const verbatim = new Set();
  for (const latex of [...blocks, ...inlines]) {
    for (const m of latex.matchAll(standIn.pattern)) verbatim.add(Number(m[1]));
  }
  const addAll = (line) => {
    for (const m of line.matchAll(standIn.pattern)) verbatim.add(Number(m[1]));
  };
  let fence = null;
  let afterBlank = true;
  let runIsClean = true;
  for (const line of text.split('\n')) {
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      else addAll(line);
      afterBlank = false;
      continue;
    }
    if (/^[ \t]*$/.test(line)) {
      afterBlank = true;
      runIsClean = true;
      continue;
    }
    const open = afterBlank ? opensFence(line) : null;
    afterBlank = false;
    if (open) {
      fence = open;
      runIsClean = true;
      continue;
    }
    // A line that begins with markup may begin an HTML block; the writer's
    // own tags do only when nothing follows them.
    if (/^ {0,3}</.test(line) && !/^ {0,3}<(?:u|\/u|br)>.*\S/.test(line)) runIsClean = false;
    // A tag or autolink of the writer's own, or a web address the reader
    // makes a link of (it may run on over backticks), is read before code.
    const readFirst = /<(?!(?:u|\/u|br)>)[A-Za-z/!?]|(?:https?|ftp):\/\/|www\./i.test(line);
    const whole = codeSpans([line]);
    const cells = codeSpans(line.split(/(?<!\\)\|/));
    if (runIsClean && !readFirst) {
      for (const m of line.matchAll(standIn.pattern)) {
        if (whole.covers(m.index) && cells.covers(m.index)) verbatim.add(Number(m[1]));
      }
    }
    // Emphasis and strikethrough may run on over lines, as may a span left
    // open.
    if (whole.open || cells.open || /[*_~]/.test(line)) runIsClean = false;
  }
  return verbatim;
}

// A fence that opens a code block: three or more backticks or tildes after
// at most three spaces; a backtick fence's info text holds no backtick.
function opensFence(line) {
  const m = /^ {0,3}(`{3,}|~{3,})(.*)$/.exec(line);
  if (!m || (m[1][0] === '`' && m[2].includes('`'))) return null;
  return { ch: m[1][0], length: m[1].length };
}

function closesFence(line, fence) {
  const m = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
  return Boolean(m) && m[1][0] === fence.ch && m[1].length >= fence.length;
}

// The code spans of the pieces of one line, as the reader pairs backticks:
// from left to right, a run of backticks opens a span that the next run of
// the same length closes, whatever lies between; a run no such run follows
// is text. A backslash escapes the character after it, outside a span.
// `covers(at)` tells whether the line's position `at` is inside a span;
// `open` whether a run was left unpaired.
function codeSpans(pieces) {
  const spans = [];
  let open = false;
  let offset = 0;
  for (const piece of pieces) {
    // Emphasis and strikethrough marks before a span's end may be read
    // first, and take a backtick into them: spans up to one are trusted.
    const delimiter = piece.search(/[*_~]/);
    const trustedUpTo = delimiter < 0 ? Infinity : offset + delimiter;
    for (let i = 0; i < piece.length;) {
      const c = piece[i];
      if (c === '\\') {
        i += 2;
        continue;
      }
      if (c !== '`') {
        i++;
        continue;
      }
      let j = i;
      while (piece[j] === '`') j++;
      const length = j - i;
      // After a tilde the reader may take the backticks as text: from there
      // on, how it pairs the rest is not known.
      if (piece[i - 1] === '~') {
        open = true;
        break;
      }
      const closer = new RegExp('(?<!`)`{' + length + '}(?!`)', 'g');
      closer.lastIndex = j;
      const close = closer.exec(piece);
      if (!close) {
        open = true;
        i = j;
        continue;
      }
      if (offset + close.index <= trustedUpTo) spans.push([offset + j, offset + close.index]);
      i = close.index + length;
    }
    offset += piece.length + 1;
  }
  return { open, covers: (at) => spans.some(([from, to]) => at >= from && at < to) };
}
