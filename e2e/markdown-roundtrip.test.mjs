// Stored Markdown, written by hand and as other programs write it, opened,
// saved, opened again and saved twice more in the real window: no shown word
// is lost, every address is kept, and the text settles by the second save.
// Where the format's own rule that text is written as it stands changes
// what is shown (an escaped mark is read as a mark the next time), the case
// names what it reads as.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openWorkspace, openStoredNote, openNote, saveAndLoad } from './helpers.mjs';

// A tiny picture, inline.
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// [label, stored Markdown, options]. Options: `shows` — texts the editor
// shows when the note is first opened; `addresses` — the addresses it holds
// then, where the cleaner refuses some of them; `holds` — selectors of structure
// that the note must keep through every save; `reads` — the words shown
// once the note has been saved, where the rule that text is written as it
// stands changes them; `unindented` — no stored line begins with white
// space or holds nothing else; `savedAddresses` — the addresses it holds
// once saved, where the format cannot keep one (a link inside code).
const CASES = [
  // Code spans and fences holding backticks.
  ['a code span holding a backtick', 'Use ``foo`bar`` here'],
  ['a code span that begins and ends with a backtick', 'Tick `` `a` `` there'],
  ['a code span holding a run of three', 'Fence ```` ``` ```` inline'],
  ['a code span holding spaces', 'Gap `a  b` and ` lead` done'],
  ['a code span over a line break', 'Joined `one\ntwo` span'],
  ['a fenced block holding a fence line', '````\n```\ninner\n```\n````'],
  ['a tilde fence holding backticks', '~~~\ncode with ``` inside\n~~~'],
  ['a fenced block with a language', '```js\nconst a = `x`;\n```'],
  ['an indented code block', 'Before\n\n    indented code\n    second line\n\nAfter'],
  ['code holding markup characters', '`a<b` and `&amp;` and `\\<x`\n\n```\n<div>&copy;\\n</div>\n```'],

  // Links and pictures with every kind of target.
  ['a link target in angle brackets holding a parenthesis', '[a](<b)c>) tail'],
  ['a link target with balanced parentheses', '[wiki](https://en.example.org/wiki/A_(b)) tail'],
  ['a link target holding a space', '[space](<my file.md>) tail'],
  ['a link target holding angle brackets', '[angle](<a\\<b\\>c>) tail'],
  ['a link with a title', '[titled](https://example.com/t "The title") tail'],
  [
    'links of each scheme',
    '[f](#frag) [m](mailto:a@example.com) [t](tel:+123) [r](notes/other.md) [w](https://example.com/?q=1&r=2)',
  ],
  [
    'a link to a scheme the note may not open',
    '[chat](irc://example.net/room) tail',
    { addresses: ['irc://example.net/room'] },
  ],
  ['a reference link', '[ref link][r1] tail\n\n[r1]: https://example.com/ref'],
  ['relative pictures', '![cat](cat.png) and ![dog](/img/dog.png)', { addresses: ['cat.png', '/img/dog.png'] }],
  ['pictures of each kind', `![web](https://example.com/p.png) ![inline](${PNG}) ![missing](media://file_1_abc)`],
  ['a picture target holding a space and a parenthesis', '![odd](<my pic (1).png>) tail'],
  ['a link holding a picture', `[![inner](${PNG})](https://example.com/big) tail`],

  // Autolinks.
  ['an autolink holding backslashes and a bracket', 'See <https://example.com/\\[\\> now'],
  ['an autolink holding a backtick', 'See <https://example.com/`x`> now'],
  ['an autolink holding underscores', 'See <https://example.com/a_b_c> now'],
  ['a bare web address', 'See https://example.com/bare now'],
  ['a www address', 'See www.example.com now'],
  ['a www address holding a bracket and a backslash', 'See www.example.com/a[b\\c now'],
  ['an e-mail autolink', 'Mail <someone@example.com> now'],

  // Lists holding blocks.
  ['a fenced block in an ordered item', '1. ```\n   foo\n   ```', { holds: ['ol > li > pre'] }],
  ['a rule as a list item', '- Foo\n- * * *', { holds: ['ul > li + li > hr'] }],
  ['an item of two paragraphs', '- first\n\n  second paragraph\n- next'],
  ['a quote in an item', '- item\n\n  > quoted in item\n- after', { holds: ['li > blockquote'] }],
  ['indented code in an item', '- item\n\n      code in item\n- after', { holds: ['li > pre'] }],
  ['a heading in an item', '- # Heading in item\n- plain', { holds: ['li > h1'] }],
  ['a nested list', '- outer\n  - inner one\n  - inner two\n- last'],
  ['an ordered list from 3 with parentheses', '3) three\n4) four'],
  ['a checklist', '- [ ] open task with `code`\n- [x] done task'],

  // Headings.
  ['a setext heading over two lines', 'Foo *bar\nbaz*\n====', { holds: ['h1 > em'] }],
  ['a setext heading with a hard break', 'Line one  \nline two\n---', { holds: ['h2:only-child'] }],
  ['an ATX heading with a closing sequence', '## Title ##\n\ntext'],
  ['a heading holding code and a link', '### `code` and [link](https://example.com/h)'],
  ['text that is no heading', '#5 is a number'],

  // Raw HTML, whole and unfinished.
  ['an unfinished tag with attributes', '<div id="x"\nhello world', { shows: ['<div id="x" hello world'] }],
  [
    'an unfinished tag between paragraphs',
    'keep me\n\n<div class\nlost words here\n\nafter',
    { shows: ['keep me', '<div class lost words here', 'after'] },
  ],
  [
    'an unfinished tag with an open quote',
    'start\n\n<div title="a>b\nmore words\n\nend',
    { shows: ['start', '<div title="a>b more words', 'end'] },
  ],
  ['an unfinished closing tag', 'text\n\n</div\nclosing words\n\nend', { shows: ['</div closing words', 'end'] }],
  [
    'an unfinished comment',
    'before\n\n<!-- never closed\nhidden or not\n\nafter',
    { shows: ['before', '<!-- never closed hidden or not', 'after'] },
  ],
  ['an unfinished inline tag', 'a <span class="x" and more', { shows: ['a <span class="x" and more'] }],
  ['a whole raw block with Markdown inside', '<details><summary>Sum</summary>\n\nBody *text*\n\n</details>'],
  ['raw inline markup', 'Press <kbd>Ctrl</kbd>+<kbd>C</kbd>, <u>under</u>, <span style="color:red">red</span>'],
  [
    'raw pictures and links',
    '<img src="cat.png" alt="raw cat"> <a href="irc://example.net/x">chat</a>',
    { addresses: ['cat.png', 'irc://example.net/x'] },
  ],
  ['raw paragraphs', '<p>para one</p>\n<p>para two</p>'],
  ['a raw line break', 'one<br>two'],
  ['a comment', '<!-- a comment -->visible text'],

  // The rest of the format.
  ['emphasis of each kind', '**bold** and *em* and _em_ and ~~strike~~ and ***both***'],
  ['escaped marks', 'Escapes: \\*not em\\* and \\# hash', { reads: ['Escapes:', 'not', 'em', 'and', '#', 'hash'] }],
  ['a quote of two paragraphs and a nested quote', '> a\n>\n> b\n>\n> > deep'],
  ['a table with code and a pipe', '| h1 | h2 |\n|:---:|---|\n| `a\\|b` | c |'],
  ['rules of each kind', 'one\n\n***\n\ntwo\n\n___\n\nthree'],
  ['entities', 'Sign &copy; and &amp; and &#169;'],
  ['formulas holding markup characters', 'Inline $a<b$ and block\n\n$$\nx<y \\& z\n$$'],
  ['a formula in code', '`$x^2$` and\n\n```\n$y$ and $$z$$\n```'],
  [
    'a code block in a table cell',
    '<table><tr><td><pre><code>one `1`\ntwo | 2</code></pre></td><td>x</td></tr></table>',
  ],
  ['links and addresses in a table', '| a | b |\n|---|---|\n| [x](<p\\|q>) | <https://example.com/a\\|b> |'],
  ['a link holding emphasis and code', '[**bold** and `code`](https://example.com/e) tail'],
  ['a link with no text', 'before [](https://example.com/empty) after'],
  ['a heading with a raw line break', '<h2>one<br>two</h2>'],
  ['a list in a quote', '> - a\n> - b\n>\n> after', { holds: ['blockquote > ul + p'] }],
  ['a raw block around Markdown', '<div>\n\n*md* inside\n\n</div>'],
  ['lines ended as on Windows', 'line one\r\nline two\r\n\r\n- item\r\n'],
  ['front matter', '---\ntitle: Note\ntags: [a, b]\n---\n\nBody'],
  ['a tab-indented code block', 'text\n\n\tcode with tab\n\nmore'],
  ['wiki links as other programs write them', 'See [[Other note]] and [[Other|alias]]'],
  [
    'a picture the way some editors write it',
    '<img src="assets/x.png" style="zoom:50%;" /> ![Untitled](Untitled%201.png)',
    { addresses: ['assets/x.png', 'Untitled%201.png'] },
  ],
  ['a footnote reference', 'Text[^1] here\n\n[^1]: The note.'],
  ['a nested item with code', '- outer\n  ```\n  code\n  ```\n  - inner\n- last', { holds: ['li > pre'] }],

  // HTML as project pages write it.
  [
    'a media tag left open in a list item',
    '* add support for <video> elements (#2788) and closes #2788',
    { shows: ['add support for elements (#2788) and closes #2788'] },
  ],
  [
    'a media tag left open in a paragraph',
    'Play it <audio controls> here and more words\n\nnext',
    { shows: ['Play it here and more words', 'next'] },
  ],
  [
    'a table whose header spans the row below',
    '<table><tr><th colspan="2">Stable</th></tr><tr><td>0.10.48</td><td>0.10.22</td></tr></table>',
  ],
  [
    'a table whose rows are wider than its header',
    '<table><tr><th colspan="2">A</th><th>B</th></tr><tr><td>1</td><td colspan="2">2</td><td>3</td></tr></table>',
  ],
  ['an anchor before a heading', '<a name="type-format" />\n## Type Format', { reads: ['Type', 'Format'] }],
  ['an anchor inside a paragraph', 'See <a name="anchor"></a>here and <a id="x">there</a>'],
  ['an indented HTML block', '<p align="center">\n  <em>\n    CSS\n    · Less\n  </em>\n</p>', { unindented: true }],
  [
    'an indented HTML block of several parts',
    '<p align="center">\n  <b>Tools</b>\n  <em>\n    CSS\n    · Less\n  </em>\n  <a href="https://example.com/docs">\n    Docs\n  </a>\n</p>',
    { unindented: true, holds: [':scope > p:only-child'] },
  ],
  [
    'an indented HTML block with line breaks',
    '<div>\n  one<br>\n  two\n  <p>\n    three\n  </p>\n</div>',
    { unindented: true },
  ],

  // Each form the writer writes reads back where it lands.
  [
    'a link around a picture',
    '<a href="https://e.org/">\n  <picture>\n    <img alt="Logo" src="https://e.org/l.svg">\n  </picture>\n</a>',
    { holds: ['a[href="https://e.org/"] > img[src="https://e.org/l.svg"]'] },
  ],
  [
    'a link around a paragraph and a picture',
    `<div><a href="https://e.org/"><p>Learn here</p><div><img alt="Pic" src="${PNG}"></div></a></div>`,
    {
      holds: ['a[href="https://e.org/"] img', 'a[href="https://e.org/"] p, p > a[href="https://e.org/"]'],
      savedAddresses: ['https://e.org/', 'https://e.org/', PNG],
    },
  ],
  // The browser's parser leaves an empty copy of the link before the
  // paragraph, which is not written.
  [
    'a link around a paragraph alone',
    '<a href="https://e.org/"><p>Learn here</p></a>',
    { savedAddresses: ['https://e.org/'] },
  ],
  [
    'a table cell holding a heading and a list',
    '<table><tr><th>Name</th></tr><tr><td><h3>Title</h3><ul><li>one</li><li>two</li></ul></td></tr></table>',
  ],
  ['a pipe table cell holding a list', '| Name |\n|---|\n| <ul><li>one</li><li>two</li></ul> |'],
  ['code holding bold text', 'See <code><b>Getting Started</b></code> now.'],
  ['code holding a link', 'Returns <code>Promise&lt;[Response](#r)&gt;</code> value.', { savedAddresses: [] }],
  ['two code spans side by side', 'Use <span>`one`</span><span>`two`</span> here.'],
  [
    'strong text ending in punctuation before a letter',
    'Say <strong>"quoted"</strong>after that.',
    { holds: ['strong'] },
  ],
  ['emphasis ending in punctuation before a letter', 'The <em>(note)</em>s here', { holds: ['em'] }],
  [
    'a paragraph after a nested list',
    '- Parent:\n    - child one\n    - child two\n\n    Parent continuation.\n\n- Next',
    { holds: ['li > p ~ p'] },
  ],
  ['a fold', '<details>\n<summary>More</summary>\n\nHidden text\n\n</details>', { holds: ['details > summary + p'] }],
  [
    'addresses holding character references',
    '[relative](jav&amp;#x61;script:alert(1)) and [amp](https://e.com/?a=1&amp;lt;b) and ![pic](d&amp;#x61;ta:text/html,x)',
  ],
  ['a kept address holding a character reference', '<a data-stored-href="jav&amp;#x61;script:alert(1)">x</a>'],
  ['escaped markup in underlined text after a line break', '<u>\n&lt;img src=x onerror=alert(1)&gt;</u>'],
  ['escaped markup in underlined text in a list item', '- <u>\n&lt;img src=x onerror=alert(1)&gt;</u>'],
  ['a typed backtick after code', 'Run `npm test`\\` then go.'],
  ['a typed backtick after code holding markup', 'Run `<img src=x onerror=alert(1)>`\\` then go.'],
  ['a typed backtick before code', 'Run \\``npm test` then go.'],
  ['struck code before a typed tilde', 'Old ~~`v1`~~\\~ now'],
  [
    'a picture whose alt text holds brackets',
    '<img alt="x](https://example.org/)[click](javascript:alert(1)) ![y" src="https://e.org/p.png">',
  ],
];

// What the editor shows: its text and words, every address it holds (live
// or kept with its element), and the shape of its element tree (formulas
// counted as one element each).
const shown = (app, holds) =>
  app.exec(
    (selectors) => {
      const ed = document.getElementById('rich-editor');
      const addresses = [];
      for (const el of ed.querySelectorAll('a, img')) {
        const live = el.localName === 'a' ? 'href' : 'src';
        const address = el.getAttribute(live) ?? el.getAttribute('data-stored-' + live);
        if (address !== null) addresses.push(address);
      }
      const shape = (el) => {
        if (el.matches('.math-inline, .math-block')) return 'formula';
        const kids = Array.from(el.children, shape);
        return el.localName + (kids.length ? '(' + kids.join(',') + ')' : '');
      };
      const text = ed.innerText.replace(/\u00a0/g, ' ');
      return {
        text: text.replace(/\s+/g, ' ').trim(),
        words: text.split(/\s+/).filter(Boolean),
        addresses,
        shape: Array.from(ed.children, shape).join(','),
        holds: Object.fromEntries(selectors.map((css) => [css, Boolean(ed.querySelector(css))])),
      };
    },
    [holds],
  );

describe('stored Markdown keeps every word and address through Save', () => {
  let app;
  let parking;
  before(async () => {
    app = await openWorkspace();
    parking = await openStoredNote(app, 'parking', { title: 'Parking' });
  });
  after(async () => {
    await app?.stop();
  });

  for (const [
    label,
    markdown,
    { shows = [], addresses, holds = [], reads, unindented, savedAddresses } = {},
  ] of CASES) {
    test(label, async () => {
      const id = await openStoredNote(app, markdown);
      const opened = await shown(app, holds);
      const reopen = async () => {
        await openNote(app, parking);
        await openNote(app, id);
        return shown(app, holds);
      };
      const first = await saveAndLoad(app);
      const again = await reopen();
      const second = await saveAndLoad(app);
      await reopen();
      const third = await saveAndLoad(app);
      const last = await shown(app, holds);
      const detail = JSON.stringify({ markdown, first, second, third, opened, again }, null, 1);
      for (const text of shows) assert.ok(opened.text.includes(text), `shows ${JSON.stringify(text)}\n${detail}`);
      if (addresses) assert.deepEqual(opened.addresses, addresses, `opened, it holds every address\n${detail}`);
      assert.deepEqual(again.words, reads ?? opened.words, `the words shown after a save\n${detail}`);
      assert.deepEqual(last.words, again.words, `the words shown after the second save\n${detail}`);
      const kept = savedAddresses ?? opened.addresses;
      assert.deepEqual(again.addresses, kept, `every address is kept\n${detail}`);
      assert.deepEqual(last.addresses, kept, `every address is kept\n${detail}`);
      assert.equal(last.shape, again.shape, `the note reads back as it was shown\n${detail}`);
      for (const css of holds) {
        for (const [when, view] of [
          ['opened', opened],
          ['after a save', again],
          ['after the second save', last],
        ])
          assert.ok(view.holds[css], `${when}, the note holds ${css}\n${detail}`);
      }
      if (unindented) {
        for (const line of first.split('\n')) assert.doesNotMatch(line, /^\s/, `a line of the save\n${detail}`);
      }
      assert.equal(third, second, `the third save equals the second\n${detail}`);
    });
  }
});
