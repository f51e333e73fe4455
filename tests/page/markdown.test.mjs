import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked } from 'marked';
import katex from 'katex';
import { extractFormulas, formulaToken, restoreFormulas, formulaElementHTML } from '../../src/page/render/formulas.js';
import {
  renderMarkdownWithFormulas,
  filterRawTextTags,
  unfinishedMarkupAsText,
} from '../../src/page/render/markdown.js';
import { createMarks } from '../../src/page/render/markup-escape.js';
import { generator } from '../../bench/markdown_corpus.mjs';

const libs = { marked, katex };
const render = (md, extra = {}) => renderMarkdownWithFormulas(md, { ...libs, ...extra });
const latexOf = (html) =>
  [...html.matchAll(/class="(math-inline|katex-display math-block)" data-latex="([^"]*)"/g)].map((m) => [
    m[1] === 'math-inline' ? 'inline' : 'block',
    m[2],
  ]);

test('formula extraction: what counts as a formula', () => {
  const cases = [
    // [markdown, block formulas, inline formulas]
    // A "$" opens before a non-space and closes after one, never before a digit.
    ['It costs $5 and $6 in total', [], []],
    ['Write $5 and $6 please', [], []],
    ['From $3 to $4, or $ 7 $', [], []],
    ['$E=mc^2$ stays a formula', [], ['E=mc^2']],
    ['$x$ and $y$, then $z$.', [], ['x', 'y', 'z']],
    ['Costs 5$ and 6$', [], []],
    ['$a$5 is a price after all', [], []],
    ['$a $b$', [], ['b']],
    ['one letter $x$', [], ['x']],
    ['A lone $ stays text', [], []],
    ['Nothing between: $$ here', [], []],
    ['Four signs $$$$ in a row', [], []],
    // Block formulas keep their LaTeX byte for byte.
    ['A block $$ and $$ pair', [' and '], []],
    ['$$\n\\int_0^1 x\\,dx\n$$', ['\n\\int_0^1 x\\,dx\n'], []],
    ['$a\nb$ cannot span a line', [], []],
    ['$$a$$ then $b$ then $$c$$ and $d$', ['a', 'c'], ['b', 'd']],
    ['`$x^2$` and\n```\n$y$\n```', [], ['x^2', 'y']],
    ['white space only: $ $ is text', [], []],
    ['white space only: $$  $$ is text', [], []],
    ['not trimmed: $x + 1$ and $$ y $$', [' y '], ['x + 1']],
  ];
  for (const [md, blocks, inlines] of cases) {
    const got = extractFormulas(md);
    assert.deepEqual([got.blocks, got.inlines], [blocks, inlines], md);
  }
  assert.equal(extractFormulas('x $$a$$ y $b$').text, `x ${formulaToken('block', 0)} y ${formulaToken('inline', 0)}`);
});

test('formula tokens survive marked in every position and come back as formula elements', () => {
  const cases = [
    ['$a$ at the start', '<p><span class="math-inline"'],
    ['at the end $a$', 'at the end <span class="math-inline"'],
    ['between$a$words', 'between<span class="math-inline"'],
    ['punctuation ($a$).', '(<span class="math-inline"'],
    ['**bold $a$**', '<strong>bold <span class="math-inline"'],
    ['`code $a$`', '<code>code <span class="math-inline"'],
    ['```\n$a$\n```', '<pre><code><span class="math-inline"'],
    ['# Title $a$', '<h1>Title <span class="math-inline"'],
    ['| h |\n|---|\n| $a$ |', '<td><span class="math-inline"'],
    ['- [ ] task $a$', 'type="checkbox"> task <span class="math-inline"'],
    ['> quote $a$', '<p>quote <span class="math-inline"'],
  ];
  for (const [md, expected] of cases) {
    const html = render(md);
    assert.ok(html.includes(expected), `${md}\n${html}`);
    assert.deepEqual(latexOf(html), [['inline', 'a']], md);
    assert.ok(!/TISKOMATH/.test(html), md);
  }
});

test('a block formula over three lines is one display formula', () => {
  const html = render('Before\n\n$$\na + b\n= c\n$$\n\nAfter');
  assert.deepEqual(latexOf(html), [['block', '\na + b\n= c\n']]);
  assert.ok(html.includes('class="katex-display"'), 'KaTeX rendered in display mode');
  assert.ok(html.includes('<p>After</p>'));
});

test('formulas: rendering, bad LaTeX, escaping, fallbacks', () => {
  const bad = render('$\\frac{a$');
  assert.deepEqual(latexOf(bad), [['inline', '\\frac{a']]);
  assert.match(bad, /<span class="katex-error" title="ParseError: [^"]*" style="color:#cc0000">\\frac\{a<\/span>/);

  const quoted = render('$a<b "q" \'s\' & c$');
  assert.deepEqual(latexOf(quoted), [['inline', 'a&lt;b &quot;q&quot; &#39;s&#39; &amp; c']]);

  // Formula elements are non-editable, so typing cannot disappear into them.
  assert.match(render('$x$'), /<span class="math-inline" data-latex="x" contenteditable="false">/);
  assert.match(render('$$x$$'), /<div class="katex-display math-block" data-latex="x" contenteditable="false">/);

  // Without KaTeX, or when it throws, the fallback shows the formula's source.
  const throwing = {
    renderToString() {
      throw new Error('boom');
    },
  };
  const origError = console.error;
  console.error = () => {};
  try {
    for (const k of [undefined, throwing]) {
      const html = render('$$a<b$$ and $c$', { katex: k });
      assert.ok(html.includes('<div class="katex-error" data-latex="a&lt;b">$$ a&lt;b $$</div>'), html);
      assert.ok(html.includes('<span class="katex-error" data-latex="c">$ c $</span>'), html);
    }
  } finally {
    console.error = origError;
  }
});

test('without marked the text is escaped with line breaks and formulas still render', () => {
  const html = render('<b>x</b>\n$y$', { marked: undefined });
  assert.ok(html.startsWith('&lt;b&gt;x&lt;/b&gt;<br><span class="math-inline" data-latex="y"'), html);
});

test('a token inside a tag or comment is put back as source text, never as markup', () => {
  const html = render('[link]($a$) <!-- $b$ --> <span title="$c$">t</span>');
  assert.ok(html.includes('href="$a$"'), html);
  assert.ok(html.includes('<!-- $b$ -->'), html);
  assert.ok(html.includes('title="$c$"'), html);
  assert.deepEqual(latexOf(html), []);
  // A stray "<" in raw HTML is text, not the start of a tag.
  assert.deepEqual(latexOf(render('<div>1 < 2 $x$</div>')), [['inline', 'x']]);
});

test('restoreFormulas leaves unknown token numbers alone', () => {
  const out = restoreFormulas(`<p>${formulaToken('inline', 5)}</p>`, [], ['x'], () => 'F');
  assert.equal(out, `<p>${formulaToken('inline', 5)}</p>`);
});

test('the clean step runs on marked output before formulas go in, where the Markdown holds HTML', () => {
  const cases = [
    // [markdown, the blocks clean is given (null: not called), what the result starts with]
    [
      '<b>hello</b> $x$',
      [`<p><b>hello</b> ${formulaToken('inline', 0)}</p>\n`],
      '<p><b>HELLO</b> <span class="math-inline"',
    ],
    ['<div>\nhello\n</div>\n\n$x$', ['<div>\nhello\n</div>', `<p>${formulaToken('inline', 0)}</p>\n`], '<div>\nHELLO'],
    // Each top-level block apart, so that a tag left open ends with its block.
    [
      'Word <b> bold\n\n- item\n\n> quote',
      ['<p>Word <b> bold</p>\n', '<ul>\n<li>item</li>\n</ul>\n', '<blockquote>\n<p>quote</p>\n</blockquote>\n'],
      '<p>Word',
    ],
    // marked's own output goes to the editor's cleaner as it is.
    ['hello $x$', null, '<p>hello <span class="math-inline"'],
    ['`<b>` and \\<b> $x$', null, '<p><code>&lt;b&gt;</code> and &lt;b&gt; <span class="math-inline"'],
  ];
  for (const [md, given, start] of cases) {
    let seen = null;
    const html = render(md, {
      clean: (blocks) => {
        seen = blocks;
        return blocks.join('').replace('hello', 'HELLO');
      },
    });
    assert.deepEqual(seen, given, md);
    assert.ok(html.startsWith(start), `${md}: ${html}`);
  }
});

test('formulaElementHTML matches the inline and block element forms', () => {
  assert.equal(formulaElementHTML('inline', 'x', null), '<span class="katex-error" data-latex="x">$ x $</span>');
  assert.equal(formulaElementHTML('block', 'x', null), '<div class="katex-error" data-latex="x">$$ x $$</div>');
});

// The writer's text runs, marked, then resolved as the writer resolves them.
const written = (...texts) => {
  const marks = createMarks(texts);
  return marks.resolve(texts.map(marks.mark).join(''));
};

test('text that would start markup is escaped, and reads back through marked as the same text', () => {
  const cases = [
    // [texts written one after another, written]
    [['Use the <script> tag'], 'Use the \\<script> tag'],
    [['</p> <!-- c --> <?php <!DOCTYPE'], '\\</p> \\<!-- c --> \\<?php \\<!DOCTYPE'],
    [['1 < 2 and 3 <= 4 and a<-b'], '1 < 2 and 3 <= 4 and a<-b'],
    [['&amp; &#36; &#x24; &copy; &nbsp;'], '\\&amp; \\&#36; \\&#x24; \\&copy; \\&nbsp;'],
    [['AT&T & co &copy no semicolon'], 'AT&T & co &copy no semicolon'],
    [['typed \\<b> and \\\\&amp;'], 'typed \\\\\\<b> and \\\\\\\\\\&amp;'],
    [['Markdown *stays* _as_ it | is \\ $5'], 'Markdown *stays* _as_ it | is \\ $5'],
    // The end of a text joins what follows it.
    [['a <', 'b'], 'a \\<b'],
    [['a <', ' b'], 'a < b'],
    [['x &am', 'p;'], 'x \\&amp;'],
    [['a <'], 'a <'],
    [['a <', '**b**'], 'a <**b**'],
    // Text holding the characters marks are made of is no mark.
    [
      ['odd \uFDD0 1 \uFDD1 \uFDD2 0 \uFDD3 \u2E28 0 \u2E29 <b>'],
      'odd \uFDD0 1 \uFDD1 \uFDD2 0 \uFDD3 \u2E28 0 \u2E29 \\<b>',
    ],
    [[`all ${String.fromCharCode(...Array.from({ length: 32 }, (_, i) => 0xfdd0 + i))} <b> &amp;`, ' x'], null],
    // A note holding every stand-in the writer could use: references.
    [
      ['pairs \u2E28\u2E29\u2E26\u2E27\u27E6\u27E7\u2985\u2986\uFF5F\uFF60 <b> &amp; `<i>`'],
      'pairs \u2E28\u2E29\u2E26\u2E27\u27E6\u27E7\u2985\u2986\uFF5F\uFF60 &lt;b> &amp;amp; `&lt;i>`',
    ],
  ];
  for (const [texts, expected] of cases) {
    const want = expected ?? texts.join('').replace(/<b>/, '\\<b>').replace('&amp;', '\\&amp;');
    assert.equal(written(...texts), want, texts.join(''));
    if (/[*_`]/.test(want)) continue;
    // Read back as a paragraph, the text is the text that was written.
    const html = marked.parse(want);
    const entities = { '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'", '&amp;': '&' };
    const shown = html.replace(/^<p>|<\/p>\n$/g, '').replace(/&(lt|gt|quot|#39|amp);/g, (e) => entities[e]);
    assert.equal(shown, texts.join(''), want);
  }
});

test('inside what is read as code or a formula, typed text is written as it stands', () => {
  const cases = [
    // [typed text, written]
    ['see `a<b` end', 'see `a<b` end'],
    ['see `a<b end', 'see `a\\<b end'],
    ['``a<b`` and `&amp;`', '``a<b`` and `&amp;`'],
    ['`a` <b> `c`', '`a` \\<b> `c`'],
    ['\\`a<b`', '\\`a\\<b`'],
    ['$a<b$ and $$x&amp;y$$', '$a<b$ and $$x&amp;y$$'],
    ['price $5 <b> and $6', 'price $5 \\<b> and $6'],
    ['```\n<div>\n```', '```\n<div>\n```'],
    ['~~~\n&copy;\n~~~', '~~~\n&copy;\n~~~'],
    ['text\n\n```js\n<div>\n\n</div>\n```\nafter <b>', 'text\n\n```js\n<div>\n\n</div>\n```\nafter \\<b>'],
    ['| `a<b` | `c|d<e` |', '| `a<b` | `c|d\\<e` |'],
    ['[x](y) `a<b` and <u>x</u> `c<d`', '[x](y) `a<b` and \\<u>x\\</u> `c<d`'],
    // Where the reader could take the text otherwise, it is escaped: at worst
    // a backslash shows in code.
    ['    <b>indented</b>', '    \\<b>indented\\</b>'],
    ['`one\n<div>`', '`one\n\\<div>`'],
    ['a `b\nc `<d>` e`', 'a `b\nc `\\<d>` e`'],
    ['para\n```\n<b>\n```', 'para\n```\n\\<b>\n```'],
    ['<u>\n`<b>`</u>', '\\<u>\n`<b>`\\</u>'],
    ['See <https://e.com/`x> and `<b>`', 'See \\<https://e.com/`x> and `\\<b>`'],
  ];
  for (const [typed, want] of cases) {
    assert.equal(written(typed), want, typed);
    // Read back, the code and formulas hold what was typed.
    const html = render(want);
    for (const code of typed.match(/`[^`]+`/g) ?? []) {
      if (!want.includes(code)) continue;
      const inner = code.slice(1, -1);
      if (/[<&]/.test(inner) && !inner.includes('\n')) {
        const escaped = inner.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
        assert.ok(html.includes(`<code>${escaped}</code>`), `${want}: ${html}`);
      }
    }
  }
  assert.deepEqual(latexOf(render(written('$a<b$'))), [['inline', 'a&lt;b']]);
});

test('a typed "<" written as it stands is always read as code, never as a tag', () => {
  // Random lines of backticks, tags, pipes, escapes, fences, quotes and list
  // marks: wherever the writer leaves a typed "<b>" as it stands, the reader
  // must take it as code (marked escapes it there), so no <b> element ever
  // comes of the text.
  const next = generator(7);
  const pieces = [
    '`',
    '``',
    '```',
    '<b>',
    '</b>',
    '<b',
    '|',
    '\\',
    ' ',
    'x',
    '\n',
    '\n\n',
    '> ',
    '- ',
    '1. ',
    '    ',
    '$',
    '~~~',
    '<u>',
    '[a](b)',
    '*',
  ];
  let left = 0;
  for (let n = 0; n < 20000; n++) {
    const length = 2 + Math.floor(next() * 14);
    const typed = Array.from({ length }, () => pieces[Math.floor(next() * pieces.length)]).join('');
    const md = written(typed);
    const html = renderMarkdownWithFormulas(md, { marked });
    assert.doesNotMatch(html, /<b[\s>]|<\/b>/, `${JSON.stringify(typed)} -> ${JSON.stringify(md)}: ${html}`);
    if (md.includes('<b')) left++;
  }
  assert.ok(left > 100, `some typed tags were left as they stand (${left})`);
});

test('raw HTML keeps the "<" of markup its block never finishes as text', () => {
  const cases = [
    ['<div id="x"\nhello world', '&lt;div id="x"\nhello world'],
    ['<div class\nlost words', '&lt;div class\nlost words'],
    ['<div title="a>b\nmore', '&lt;div title="a>b\nmore'],
    ['</div\nwords', '&lt;/div\nwords'],
    ['<!-- never closed\nwords', '&lt;!-- never closed\nwords'],
    ['<? never closed', '&lt;? never closed'],
    [
      '<b>whole</b> <i title="x>y">kept</i> <!-- c --> <!--> <br/>',
      '<b>whole</b> <i title="x>y">kept</i> <!-- c --> <!--> <br/>',
    ],
    ['<a href=x>ok</a> <p a=\'1\' b="2" c=3 d>t', '<a href=x>ok</a> <p a=\'1\' b="2" c=3 d>t'],
    ['<div>ok</div> then <span class="x', '<div>ok</div> then &lt;span class="x'],
    ['1 < 2 <3 <> </>', '1 < 2 <3 <> </>'],
  ];
  for (const [html, want] of cases) assert.equal(unfinishedMarkupAsText(html), want, html);
  // In a note: the words of the unfinished block are shown.
  assert.match(render('keep me\n\n<div class\nlost words here\n\nafter'), /&lt;div class\nlost words here/);
});

test('rendered checklist boxes can be ticked and mirror their state in the markup', () => {
  assert.equal(
    render('- [x] done\n- [ ] todo'),
    '<ul>\n<li class="task-list-item checked"><input checked="checked" type="checkbox"> done</li>\n' +
      '<li class="task-list-item"><input type="checkbox"> todo</li>\n</ul>\n',
  );
  assert.equal(
    render('- [x] a\n\n- [ ] b'),
    '<ul>\n<li class="task-list-item"><p class="checked"><input checked="checked" type="checkbox"> a</p>\n</li>\n' +
      '<li class="task-list-item"><p><input type="checkbox"> b</p>\n</li>\n</ul>\n',
  );
  // Raw HTML written by the user is not touched.
  assert.ok(render('<input disabled type="checkbox">').includes('<input disabled type="checkbox">'));
});

test('raw HTML keeps the "<" of tags whose content a browser reads as raw text as text', () => {
  const cases = [
    // [markdown, the HTML it renders to]
    ['Use <script> here\n\nNext.', '<p>Use &lt;script> here</p>\n<p>Next.</p>\n'],
    ['a <TextArea rows=2>x</TEXTAREA> b', '<p>a &lt;TextArea rows=2>x&lt;/TEXTAREA> b</p>\n'],
    ['<style>\np { color: red }\n</style>\n\nafter', '&lt;style>\np { color: red }\n&lt;/style><p>after</p>\n'],
    [
      'x <plaintext/> <xmp> <iframe src=a> <noembed> <noframes> <title>',
      '<p>x &lt;plaintext/> &lt;xmp> &lt;iframe src=a> &lt;noembed> &lt;noframes> &lt;title></p>\n',
    ],
    // Only those tags, only where raw HTML stands, and whole names only.
    [
      '<scripts> <b>b</b> <stylesheet> <titles> `<script>` \\<script>',
      '<p><scripts> <b>b</b> <stylesheet> <titles> <code>&lt;script&gt;</code> &lt;script&gt;</p>\n',
    ],
    ['```\n<script>\n```', '<pre><code>&lt;script&gt;\n</code></pre>\n'],
  ];
  for (const [md, html] of cases) assert.equal(render(md), html, md);
  assert.equal(filterRawTextTags('<script'), '&lt;script');
});
