// Stored Markdown that holds raw HTML of its own (notes written before typed
// "<" was escaped, Markdown from elsewhere) opens whole: a tag whose text the
// browser would read as raw text shows as typed, and a tag left open changes
// only the block it stands in. Opened, saved, opened again and saved again,
// every word is kept and the two saves are the same bytes.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openWorkspace, openStoredNote, saveReopenSave } from './helpers.mjs';

const visibleText = (app) =>
  app.exec(() =>
    document
      .getElementById('rich-editor')
      .innerText.replace(/\u00a0/g, ' ')
      .replace(/\s+/g, ' ')
      .trim(),
  );

// Tags whose content the browser reads as raw text up to their closing tag.
const RAW_TEXT_TAGS = ['title', 'textarea', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'script', 'plaintext'];

// The words of a text, without the marks Markdown reads as formatting.
const words = (text) =>
  text
    .replace(/[*_~`#]+/g, '')
    .replace(/(?:^|\s)-(?=\s)/g, ' ')
    .split(/\s+/)
    .filter(Boolean);

// [label, stored Markdown, texts the editor must show, whether the rest of
// the note is raw HTML when first opened: a line that begins with one of
// those tags opens an HTML block that runs on to its closing tag, so what
// follows shows as typed, Markdown marks and all; the save writes the tag as
// text, and from then on the rest reads as Markdown]
const CASES = [
  ...RAW_TEXT_TAGS.map((tag) => [
    `<${tag}> inside a paragraph`,
    `Use <${tag}> here\n\nSecond paragraph.`,
    [`Use <${tag}> here`, 'Second paragraph.'],
  ]),
  ...['script', 'textarea', 'plaintext', 'STYLE'].map((tag) => [
    `<${tag}> at the start of a line`,
    `<${tag}>\nfirst line\n\nSecond paragraph with *emphasis*.\n\n- an item`,
    [`<${tag}>`, 'first line', 'Second paragraph with', 'emphasis', 'an item'],
    tag !== 'plaintext',
  ]),
  [
    'a closing </script> and one with attributes',
    'Open <script type="x">one</script> and </style > two\n\nThird.',
    ['Open <script type="x">one</script> and </style > two', 'Third.'],
  ],
  ['an unclosed <b>', 'Word <b> bold rest\n\n- item\n- other', ['Word bold rest', 'item', 'other']],
  [
    'an unclosed <i>',
    'Word <i> slanted rest\n\n- item\n\nAfter the list.',
    ['Word slanted rest', 'item', 'After the list.'],
  ],
  [
    'an unclosed <div>',
    'Word <div> inside rest\n\n- item\n\nAfter the list.',
    ['Word', 'inside rest', 'item', 'After the list.'],
  ],
  ['an unclosed <div> block', '<div>\nblock text\n\n- item\n\n## Heading', ['block text', 'item', 'Heading']],
];

describe('stored Markdown with raw HTML of its own', () => {
  let app;
  let parking;
  before(async () => {
    app = await openWorkspace();
    parking = await openStoredNote(app, 'parking', { title: 'Parking' });
  });
  after(async () => {
    await app?.stop();
  });

  for (const [label, markdown, shown, rawUntilSaved] of CASES) {
    test(`opens whole and saves the same twice: ${label}`, async () => {
      await openStoredNote(app, markdown);
      const opened = await visibleText(app);
      for (const text of shown) assert.ok(opened.includes(text), `shows ${JSON.stringify(text)}: ${opened}`);
      const r = await saveReopenSave(app, parking, () => visibleText(app));
      if (rawUntilSaved) assert.deepEqual(words(r.reopened), words(opened), 'opened again, it shows every word');
      else assert.equal(r.reopened, opened, 'opened again, it shows the same text');
      assert.equal(r.second, r.first, 'the second save is byte-identical to the first');
      assert.doesNotMatch(r.first, /^\s*\*\*\s*$|^\s*\*\s*$/m, 'no stray emphasis markers on lines of their own');
    });
  }

  test('a tag left open styles only its own block', async () => {
    await openStoredNote(app, 'Word <b> bold rest\n\n- item\n\nAfter <i> it\n\nPlain.');
    const r = await app.exec(() =>
      Array.from(document.querySelectorAll('#rich-editor li, #rich-editor p'), (el) => [
        el.textContent.replace(/\s+/g, ' ').trim(),
        getComputedStyle(el.lastChild.nodeType === 3 ? el : el.lastChild).fontWeight,
        Boolean(el.querySelector('b, i') || el.closest('b, i')),
      ]),
    );
    assert.deepEqual(
      r.map(([text, , styled]) => [text, styled]),
      [
        ['Word bold rest', true],
        ['item', false],
        ['After it', true],
        ['Plain.', false],
      ],
    );
    assert.equal(r[1][1], '400', 'the list item is not bold');
  });

  test('a stored raw-text tag shows as typed and its content never runs', async () => {
    await app.exec(() => {
      window.__ran = 0;
    });
    await openStoredNote(
      app,
      'Run <script>window.__ran++</script> this\n\n<script>\nwindow.__ran++\n</script>\n\nEnd.',
    );
    assert.equal(
      await visibleText(app),
      'Run <script>window.__ran++</script> this <script> window.__ran++ </script> End.',
    );
    assert.equal(await app.exec(() => window.__ran), 0);
    const r = await saveReopenSave(app, parking, () => visibleText(app));
    assert.match(
      r.first,
      /^Run \\<script>window\.__ran\+\+\\<\/script> this$/m,
      'written back escaped, as typed text is',
    );
    assert.equal(r.second, r.first);
    assert.equal(await app.exec(() => window.__ran), 0);
  });
});
