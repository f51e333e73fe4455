// Opening a Markdown note in the real window: the editor shows what one parse
// of the whole text gives, and a note whose Markdown holds no HTML of its own
// (cleaned once, as it enters the editor) shows the same as it would with
// HTML of its own (cleaned before its formulas go in as well).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openWorkspace, openStoredNote, editorHTML } from './helpers.mjs';
import { markdownNote } from '../bench/markdown_corpus.mjs';

// The editor's elements in document order, and its text, beside those of
// marked.parse of the whole text in an inert template. The outline gives
// headings ids and checklist boxes become the toolbar's; neither shows here.
function shownBesideWhole(text) {
  const outline = (root) => [...root.querySelectorAll('*')].map((el) => el.localName).join(' ');
  const t = document.createElement('template');
  t.innerHTML = globalThis.marked.parse(text);
  const editor = document.getElementById('rich-editor');
  return { shown: [outline(editor), editor.textContent], whole: [outline(t.content), t.content.textContent] };
}

// A Markdown text with every kind of block that could run on past a blank
// line, long enough to be read in many pieces.
const LONG = [
  markdownNote(60 * 1024, 'A long note').replace(/\$/g, ''),
  'Title\n===\n\n- one\n\n- two [ref]\n\n  more of two\n\ntext\n---\n\n[ref]: https://r.example "R"',
  '```\nfenced\n\ncode\n```\n\n    indented\n\n    code\n\n> quote\n\n> another\n\n| a | b |\n|---|---|\n| 1 | 2 |',
  '1. first\n\n   ```\n   in the item\n\n   still\n   ```\n\n2. second\n\nafter [ref]',
  markdownNote(60 * 1024, 'More of it', 7).replace(/\$/g, ''),
  // Blocks with blank lines inside, where a cut would fall into them.
  Array.from(
    { length: 60 },
    (_, i) => `<!-- ${i}\n\n${'line\n\n'.repeat(40)}-->\n\n~~~\n${'code\n\n'.repeat(40)}~~~`,
  ).join('\n\n'),
].join('\n\n');

describe('opening a Markdown note', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  test('shows what one parse of the whole text gives', async () => {
    await openStoredNote(app, LONG);
    const r = await app.exec(shownBesideWhole, [LONG]);
    assert.ok(r.whole[0].split(' ').length > 2000, 'a long note');
    assert.deepEqual(r.shown, r.whole);
  });

  // An HTML comment is dropped by the cleaner, but makes the Markdown one
  // that holds HTML of its own.
  const WITH_FORMULAS = [
    ['a long note with formulas', markdownNote(100 * 1024, 'Formulas')],
    [
      'formulas in links, pictures, lists, quotes and tables',
      '[a $x$ b](https://e.example/$y$ "t $z$") ![alt $w$ -->](https://e.example/p.png)\n\n' +
        '- $$x$$\n\n> $$y^2$$\n\n| $a$ | b |\n|---|---|\n| $$c$$ | d |\n\n$$\n\\frac{1}{2}\n\n$$\n\n- [x] $done$\n- [ ] `$code$`',
    ],
    ['script addresses beside formulas', '[l](javascript:alert(1)) ![p $q$](javascript:x) $a$'],
  ];
  for (const [label, text] of WITH_FORMULAS) {
    test(`cleaned once, shows what it shows cleaned twice: ${label}`, async () => {
      await openStoredNote(app, text);
      const once = await editorHTML(app);
      await openStoredNote(app, `${text}\n\n<!-- HTML of its own -->`);
      const twice = await editorHTML(app);
      assert.match(once, /class="math-inline"/);
      assert.equal(once, twice);
    });
  }

  test('no script of a note runs when it opens', async () => {
    await app.exec(() => {
      window.__ran = 0;
    });
    await openStoredNote(
      app,
      '<img src=x onerror="window.__ran++"> $a$\n\n<svg onload="window.__ran++"></svg>\n\n' +
        '[x](javascript:window.__ran++) and $b$',
    );
    await app.click('#rich-editor a');
    assert.equal(await app.exec(() => window.__ran), 0);
  });
});
