// A generated table of documents in the real window: texts full of the
// characters that mean something to Markdown or HTML, each typed into every
// kind of block the toolbar makes, or stored in tables, code and formulas and
// opened. Each is saved, opened again and saved again: what the editor shows
// stays what was typed, and the second save is the first, byte for byte.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Keys } from './harness.mjs';
import { openWorkspace, openStoredNote, newNote, saveAndLoad, saveReopenSave } from './helpers.mjs';

// Texts as typed. None holds what Markdown reads as its own (emphasis around
// a word, a backslash before punctuation): those are written unescaped and
// read back as Markdown, as the format intends.
const TEXTS = [
  'a < b > c and 1<2',
  'tags <b>bold</b> <i>, <br> and <img src=x>',
  'a <script>alert(1)</script> and <style>p{}</style>',
  'open <!-- a comment and <!DOCTYPE html> <?xml ?>',
  'AT&T & co, &amp; &lt; &#36; &#x41; &copy; &nope;',
  'prices $5 and $6, a lone $ and 7$',
  'stars 5 * 3 * 2 and snake_case_name',
  'pipes a | b | c and a lone ` backtick',
  'paths C:\\Users\\me and \\n and 2\\3',
  'brackets [not a link] (x) {y}, a #hash and a ~ tilde',
];

// What the editor shows, line by line: blank lines and the spaces at the
// edges of a line depend on the kind of block, not on what was typed.
const shownLines = (app) =>
  app.exec(() =>
    document
      .getElementById('rich-editor')
      .innerText.replace(/\u00a0/g, ' ')
      .split('\n')
      .map((l) => l.trim())
      .filter(Boolean),
  );

const caretToEnd = (app) =>
  app.exec(() => {
    const ed = document.getElementById('rich-editor');
    ed.focus();
    const r = document.createRange();
    r.selectNodeContents(ed);
    r.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });

describe('a generated table of documents comes back as it was typed', () => {
  let app;
  let parking;
  before(async () => {
    app = await openWorkspace();
    parking = await openStoredNote(app, 'parking', { title: 'Parking' });
  });
  after(async () => {
    await app?.stop();
  });

  // Saves the open note, opens another and this one again, saves again.
  const saveAndReopen = () => saveReopenSave(app, parking, () => shownLines(app));

  // One block of each kind the toolbar makes, each holding the text.
  async function typeInEveryBlock(text) {
    await newNote(app);
    await app.type('#rich-editor', text + Keys.Enter);
    for (const tool of ['#tb-h2', '#tb-ul', '#tb-ol', '#tb-task']) {
      await app.type('#rich-editor', text);
      await app.click(tool);
      await caretToEnd(app);
      // Enter ends a heading; in a list, a second Enter on the empty item ends the list.
      await app.pressKeys(Keys.Enter);
      if (tool !== '#tb-h2') await app.pressKeys(Keys.Enter);
    }
    await app.type('#rich-editor', 'last ' + text);
  }

  for (const text of TEXTS) {
    test(`typed into every kind of block: ${text}`, async () => {
      await typeInEveryBlock(text);
      const typed = await shownLines(app);
      assert.deepEqual(typed, [text, text, text, text, text, 'last ' + text], 'typed as intended');
      assert.equal(
        await app.exec(
          () =>
            document.querySelectorAll('#rich-editor h2, #rich-editor ul, #rich-editor ol, #rich-editor li input')
              .length,
        ),
        5,
      );
      const r = await saveAndReopen();
      assert.deepEqual(r.reopened, typed);
      assert.equal(r.second, r.first, 'the second save is byte-identical to the first');
    });
  }

  // Stored Markdown: [name, stored text, the lines the editor shows]. The
  // stored forms are those a person writes by hand.
  const stored = [
    [
      'table',
      '| a < b | AT&T &amp; |\n| --- | --- |\n| \\<b>x | $5 and $6 |\n| `<i>` | p\\|q |',
      ['a < b\tAT&T &', '<b>x\t$5 and $6', '<i>\tp|q'],
    ],
    [
      'code span and block',
      'Use `<b> & &amp; $5 * _x_` here\n\n```html\n<p class="a">&amp; $5 * _x_ \\n</p>\n```',
      ['Use <b> & &amp; $5 * _x_ here', '<p class="a">&amp; $5 * _x_ \\n</p>'],
    ],
    ['formulas', 'Inline $a<b \\& c_1$ and $\\{x|y\\}$ then\n\n$$\n\\frac{1}{2} * x_i\n$$\n\nafter $5 and $6', null],
    [
      'checklist',
      '- [ ] buy \\<milk> & eggs\n- [x] pay $5 and $6\n- [ ] a | b',
      ['buy <milk> & eggs', 'pay $5 and $6', 'a | b'],
    ],
    [
      'quote and nested list',
      '> a &lt;quote> \\&amp; more\n\n- one \\<x>\n  - nested \\&copy;\n- two',
      ['a <quote> &amp; more', 'one <x>', 'nested &copy;', 'two'],
    ],
    [
      'markup written as markup',
      'Real <u>under</u> and **bold** and <b>raw bold</b>',
      ['Real under and bold and raw bold'],
    ],
  ];
  for (const [name, md, lines] of stored) {
    test(`stored and opened: ${name}`, async () => {
      await openStoredNote(app, md);
      const shown = await shownLines(app);
      if (lines) assert.deepEqual(shown, lines);
      const formulas = () =>
        app.exec(() => [...document.querySelectorAll('#rich-editor [data-latex]')].map((f) => f.dataset.latex));
      const before = await formulas();
      const r = await saveAndReopen();
      assert.deepEqual(r.reopened, shown);
      assert.deepEqual(await formulas(), before, 'the same formulas');
      assert.equal(r.second, r.first, 'the second save is byte-identical to the first');
    });
  }

  test('the stored formulas keep their LaTeX byte for byte', async () => {
    const md = stored.find(([name]) => name === 'formulas')[1];
    await openStoredNote(app, md);
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll('#rich-editor [data-latex]')].map((f) => f.dataset.latex)),
      ['a<b \\& c_1', '\\{x|y\\}', '\n\\frac{1}{2} * x_i\n'],
    );
    assert.equal(
      await saveAndLoad(app),
      'Inline $a<b \\& c_1$ and $\\{x|y\\}$ then\n\n$$\n\\frac{1}{2} * x_i\n$$\n\nafter $5 and $6',
    );
  });

  test('a formula typed with white space around it from the toolbar stays a formula', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'Energy ');
    await app.click('#tb-math');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    await app.clear('#global-dialog-input');
    await app.type('#global-dialog-input', ' a < b + c ');
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(() => !!document.querySelector('#rich-editor .math-inline .katex'));
    await app.pressKeys('o', 'k');
    const typed = await shownLines(app);
    const r = await saveAndReopen();
    assert.equal(r.first.replace(/\u00a0/g, ' '), 'Energy $a < b + c$ ok');
    assert.deepEqual(r.reopened, typed);
    assert.equal(r.second, r.first);
  });
});
