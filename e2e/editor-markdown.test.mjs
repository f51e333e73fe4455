// Notes rendered from Markdown (with formulas) in the real editor and written
// back as Markdown through the real save path.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  openWorkspace,
  openStoredNote,
  openNote,
  saveAndLoad,
  storedText,
  indexOnDisk,
  editorHTML,
  waitHidden,
  until,
  noReaction,
  acceptDialog,
  PROFILE,
} from './helpers.mjs';

describe('Markdown notes in the editor', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  // Opened, saved, opened again and saved again: the first save gives the
  // expected text and the second changes nothing.
  const roundTrips = [
    ['headings', '# Title\n\n## Sub\n\n### Third\n\n#### Fourth\n\nText', null],
    // The white space between stored items becomes a blank line: a loose list.
    ['bullet list', '- a\n- b\n- c', '- a\n\n- b\n\n- c'],
    ['numbered list', '1. one\n2. two', '1. one\n\n1. two'],
    ['checklist', '- [x] done\n- [ ] todo', '- [x] done\n\n- [ ] todo'],
    ['checklist item keeps its formula and styling', '- [ ] solve $x^2$ **now**', null],
    ['table', '| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |', '| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |'],
    [
      'table cell with a line break and a pipe',
      '| a | b |\n|---|---|\n| x<br>y | p\\|q |',
      '| a | b |\n| --- | --- |\n| x<br>y | p\\|q |',
    ],
    ['code with language', '```python\nprint("hi")\n\nx = 1\n```', null],
    ['quote', '> quoted\n> more', null],
    ['link and image', '[site](https://example.com) and ![pic](data:image/png;base64,iVBORw0KGgo=)', null],
    ['block and inline formulas', '$$\n\\int_0^1 x\\,dx\n$$\n\nInline $a^2+b^2$ here.', null],
    ['one-line block formula', '$$\\sum_i x_i$$\n\nafter', null],
    ['formulas inside code', '`$x$` and\n\n```\nlet y = $y$;\n```', null],
    ['inline styles', '**bold** *it* <u>under</u> ~~gone~~ `code`', null],
    ['soft break', 'para one\nsoft break\n\npara two', null],
    ['rule', 'before\n\n---\n\nafter', null],
    ['broken formula', 'Bad $\\frac{a$ stays', null],
    ['empty note', '', null],
  ];
  for (const [name, md, expected] of roundTrips) {
    test(`round trip: ${name}`, async () => {
      await openStoredNote(app, md);
      const first = await saveAndLoad(app);
      assert.equal(first, expected ?? md);
      await openStoredNote(app, first);
      assert.equal(await saveAndLoad(app), first, 'a second save changes nothing');
    });
  }

  test('an empty note shows an empty editor', async () => {
    await openStoredNote(app, '');
    assert.equal(await editorHTML(app), '');
  });

  test("formulas render with KaTeX, and bad LaTeX shows KaTeX's red error", async () => {
    await openStoredNote(
      app,
      'Price $5 and $6 here, $x^2$ and a lone $ sign.\n\n$$\na + b\n= c\n$$\n\nBad: $\\frac{a$',
    );
    const r = await app.exec(() => {
      const ed = document.getElementById('rich-editor');
      const inl = [...ed.querySelectorAll('span.math-inline')];
      const blocks = [...ed.querySelectorAll('div.math-block.katex-display')];
      const err = ed.querySelector('span.math-inline .katex-error');
      return {
        inline: inl.map((e) => [
          e.dataset.latex,
          e.getAttribute('contenteditable'),
          !!e.querySelector('.katex .katex-html'),
        ]),
        blocks: blocks.map((e) => [e.dataset.latex, !!e.querySelector('.katex-display .katex')]),
        errColor: err && getComputedStyle(err).color,
        errTitle: err && err.title,
        text: ed.querySelector('p').textContent.includes('a lone $ sign.'),
      };
    });
    assert.deepEqual(
      r.inline,
      [
        ['x^2', 'false', true],
        ['\\frac{a', 'false', false],
      ],
      'prices are no formula',
    );
    assert.deepEqual(r.blocks, [['\na + b\n= c\n', true]]);
    assert.equal(r.errColor, 'rgb(204, 0, 0)');
    assert.match(r.errTitle, /^ParseError: KaTeX parse error/);
    assert.ok(r.text, 'a lone "$" stays text');
  });

  test('a box ticked in a rendered checklist is saved ticked, and unticked again', async () => {
    await openStoredNote(app, '- [ ] first\n- [ ] second');
    await app.click('#rich-editor li:nth-of-type(2) input[type="checkbox"]');
    await app.waitFor(() => document.querySelectorAll('#rich-editor input[checked]').length === 1);
    assert.equal(await saveAndLoad(app), '- [ ] first\n\n- [x] second');
    await app.click('#rich-editor li:nth-of-type(2) input[type="checkbox"]');
    assert.equal(await saveAndLoad(app), '- [ ] first\n\n- [ ] second');
  });

  test('a picture whose file is missing says so; the other pictures still show', async () => {
    const id = 'file_1_abc';
    // A 1x1 PNG, stored as a picture of the profile.
    const stored = await app.invoke('save_media', {
      profile: PROFILE,
      mediaId: id,
      mediaBytesB64: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    });
    assert.equal(stored.ok, true, stored.error);
    await openStoredNote(app, `![gone](media://file_0_zzz) and ![here](media://${id})`);
    const imgs = await app.exec(() =>
      [...document.querySelectorAll('#rich-editor img')].map((i) => [i.getAttribute('src').slice(0, 22), i.alt]),
    );
    assert.deepEqual(imgs, [
      ['media://file_0_zzz', 'Error loading encrypted image'],
      ['data:image/png;base64,', 'here'],
    ]);
    const saved = await saveAndLoad(app);
    assert.match(saved, /^!\[gone\]\(media:\/\/file_0_zzz\) and !\[here\]\(data:image\/png;base64,iVBOR/);
  });

  test('a click on a link in a note never navigates the view', async () => {
    await openStoredNote(app, 'Go to [the site](https://example.com/page) now');
    await app.click('#rich-editor a');
    await noReaction();
    assert.equal(await app.url(), 'tisko://localhost/index.html');
    assert.equal(await app.exec(() => !document.getElementById('app-screen').classList.contains('hidden')), true);
  });

  test('markup that would run script is shown without it, the rest stays', async () => {
    await openStoredNote(
      app,
      'Hi <img src="data:image/png;base64,iVBORw0KGgo=" alt="p" onerror="window.__ran=1"> [x](javascript:window.__ran=2) <u onclick="window.__ran=3">u</u>',
    );
    await noReaction(); // the broken picture's error handler would have run by now
    const r = await app.exec(() => {
      const ed = document.getElementById('rich-editor');
      return {
        ran: window.__ran ?? null,
        img: ed.querySelector('img').getAttributeNames(),
        a: ed.querySelector('a').getAttributeNames(),
        u: ed.querySelector('u').getAttributeNames(),
      };
    });
    assert.deepEqual(r, { ran: null, img: ['src', 'alt'], a: [], u: [] });
  });
});

describe('HTML notes, the format switch and the source view', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  const dialogText = (part) => app.exec((p) => document.getElementById('global-dialog-' + p).textContent, [part]);
  const state = () =>
    app.exec(() => ({
      format: document.getElementById('btn-note-format').textContent,
      toggleHidden: document.getElementById('btn-toggle-html-source').classList.contains('hidden'),
      toggleActive: document.getElementById('btn-toggle-html-source').classList.contains('active'),
      richHidden: document.getElementById('rich-editor').classList.contains('hidden'),
      sourceHidden: document.getElementById('html-source-editor').classList.contains('hidden'),
    }));

  test('the source view edits the HTML; a save while it is shown stores the typed HTML', async () => {
    await openStoredNote(app, '<p>first <b>note</b></p>', { format: 'html' });
    assert.deepEqual(await state(), {
      format: 'Format: HTML Page',
      toggleHidden: false,
      toggleActive: false,
      richHidden: false,
      sourceHidden: true,
    });
    await app.click('#btn-toggle-html-source');
    assert.deepEqual(await state(), {
      format: 'Format: HTML Page',
      toggleHidden: false,
      toggleActive: true,
      richHidden: true,
      sourceHidden: false,
    });
    assert.equal(await app.property('#html-source-editor', 'value'), '<p>first <b>note</b></p>');
    await app.exec(() => {
      document.getElementById('html-source-editor').value = '<h2>Edited</h2><p onclick="x()">body</p>';
    });
    await app.type('#html-source-editor', ' ');
    assert.equal(await saveAndLoad(app), '<h2>Edited</h2><p>body</p> ');
    await app.click('#btn-toggle-html-source');
    assert.equal(await editorHTML(app), '<h2>Edited</h2><p>body</p> ');
  });

  test('opening another HTML note while the source view is shown opens it in the rich view', async () => {
    const firstId = await openStoredNote(app, '<p>one</p>', { format: 'html' });
    await app.click('#btn-toggle-html-source');
    await openStoredNote(app, '<p>two</p>', { format: 'html' });
    assert.deepEqual(await state(), {
      format: 'Format: HTML Page',
      toggleHidden: false,
      toggleActive: false,
      richHidden: false,
      sourceHidden: true,
    });
    assert.equal(await saveAndLoad(app), '<p>two</p>');
    assert.equal(await storedText(app, firstId), '<p>one</p>');
  });

  test('switching HTML to Markdown drops the colour and keeps the text; back to HTML keeps the HTML', async () => {
    const id = await openStoredNote(app, '<p>Some <span style="color: red">red</span> text</p><h1>Head</h1>', {
      format: 'html',
    });
    await app.click('#btn-note-format');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    assert.equal(await dialogText('message'), 'Convert note from html to markdown? This might modify some formatting.');
    assert.equal(await dialogText('title'), 'Convert Format');
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(() => document.getElementById('btn-note-format').textContent === 'Format: Markdown (WYSIWYG)');
    assert.equal((await state()).toggleHidden, true);
    assert.equal(await editorHTML(app), '<p>Some red text</p>\n<h1>Head</h1>\n');
    const saved = await saveAndLoad(app);
    assert.equal(saved, 'Some red text\n\n# Head');
    assert.equal((await indexOnDisk(app)).find((n) => n.id === id).format, 'markdown');

    await app.click('#btn-note-format');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    assert.equal(await dialogText('message'), 'Convert note from markdown to html? This might modify some formatting.');
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(() => document.getElementById('btn-note-format').textContent === 'Format: HTML Page');
    assert.equal(await saveAndLoad(app), '<p>Some red text</p>\n<h1>Head</h1>\n');
  });

  test('switched to Markdown, a link with no address is written as its text', async () => {
    await openStoredNote(app, '<p>See <a href="javascript:alert(1)">JSLINK</a> and <a name="x">anchor</a> end</p>', {
      format: 'html',
    });
    await app.click('#btn-note-format');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(() => document.getElementById('btn-note-format').textContent === 'Format: Markdown (WYSIWYG)');
    assert.equal(await editorHTML(app), '<p>See JSLINK and anchor end</p>\n');
    assert.equal(await saveAndLoad(app), 'See JSLINK and anchor end');
  });

  // HTML whose Markdown once read back as something else: text became
  // markup, an address became a script address. Switched to Markdown,
  // saved and opened again, each shows the same text and addresses.
  const SWITCHED = [
    ['a fence typed in a list item', '<ul><li>a<br><br>```</li></ul><p>&lt;img src=x onerror=alert(1)&gt;</p>'],
    ['escaped markup after a line break in underlined text', '<p><u><br>&lt;img src=x onerror=alert(1)&gt;</u></p>'],
    ['an address holding a character reference', '<p><a href="java&amp;Tab;script:alert(1)">t</a> end</p>'],
  ];
  const view = () =>
    app.exec(() => {
      const ed = document.getElementById('rich-editor');
      return {
        text: ed.innerText.replace(/\s+/g, ' ').trim(),
        pictures: ed.querySelectorAll('img').length,
        addresses: Array.from(ed.querySelectorAll('a'), (a) => a.getAttribute('href')),
      };
    });
  for (const [label, html] of SWITCHED) {
    test(`switched to Markdown and saved, ${label} reads back as it was`, async () => {
      const other = await openStoredNote(app, 'other');
      const id = await openStoredNote(app, html, { format: 'html' });
      const before = await view();
      await app.click('#btn-note-format');
      await acceptDialog(app, 'Convert note from html to markdown? This might modify some formatting.');
      await app.waitFor(() => document.getElementById('btn-note-format').textContent === 'Format: Markdown (WYSIWYG)');
      assert.deepEqual(await view(), before, 'switched');
      const stored = await saveAndLoad(app);
      await openNote(app, other);
      await openNote(app, id);
      assert.deepEqual(await view(), before, `saved as ${JSON.stringify(stored)} and opened again`);
      assert.equal(await saveAndLoad(app), stored, 'a second save writes the same');
    });
  }

  test('a cancelled format switch changes nothing', async () => {
    await openStoredNote(app, '# Keep', { format: 'markdown' });
    await app.click('#btn-note-format');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    await app.click('#btn-global-dialog-cancel');
    await waitHidden(app, 'global-dialog-modal');
    assert.equal((await state()).format, 'Format: Markdown (WYSIWYG)');
    assert.equal(await saveAndLoad(app), '# Keep');
  });

  test('a note that could not be read keeps its format: the switch does nothing', async () => {
    const id = await openStoredNote(app, '# Heading\n\n- item', { title: 'Unreadable' });
    const file = join(app.profilesDir, PROFILE, 'notes', `${id}.enc`);
    const stored = readFileSync(file);
    writeFileSync(file, Buffer.alloc(64, 7));
    // Opened again, the note's file no longer decrypts.
    await openNote(app, id);
    assert.match(await app.exec(() => document.getElementById('note-save-status').textContent), /Failed to load/);
    await app.click('#btn-note-format');
    await noReaction();
    assert.equal(
      await app.exec(() => document.getElementById('global-dialog-modal').classList.contains('hidden')),
      true,
      'no question is asked',
    );
    // A later index write (the favourite button) still holds the old format.
    await app.click('#btn-favorite');
    const rec = await until(async () => (await indexOnDisk(app)).find((n) => n.id === id && n.is_favorite), {
      message: 'the favourite was not written',
    });
    assert.equal(rec.format, 'markdown');
    writeFileSync(file, stored);
  });

  test('what was typed in the source view survives a switch to Markdown', async () => {
    await openStoredNote(app, '<p>old</p>', { format: 'html' });
    await app.click('#btn-toggle-html-source');
    await app.exec(() => {
      document.getElementById('html-source-editor').value = '<p>new <i>words</i></p>';
    });
    await app.click('#btn-note-format');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(() => document.getElementById('btn-note-format').textContent === 'Format: Markdown (WYSIWYG)');
    assert.deepEqual(await state(), {
      format: 'Format: Markdown (WYSIWYG)',
      toggleHidden: true,
      toggleActive: false,
      richHidden: false,
      sourceHidden: true,
    });
    assert.equal(await saveAndLoad(app), 'new *words*');
  });
});
