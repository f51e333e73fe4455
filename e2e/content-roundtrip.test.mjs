// A note comes back exactly as it was typed: text that looks like markup,
// prices, pictures that cannot be loaded, formulas in plain text and inline
// arithmetic, each in the real window through the real save path.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Keys } from './harness.mjs';
import {
  openWorkspace,
  openStoredNote,
  newNote,
  saveAndLoad,
  saveReopenSave,
  indexOnDisk,
  zenityStandIn,
  exportOpenNote,
} from './helpers.mjs';

// The editor's text as shown; a typed line and a paragraph read back differ
// only in the blank line a paragraph's margin adds.
const visibleText = (app) =>
  app.exec(() =>
    document
      .getElementById('rich-editor')
      .innerText.replace(/\u00a0/g, ' ')
      .replace(/\n+/g, '\n'),
  );

describe('a note comes back as it was typed', () => {
  let app;
  let parking;
  before(async () => {
    app = await openWorkspace({ standIns: { zenity: zenityStandIn } });
    parking = await openStoredNote(app, 'parking', { title: 'Parking' });
  });
  after(async () => {
    await app?.stop();
  });

  // Types `lines` (Enter between them) into a new note, saves, opens another
  // note and this one again, saves again. Answers what was seen and stored.
  async function typeSaveReopen(lines) {
    await newNote(app);
    await app.type('#rich-editor', lines.join(Keys.Enter));
    const typed = await visibleText(app);
    return { typed, ...(await saveReopenSave(app, parking, () => visibleText(app))) };
  }

  const markupLike = [
    'Use the <script> tag carefully',
    'A <style> block',
    'A <textarea> field',
    'Comment syntax is <!-- like this',
    'Make it <b>bold',
    'Close it with </p> and <?php ?> and <!DOCTYPE html>',
    'Write &amp; for & and &#36; or &copy; as they are',
    'Typed escapes: \\<b> and \\&amp; and C:\\temp',
    // A web address runs on up to a space: a backslash there would be taken
    // into it.
    'See https://example.com/<b>bold</b> and www.example.com&amp; too',
  ];
  for (const line of markupLike) {
    test(`text that looks like markup stays text: ${line}`, async () => {
      const r = await typeSaveReopen([line, 'SECOND PARAGRAPH']);
      assert.equal(r.typed, `${line}\nSECOND PARAGRAPH`);
      assert.equal(r.reopened, r.typed);
      assert.equal(r.second, r.first, 'the second save is byte-identical to the first');
      const bold = await app.exec(() => document.querySelectorAll('#rich-editor b, #rich-editor strong').length);
      assert.equal(bold, 0, 'no typed text turned into markup');
    });
  }

  test('a typed "<" or "&" inside what reads back as code or a formula gets no backslash', async () => {
    const r = await typeSaveReopen(['see `a<b` end', '$a<b$ and `&amp;` but &amp; <b>']);
    assert.equal(r.first, 'see `a<b` end\n\n$a<b$ and `&amp;` but \\&amp; \\<b>');
    assert.equal(r.second, r.first);
    const read = await app.exec(() => ({
      code: Array.from(document.querySelectorAll('#rich-editor code'), (c) => c.textContent),
      latex: Array.from(document.querySelectorAll('#rich-editor .math-inline'), (m) => m.dataset.latex),
    }));
    assert.deepEqual(read, { code: ['a<b', '&amp;'], latex: ['a<b'] });
    assert.ok(r.reopened.startsWith('see a<b end\n'), r.reopened);
    assert.ok(r.reopened.endsWith(' and &amp; but &amp; <b>'), r.reopened);
  });

  test('prices stay text and keep their spaces; a formula stays a formula', async () => {
    const r = await typeSaveReopen(['Write $5 and $6 please', 'From $3 to $4, or $ 7 $']);
    assert.equal(r.first, 'Write $5 and $6 please\n\nFrom $3 to $4, or $ 7 $');
    assert.equal(r.reopened, r.typed);
    assert.equal(r.second, r.first);
    assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor .math-inline').length), 0);

    await openStoredNote(app, 'Energy $E=mc^2$ here\n\n$$ \\sum_i x_i $$');
    const latex = await app.exec(() =>
      [...document.querySelectorAll('#rich-editor [data-latex]')].map((e) => e.dataset.latex),
    );
    assert.deepEqual(latex, ['E=mc^2', ' \\sum_i x_i ']);
    assert.equal(await saveAndLoad(app), 'Energy $E=mc^2$ here\n\n$$ \\sum_i x_i $$');
  });

  test('a picture that cannot be loaded keeps its reference and alternative text', async () => {
    await openStoredNote(app, 'Before ![holiday photo](media://file_0_zzz) after');
    const shown = await app.exec(() => {
      const i = document.querySelector('#rich-editor img');
      return [i.getAttribute('src'), i.alt];
    });
    assert.deepEqual(shown, ['media://file_0_zzz', 'Error loading encrypted image']);
    await app.exec(() => {
      const ed = document.getElementById('rich-editor');
      ed.focus();
      const r = document.createRange();
      r.selectNodeContents(ed.querySelector('p'));
      r.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await app.type('#rich-editor', ' more');
    assert.equal(await saveAndLoad(app), 'Before ![holiday photo](media://file_0_zzz) after more');
    // An HTML note keeps the picture's own attributes as well.
    await openStoredNote(app, '<p><img src="media://file_0_yyy" alt="scan"> x</p>', { format: 'html' });
    assert.equal(await app.exec(() => document.querySelector('#rich-editor img').alt), 'Error loading encrypted image');
    assert.equal(await saveAndLoad(app), '<p><img src="media://file_0_yyy" alt="scan"> x</p>');
  });

  test('a formula appears once in the card excerpt and the text export', async () => {
    const id = await openStoredNote(app, 'Energy $E=mc^2$ is famous', { title: 'Physics' });
    await saveAndLoad(app);
    const excerpt = (await indexOnDisk(app)).find((n) => n.id === id).excerpt;
    const card = await app.exec(
      (noteId) => document.querySelector(`.note-card[data-id="${noteId}"] .note-card-excerpt`).textContent,
      [id],
    );
    assert.equal(excerpt, 'Energy E=mc^2 is famous');
    assert.equal(card, excerpt);

    const out = join(app.root, 'out');
    mkdirSync(out, { recursive: true });
    const written = await exportOpenNote(app, 'action-export-txt', join(out, 'physics.txt'));
    assert.equal(written.toString('utf8'), 'Energy E=mc^2 is famous');
  });

  test('"=" computes the longest well-formed expression before it', async () => {
    const cases = [
      ['2*(3+4)', '2*(3+4)= 14'],
      ['-2+5', '-2+5= 3'],
      ['1e3+1', '1e3+1='],
      ['Total 10-2*3', 'Total 10-2*3= 4'],
      ['12+3', '12+3= 15'],
      ['1/0', '1/0= Infinity'],
      ['0.1+0.2', '0.1+0.2= 0.30000000000000004'],
    ];
    for (const [typed, expected] of cases) {
      await newNote(app);
      await app.type('#rich-editor', typed + '=');
      assert.equal(await visibleText(app), expected, typed);
    }
  });
});
