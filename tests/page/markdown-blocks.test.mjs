import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked } from 'marked';
import { chunkStarts, mayBeSetextHeading, mayBeTable, parseMarkdown } from '../../src/page/render/markdown-blocks.js';
import { extractFormulas } from '../../src/page/render/formulas.js';
import { generator, markdownNote } from '../../bench/markdown_corpus.mjs';

// Cut wherever a cut is allowed (size 1), and at the size the page uses.
const SIZES = [1, 64, undefined];

function assertSameAsWhole(text, label) {
  const whole = marked.parse(text);
  for (const chunkSize of SIZES) {
    assert.equal(
      parseMarkdown(marked, text, { chunkSize }).html,
      whole,
      `${label} (pieces of ${chunkSize ?? 'default'})`,
    );
  }
}

// Constructs that run on over blank lines or look across them, each with
// what follows it in its own piece.
const CRAFTED = [
  ['loose list across a blank line', '- a\n\n- b\n\nafter'],
  ['tight list, then a paragraph', '- a\n- b\n\nafter'],
  ['list item going on, indented, after a blank', '- a\n\n  more of a\n\nafter'],
  ['ordered list across blank lines', '1. one\n\n2. two\n\n10. ten\n\nafter'],
  ['list of another marker after a blank', '- a\n\n* b\n\n+ c\n\nafter'],
  ['nested lists with blank lines', '- a\n  - b\n\n    - c\n\n  text of a\n- d\n\nafter'],
  ['checklists across blank lines', '- [ ] a\n\n- [x] b\n\nafter'],
  [
    'a reference used before and after its definition',
    'see [one] and [two][]\n\n[one]: https://a.example\n\n[two]: <https://b.example> "Two"\n\nagain [one]',
  ],
  ['a definition whose title holds blank lines', '[t]: /url "a title\n\nwith a blank line"\n\nuse [t]\n\nafter'],
  ['a definition whose title is in brackets', '[t]: /url (a title\n\nin brackets)\n\n[t]'],
  ['a definition label over blank lines', '[long\n\nlabel]: /url\n\n[long label]'],
  ['setext headings', 'Title\n=====\n\nSub\n---\n\ntwo lines\nof heading\n===\n\nnot\n\n---\n\nafter'],
  ['a setext underline after lazy lines', '> quote\nlazy\n---\n\npara\n  ==='],
  ['fenced code with blank lines', '```js\nconst a = 1;\n\n\nconst b = 2;\n```\n\nafter'],
  ['an unclosed fence runs to the end', 'before\n\n~~~\ncode\n\nmore\n\nend'],
  ['a longer fence closes only with as many', '````\n```\n\ninside\n\n````\n\nafter'],
  [
    'a fence in a list item, then a comment at the top level',
    '- a\n  ```\n  x\n\n<!--\n\nfoo\n\n  ```\n\nbar\n\n-->\n\nafter',
  ],
  ['a fence in a list item, closed inside it', '- a\n\n  ```\n  x\n\n  y\n  ```\n\n  more\n\nafter'],
  [
    'a fence opened after a line of HTML in a paragraph',
    'para\n<span>\n```\n\ncode\n```\n\n<!--\n\n```\n\nbar\n\n-->\n\nafter',
  ],
  ['a fence-like line inside an HTML block', '<div>\n```\n\n<!--\n\nfoo\n\n```\n\nbar\n\n-->\n\nafter'],
  ['a fence closed less indented than it opened', '   ```\na\n\n```\n\n<!--\n\n```\n\nb -->\n\nafter'],
  ['indented code with blank lines', '    a\n\n    b\n\n\n    c\n\nafter'],
  [
    'HTML blocks',
    '<div>\na\n\nb</div>\n\n<pre>\n\nkept\n\n</pre>\n\n<!-- a\n\ncomment -->\n\n<script>\n\nx\n\n</script>\nafter',
  ],
  [
    'HTML blocks that end where their line does',
    '<?x ?><!--\n\nstill a comment\n\n-->\n\n<!DOCTYPE html><!--\n\nx -->\n\nafter',
  ],
  ['an unclosed comment runs to the end', 'a\n\n<!-- open\n\nb\n\nc'],
  ['quotes', '> a\n\n> b\n> > c\n\n> ```\n> code\n\n> ```\n\nafter'],
  ['tables', '| a | b |\n| --- | :-: |\n| 1 | 2 |\n\n| c |\n|---|\n\nafter'],
  ['block formula tokens', 'TISKOMATHBLOCK0TOKEN\n\ntext TISKOMATHINLINE0TOKEN\n\nTISKOMATHBLOCK1TOKEN'],
  ['lines of tabs and spaces', 'para\n\t\nstill para\n  \nnext\n \t \nnext too\n\n\tcode\n\nafter'],
  ['white space that is not a blank line', 'para\n\u00a0\nmore\n\n\u00a0\n\nafter'],
  ['carriage returns', 'a\r\n\r\n- b\r\n\r\n- c\r\rd\r\n'],
  ['headings and rules', '# H1\n\n***\n\n## H2 ##\n\n___\n\nafter'],
  ['text after a rule-like line', 'a\n\n- - -\n\n* * *\n\nb'],
  ['empty and blank texts', ''],
  ['only blank lines', '\n\n  \n\n'],
];

test('pieces parse to the HTML of one whole parse: crafted cases', () => {
  for (const [label, text] of CRAFTED) assertSameAsWhole(text, label);
  // Each case, also one after the other in one text, cut between any two.
  assertSameAsWhole(CRAFTED.map(([, text]) => text).join('\n\n'), 'all crafted cases in one text');
});

// Blocks drawn at random, joined by every kind of separator, so that cuts
// fall at every kind of boundary.
function mixedText(seed, blocks) {
  const rnd = generator(seed);
  const pick = (xs) => xs[Math.floor(rnd() * xs.length)];
  const pieces = CRAFTED.map(([, t]) => t).filter((t) => !/runs to the end|open\n/.test(t));
  const made = [
    () => 'A paragraph with *em*, **strong**, `code`, [a link](https://x.example) and [ref].',
    () => '[ref]: https://ref.example',
    () => pick(['- ', '* ', '1. ', '  - ', '    ']) + 'item ' + Math.floor(rnd() * 100),
    () => pick(['```', '~~~', '````', '  ```', '   ~~~', '```js']),
    () =>
      pick(['<div>', '</div>', '<!--', '-->', '<pre>', '</pre>', '<?p', '?>', '<span>', '<?x ?><!--', '[d]: /u "t']),
    () => pick(['===', '---', '***', '> quote', '| a | b |', '|---|---|', '# head']),
    () => pick(['', ' ', '\t', '   ']),
    () => pick(pieces),
  ];
  const out = [];
  for (let i = 0; i < blocks; i++) out.push(pick(made)(), pick(['\n', '\n\n', '\n\n\n', '\n  \n', '\n\t\n']));
  return out.join('');
}

test('pieces parse to the HTML of one whole parse: generated texts', () => {
  for (let seed = 1; seed <= 60; seed++) assertSameAsWhole(mixedText(seed, 120), `mixed text ${seed}`);
  // A long note of ordinary Markdown, its formulas cut out as the page does.
  const note = markdownNote(300 * 1024, 'A long note');
  assertSameAsWhole(note, 'a long note');
  assertSameAsWhole(extractFormulas(note).text, 'a long note without its formulas');
});

test('a long ordinary note is cut into many pieces, and a cut never falls inside a fence', () => {
  const text = extractFormulas(markdownNote(200 * 1024, 'Cuts')).text;
  const rules = parseMarkdownRules();
  const starts = chunkStarts(text, rules);
  assert.ok(starts.length > 30, `${starts.length} pieces`);
  for (const at of starts.slice(1)) {
    const before = text.slice(0, at);
    assert.equal((before.match(/^```/gm) ?? []).length % 2, 0, `cut at ${at} inside a fence`);
  }
});

function parseMarkdownRules() {
  const block = marked.Lexer.rules.block.gfm;
  return [block.fences, block.html, block.def].map((r) => new RegExp(r.source.slice(1), r.flags + 'y'));
}

test('the setext guard lets through every paragraph that could be a heading', () => {
  const cases = [
    ['Title\n===', true],
    ['Title\n  ---  \nmore', true],
    ['two\nlines\n=', true],
    ['no heading\nhere', false],
    ['ends\n\nTitle\n===', false],
    ['ends at white space\n \t\n===', false],
    ['line of four spaces\n    ===', false],
    ['mixed\n=-=', false],
    ['', false],
  ];
  for (const [src, want] of cases) {
    assert.equal(mayBeSetextHeading(src), want, JSON.stringify(src));
    // Where the guard says no, marked's own rule finds no heading either.
    if (!want) assert.equal(marked.Lexer.rules.block.gfm.lheading.exec(src), null, JSON.stringify(src));
  }
});

test('the table guard lets through every block that could be a table', () => {
  const cases = [
    ['| a | b |\n| --- | --- |\n| 1 | 2 |', true],
    ['a | b\n--- | ---', true],
    ['a\n:-:', true],
    ['a\n---', false],
    ['a | b\n\n| --- |', false],
    ['one line | only', false],
    ['', false],
  ];
  const tokenizer = new marked.Lexer(marked.getDefaults()).tokenizer;
  for (const [src, want] of cases) {
    assert.equal(mayBeTable(src), want, JSON.stringify(src));
    // Where the guard says no, marked's own tokenizer finds no table either.
    if (!want) assert.equal(tokenizer.table(src), undefined, JSON.stringify(src));
    else assert.equal(tokenizer.table(src)?.type, 'table', JSON.stringify(src));
  }
});

test('with options of its own, marked parses the whole text and its HTML counts as raw', () => {
  const own = { parse: (t) => `<p>${t}</p>`, defaults: {} };
  assert.deepEqual(parseMarkdown(own, 'x'), { html: '<p>x</p>', holdsHTML: true, blocks: ['<p>x</p>'] });
});

test('raw HTML in the text is told apart from marked output', () => {
  const cases = [
    ['plain *text* and [a](javascript:x) and ![i](x.png)', false],
    ['`<b>` and \\<b> and 1 < 2', false],
    ['```\n<script>\n```', false],
    ['inline <b>bold</b>', true],
    ['<div>\nblock\n</div>', true],
    ['- item <!-- c -->', true],
    ['| <i>x</i> |\n|---|', true],
  ];
  for (const [text, holds] of cases) assert.equal(parseMarkdown(marked, text).holdsHTML, holds, text);
});
