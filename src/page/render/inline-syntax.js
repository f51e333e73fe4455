// The writer's code spans and emphasis, written once the whole note stands:
// how each reads back depends on what ends up beside it.
//
// While a note is written, every code span and every delimiter of emphasis,
// strong text and strikethrough is a token (see createMarks in
// markup-escape.js). Resolving them:
// - code spans that end up side by side are one code span: written apart,
//   the two fences would run together into one longer fence, which closes
//   neither;
// - a delimiter opens or closes only where the reader's flanking rules let
//   it (CommonMark's, with marked's classes of punctuation): "**" between
//   a quotation mark and a letter closes nothing. Where a delimiter could
//   not, its element is written as its HTML element instead, which the
//   reader takes as it stands.

// The longest run of backticks in `text`, counting only those that begin a
// line (after up to three spaces) when `atLineStart` is set.
export function longestBackticks(text, atLineStart = false) {
  const runs = text.match(atLineStart ? /^ {0,3}`+/gm : /`+/g) ?? [];
  return Math.max(0, ...runs.map((run) => run.trimStart().length));
}

// A code span holding `code`: fenced with one backtick more than the longest
// run inside it, with a space inside the fence where the code begins or ends
// with a backtick (the reader takes one space off each end when both ends
// have one). A line break in a code span reads as a space, so it is written
// as one: on a line of its own it could begin a block.
export function codeSpan(code) {
  const text = code.replace(/\n/g, ' ');
  const fence = '`'.repeat(longestBackticks(text) + 1);
  const pad = /^`|`$|^ (?=.*[^ ]).* $/s.test(text) ? ' ' : '';
  return fence + pad + text + pad + fence;
}

// White space and punctuation as marked reads them around "*" and "~".
// For "*" (in its GitHub flavour) a tilde counts as a letter. The writer's
// own marks of "<" and "&" (noncharacters) are written as punctuation.
const WHITE = /\s/u;
const PUNCTUATION = { '*': /(?!~)[\p{P}\p{S}]/u, '~': /[\p{P}\p{S}]/u };
const MARK = /[\uFDD0-\uFDEF]/;

function kindOf(c, char) {
  if (c === '' || WHITE.test(c)) return 'white';
  return MARK.test(c) || PUNCTUATION[char].test(c) ? 'punct' : 'other';
}

// Whether a run of delimiters can open (left-flanking) or close
// (right-flanking), given the characters before and after it.
function canOpen(before, after) {
  return after !== 'white' && (after !== 'punct' || before !== 'other');
}

function canClose(before, after) {
  return before !== 'white' && (before !== 'punct' || after !== 'other');
}

const TAGS = { em: 'em', strong: 'strong', del: 'del' };

// The text with its tokens written. `entries` are what the tokens stand
// for: { code } for a code span's text, or { delimiter, tag, role, id } for
// the opening or closing delimiter of element `id`.
export function resolveInline(md, entries, pattern) {
  const items = [];
  let last = 0;
  for (const m of md.matchAll(pattern)) {
    if (m.index > last) items.push(md.slice(last, m.index));
    const entry = entries[Number(m[1])];
    const prev = items[items.length - 1];
    if (entry.code !== undefined && prev?.code !== undefined)
      items[items.length - 1] = { code: prev.code + entry.code };
    else items.push(entry.code !== undefined ? { code: entry.code } : entry);
    last = m.index + m[0].length;
  }
  if (last < md.length) items.push(md.slice(last));
  const seq = items.map((item) => (item.code !== undefined ? codeSpan(item.code) : item));
  const asHTML = new Set();
  for (let id = unreadable(seq, asHTML); id !== null; id = unreadable(seq, asHTML)) asHTML.add(id);
  return seq
    .map((item) => {
      if (typeof item === 'string') return item;
      if (!asHTML.has(item.id)) return item.delimiter;
      return item.role === 'open' ? '<' + TAGS[item.tag] + '>' : '</' + TAGS[item.tag] + '>';
    })
    .join('');
}

// The character written next to item `i` on side `step` (-1 before, +1
// after), with the elements in `asHTML` written as tags.
function neighbour(seq, i, step, asHTML) {
  for (let j = i + step; j >= 0 && j < seq.length; j += step) {
    const item = seq[j];
    if (typeof item === 'string') {
      if (item !== '') return step < 0 ? item[item.length - 1] : item[0];
      continue;
    }
    if (asHTML.has(item.id)) return step < 0 ? '>' : '<';
    return item.delimiter[0];
  }
  return '';
}

// The first element whose delimiters would not read back as written, or
// null. A run is a row of delimiters of one character with nothing between
// them; the reader takes it as one. A run that closes one element and opens
// the next would be read as one delimiter of their added length, so the
// element it opens is written as HTML; a run that cannot open (close) as it
// stands costs its outermost element its delimiters.
function unreadable(seq, asHTML) {
  for (let i = 0; i < seq.length; i++) {
    const first = seq[i];
    if (typeof first === 'string' || asHTML.has(first.id)) continue;
    const char = first.delimiter[0];
    const run = [i];
    for (let j = i + 1; j < seq.length; j++) {
      const item = seq[j];
      if (item === '') continue;
      if (typeof item === 'string' || asHTML.has(item.id) || item.delimiter[0] !== char) break;
      run.push(j);
    }
    const before = kindOf(neighbour(seq, run[0], -1, asHTML), char);
    const after = kindOf(neighbour(seq, run[run.length - 1], 1, asHTML), char);
    const roles = run.map((k) => seq[k].role);
    const firstOpen = roles.indexOf('open');
    if (firstOpen > 0) return seq[run[firstOpen]].id;
    if (firstOpen === 0 && roles.includes('close')) return seq[run[roles.indexOf('close')]].id;
    if (firstOpen === 0 && !canOpen(before, after)) return first.id;
    if (firstOpen < 0 && !canClose(before, after)) return seq[run[run.length - 1]].id;
    i = run[run.length - 1];
  }
  return null;
}
