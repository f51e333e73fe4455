// The editor's tools in the real window: toolbar, tables with Tab, undo and
// redo, inline arithmetic, formulas, paste, outline and full screen.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Keys } from './harness.mjs';
import {
  openWorkspace,
  openStoredNote,
  saveAndLoad,
  newNote,
  editorHTML,
  waitSaveStatus,
  storedText,
  clickTool,
  nativeDialogText,
} from './helpers.mjs';

// Selects the whole text of the editor's first paragraph (or the editor).
function selectAllText(app) {
  return app.exec(() => {
    const ed = document.getElementById('rich-editor');
    ed.focus();
    const r = document.createRange();
    r.selectNodeContents(ed.querySelector('p') || ed);
    const s = getSelection();
    s.removeAllRanges();
    s.addRange(r);
  });
}

// Puts the caret at the end of the element matching `css` inside the editor.
function caretAtEnd(app, css) {
  return app.exec(
    (sel) => {
      const ed = document.getElementById('rich-editor');
      ed.focus();
      const el = ed.querySelector(sel);
      const r = document.createRange();
      r.selectNodeContents(el);
      r.collapse(false);
      const s = getSelection();
      s.removeAllRanges();
      s.addRange(r);
    },
    [css],
  );
}

const selectedText = (app) => app.exec(() => String(getSelection()));

// [row, cell] of the table cell that holds the selection, rows counted over
// the whole table (the header row is 0).
const selectedCell = (app) =>
  app.exec(() => {
    const n = getSelection().getRangeAt(0).startContainer;
    const cell = (n.nodeType === 1 ? n : n.parentElement).closest('td, th');
    return cell ? [cell.parentElement.rowIndex, cell.cellIndex] : null;
  });

async function answerPrompt(app, text) {
  await app.waitForSelector('#global-dialog-modal:not(.hidden)');
  if (text === null) {
    await app.click('#btn-global-dialog-cancel');
  } else {
    await app.exec(
      (t) => {
        document.getElementById('global-dialog-input').value = t;
      },
      [text],
    );
    await app.click('#btn-global-dialog-ok');
  }
  await app.waitFor(() => document.getElementById('global-dialog-modal').classList.contains('hidden'));
}

describe('editor tools', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  const styles = [
    ['tb-bold', '**word**'],
    ['tb-italic', '*word*'],
    ['tb-underline', '<u>word</u>'],
    ['tb-strike', '~~word~~'],
    ['tb-h1', '# word'],
    ['tb-h2', '## word'],
    ['tb-h3', '### word'],
    ['tb-ul', '- word'],
    ['tb-ol', '1. word'],
  ];
  for (const [button, expected] of styles) {
    test(`${button} on a selected word is saved as ${expected}, and undo takes it back`, async () => {
      await openStoredNote(app, 'word');
      await selectAllText(app);
      await app.click(`#${button}`);
      assert.equal(await saveAndLoad(app), expected);
      await app.pressKeys(Keys.Control, 'z');
      assert.equal(await saveAndLoad(app), 'word');
    });
  }

  test('a style turned on with nothing selected applies to what is typed next, a space first included', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'plain ');
    await app.click('#tb-bold');
    await app.type('#rich-editor', 'bold');
    assert.equal((await saveAndLoad(app)).replace(/\u00a0/g, ' '), 'plain **bold**');
    await newNote(app);
    await app.type('#rich-editor', 'plain');
    await app.pressKeys(Keys.Control, 'i');
    await app.type('#rich-editor', ' it');
    assert.equal(
      await app.exec(() => document.querySelector('#rich-editor i')?.textContent.replace(/\u00a0/g, ' ')),
      ' it',
    );
  });

  test('a checklist made with the toolbar is ticked and saved as "- [x] "', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'buy milk');
    await app.click('#tb-task');
    const item = await app.exec(() => {
      const li = document.querySelector('#rich-editor li');
      return li && [li.className, li.firstChild.localName, li.firstChild.type];
    });
    assert.deepEqual(item, ['task-list-item', 'input', 'checkbox']);
    assert.equal(await saveAndLoad(app), '- [ ] buy milk');
    await app.click('#rich-editor li input');
    await app.waitFor(
      () =>
        document.querySelector('#rich-editor li input').getAttribute('checked') === 'checked' &&
        document.querySelector('#rich-editor li').classList.contains('checked'),
    );
    assert.equal(await saveAndLoad(app), '- [x] buy milk');
  });

  test('a tick in an HTML note stays in its stored HTML', async () => {
    await openStoredNote(app, '<ul><li class="task-list-item"><input type="checkbox">pay rent</li></ul>', {
      format: 'html',
    });
    await app.click('#rich-editor li input');
    const saved = await saveAndLoad(app);
    assert.equal(
      saved,
      '<ul><li class="task-list-item checked"><input type="checkbox" checked="checked">pay rent</li></ul>',
    );
  });

  test('table sizes from the prompt', async () => {
    const cases = [
      ['4x2', 4, 2],
      ['4', 4, 2],
      ['0x0', 3, 3],
      ['80x500', 50, 100],
    ];
    for (const [answer, cols, rows] of cases) {
      await newNote(app);
      await clickTool(app, 'tb-table');
      await app.waitForSelector('#global-dialog-modal:not(.hidden)');
      const shown = await app.exec(() => [
        document.getElementById('global-dialog-title').textContent,
        document.getElementById('global-dialog-input').value,
      ]);
      assert.deepEqual(shown, ['Insert Table', '3x3']);
      await answerPrompt(app, answer);
      const got = await app.exec(() => {
        const t = document.querySelector('#rich-editor table.wysiwyg-table');
        return (
          t && [
            t.querySelectorAll('thead th').length,
            t.querySelectorAll('tbody tr').length,
            t.querySelector('th').textContent,
            t.querySelector('tbody td').textContent,
            t.nextElementSibling && t.nextElementSibling.outerHTML,
          ]
        );
      });
      assert.deepEqual(got, [cols, rows, 'Header 1', 'Cell 1-1', '<p><br></p>'], answer);
    }
    for (const answer of ['', '   ', null]) {
      await newNote(app);
      await clickTool(app, 'tb-table');
      await answerPrompt(app, answer);
      assert.equal(await editorHTML(app), '', `answer ${JSON.stringify(answer)} inserts nothing`);
    }
  });

  test('a table from the toolbar is a table again after a save and an opening, and saves the same text twice', async () => {
    await newNote(app);
    await clickTool(app, 'tb-table');
    await answerPrompt(app, '2x1');
    const first = await saveAndLoad(app);
    assert.equal(first, '| Header 1 | Header 2 |\n| --- | --- |\n| Cell 1-1 | Cell 1-2 |');
    await openStoredNote(app, first);
    assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor table td').length), 2);
    assert.equal(await saveAndLoad(app), first);
  });

  test('Tab moves through cells, adds a row from the last cell; Shift+Tab wraps to the last cell', async () => {
    await openStoredNote(app, '| A | B |\n|---|---|\n| 1 | 2 |');
    await caretAtEnd(app, 'td:last-child');
    await app.pressKeys(Keys.Tab);
    const grown = await app.exec(() =>
      [...document.querySelectorAll('#rich-editor tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    );
    assert.deepEqual(grown, [
      ['1', '2'],
      ['Cell', 'Cell'],
    ]);
    assert.deepEqual([await selectedCell(app), await selectedText(app)], [[2, 0], 'Cell']);
    await app.pressKeys(Keys.Tab);
    assert.deepEqual(await selectedCell(app), [2, 1]);
    await app.pressKeys(Keys.Shift, Keys.Tab);
    assert.deepEqual(await selectedCell(app), [2, 0]);
    await caretAtEnd(app, 'th');
    await app.pressKeys(Keys.Shift, Keys.Tab);
    assert.deepEqual([await selectedCell(app), await selectedText(app)], [[2, 1], 'Cell']);
    await waitSaveStatus(app, 'Saved');
    assert.equal(await storedText(app), '| A | B |\n| --- | --- |\n| 1 | 2 |\n| Cell | Cell |');
  });

  test('Tab outside a table keeps its default action', async () => {
    await openStoredNote(app, 'plain text');
    await caretAtEnd(app, 'p');
    await app.pressKeys(Keys.Tab);
    assert.equal(await editorHTML(app), '<p>plain text</p>\n');
    assert.notEqual(await app.exec(() => document.activeElement.id), 'rich-editor', 'the focus moved on');
  });

  test('Enter in a table cell keeps the table a table when saved', async () => {
    await openStoredNote(app, '| A |\n|---|\n| one |');
    await caretAtEnd(app, 'td');
    await app.pressKeys(Keys.Enter);
    await app.pressKeys('t', 'w', 'o');
    const saved = await saveAndLoad(app);
    assert.equal(saved, '| A |\n| --- |\n| one<br>two |');
    await openStoredNote(app, saved);
    assert.equal(await app.exec(() => document.querySelector('#rich-editor td').innerHTML), 'one<br>two');
  });

  test('lines typed with Enter into a new note are still separate lines once saved and opened again', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'line one');
    await app.pressKeys(Keys.Enter);
    await app.type('#rich-editor', 'line two');
    await app.pressKeys(Keys.Enter);
    await app.type('#rich-editor', 'line three');
    // The web view leaves the first line bare and puts the others in divs.
    assert.equal(await editorHTML(app), 'line one<div>line two</div><div>line three</div>');
    const saved = await saveAndLoad(app);
    assert.equal(saved, 'line one\n\nline two\n\nline three');
    await openStoredNote(app, saved);
    assert.equal(
      await app.exec(() => document.getElementById('rich-editor').innerText),
      'line one\n\nline two\n\nline three',
    );
  });

  test('Enter in a code block starts a new line of the same block', async () => {
    await newNote(app);
    await app.click('#tb-code');
    await caretAtEnd(app, 'code');
    await app.pressKeys(Keys.Enter);
    await app.type('#rich-editor', 'let a = 1;');
    await app.pressKeys(Keys.Enter);
    await app.type('#rich-editor', 'let b = 2;');
    assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor pre').length), 1);
    await waitSaveStatus(app, 'Saved');
    const saved = await storedText(app);
    assert.equal(saved, '```javascript\nconsole.log("Write code...");\nlet a = 1;\nlet b = 2;\n```');
  });

  test('Enter in a checklist item gives an item without a box, drawn and saved as a bullet', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'buy milk');
    await app.click('#tb-task');
    await app.click('#rich-editor li input');
    await caretAtEnd(app, 'li');
    await app.pressKeys(Keys.Enter);
    await app.type('#rich-editor', 'buy eggs');
    const items = await app.exec(() =>
      [...document.querySelectorAll('#rich-editor li')].map((li) => {
        const cs = getComputedStyle(li);
        return [!!li.querySelector('input'), cs.listStyleType, cs.textDecorationLine];
      }),
    );
    assert.deepEqual(items, [
      [true, 'none', 'line-through'],
      [false, 'disc', 'none'],
    ]);
    assert.equal(await saveAndLoad(app), '- [x] buy milk\n\n- buy eggs');
  });

  test('a code block from the toolbar is saved as fenced JavaScript', async () => {
    await newNote(app);
    await app.click('#tb-code');
    assert.match(
      await editorHTML(app),
      /^<pre><code class="language-javascript">console\.log\("Write code\.\.\."\);<\/code><\/pre><p><br><\/p>$/,
    );
    assert.equal(await saveAndLoad(app), '```javascript\nconsole.log("Write code...");\n```');
  });

  test('a formula from the toolbar is non-editable; typing after it is saved after it', async () => {
    await newNote(app);
    await app.type('#rich-editor', 'Energy ');
    await app.click('#tb-math');
    await app.waitForSelector('#global-dialog-modal:not(.hidden)');
    assert.equal(await app.exec(() => document.getElementById('global-dialog-input').value), 'E = mc^2');
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(() => !!document.querySelector('#rich-editor .math-inline .katex'));
    assert.equal(
      await app.exec(() => document.querySelector('#rich-editor .math-inline').getAttribute('contenteditable')),
      'false',
    );
    await app.pressKeys('o', 'k');
    const saved = await saveAndLoad(app);
    assert.equal(saved.replace(/\u00a0/g, ' '), 'Energy $E = mc^2$ ok');
  });

  test("a click on a formula edits it in the web view's prompt; a blank answer removes it and starts the autosave", async () => {
    await openStoredNote(app, 'See $x^2$ here');
    const clicked = app.click('#rich-editor .math-inline');
    assert.equal(await nativeDialogText(app), 'Edit LaTeX Formula:');
    await app.wd('POST', '/alert/text', { text: 'y_1' });
    await app.wd('POST', '/alert/accept', {});
    await clicked;
    assert.deepEqual(
      await app.exec(() =>
        [...document.querySelectorAll('#rich-editor .math-inline')].map((e) => [
          e.dataset.latex,
          e.getAttribute('contenteditable'),
          !!e.querySelector('.katex'),
        ]),
      ),
      [['y_1', 'false', true]],
    );
    assert.equal(await saveAndLoad(app), 'See $y_1$ here');

    const again = app.click('#rich-editor .math-inline');
    await nativeDialogText(app);
    await app.wd('POST', '/alert/text', { text: '   ' });
    await app.wd('POST', '/alert/accept', {});
    await again;
    assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor .math-inline').length), 0);
    await waitSaveStatus(app, 'Saved');
    // The spaces on either side of the removed formula show as one.
    assert.equal(await storedText(app), 'See here');
  });

  test('inline arithmetic on "="', async () => {
    const cases = [
      ['12+3', '12+3= 15'],
      ['12+3 ', '12+3 = 15'],
      ['1/0', '1/0= Infinity'],
      ['2*(3+4)', '2*(3+4)= 14'],
      ['0.1+0.2', '0.1+0.2= 0.30000000000000004'],
      ['0/0', '0/0='],
      ['1.2.3+4', '1.2.3+4='],
      ['42', '42='],
    ];
    for (const [typed, expected] of cases) {
      await newNote(app);
      await app.type('#rich-editor', typed);
      await app.type('#rich-editor', '=');
      assert.equal(
        await app.exec(() => document.getElementById('rich-editor').textContent.replace(/\u00a0/g, ' ')),
        expected,
        typed,
      );
    }
    await app.type('#rich-editor', 'x');
    assert.equal(
      await app.exec(() => document.getElementById('rich-editor').textContent),
      '42=x',
      'the caret stands after what was inserted',
    );
  });

  test('undo and redo', async () => {
    await newNote(app);
    // Undo right after opening does nothing.
    await app.pressKeys(Keys.Control, 'z');
    assert.equal(await editorHTML(app), '');
    await app.type('#rich-editor', 'alpha');
    await app.type('#rich-editor', ' '); // the space bar takes a snapshot before it types
    await app.type('#rich-editor', 'beta');
    // The editor changed after the newest snapshot ("alpha"), so undo goes to
    // the one below it, and redo brings back what stood before the undo.
    await app.pressKeys(Keys.Control, 'z');
    assert.equal(await app.exec(() => document.getElementById('rich-editor').textContent), '');
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(
      await app.exec(() => document.getElementById('rich-editor').textContent.replace(/\u00a0/g, ' ')),
      'alpha beta',
    );
    // The caret came back where it stood: typing goes on at the end.
    await app.type('#rich-editor', '!');
    assert.equal(
      await app.exec(() => document.getElementById('rich-editor').textContent.replace(/\u00a0/g, ' ')),
      'alpha beta!',
    );
    await waitSaveStatus(app, 'Saved');
    assert.equal((await storedText(app)).replace(/\u00a0/g, ' '), 'alpha beta!');
    // After an undo there is one step to redo: Ctrl+Y brings it back, and a
    // second Ctrl+Y has nothing left to bring.
    const text = () => app.exec(() => document.getElementById('rich-editor').textContent.replace(/\u00a0/g, ' '));
    await app.pressKeys(Keys.Control, 'z');
    const undone = await text();
    assert.notEqual(undone, 'alpha beta!');
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(await text(), 'alpha beta!');
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(await text(), 'alpha beta!', 'only one step was there to redo');
    // A new snapshot empties the redo stack: after typing, Ctrl+Y changes nothing.
    await app.pressKeys(Keys.Control, 'z');
    assert.equal(await text(), undone);
    await app.type('#rich-editor', 'x ');
    const typed = await text();
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(await text(), typed, 'nothing is left to redo');
    assert.equal(
      await app.exec(() => document.querySelectorAll('#selection-marker').length),
      0,
      'no marker is left behind',
    );
  });

  test('paste inserts only the plain text of what was copied', async () => {
    await newNote(app);
    await app.exec(() => {
      const d = document.createElement('div');
      d.id = 'scratch';
      d.contentEditable = 'true';
      d.innerHTML = '<h1>Big</h1><b>bold</b> <a href="https://example.com">link</a>';
      document.body.appendChild(d);
      const r = document.createRange();
      r.selectNodeContents(d);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      d.focus();
    });
    await app.pressKeys(Keys.Control, 'c');
    await app.exec(() => document.getElementById('scratch').remove());
    await app.click('#rich-editor');
    await app.pressKeys(Keys.Control, 'v');
    await app.waitFor(() => document.getElementById('rich-editor').textContent.includes('bold'));
    const html = await editorHTML(app);
    assert.doesNotMatch(html, /<(h1|b|a)\b/);
    assert.match(html, /Big/);
    await waitSaveStatus(app, 'Saved');
  });

  test('the outline lists h1 to h3, scrolls to them, and says when there are none', async () => {
    await openStoredNote(app, 'no headings here');
    await app.click('#tb-outline');
    assert.deepEqual(
      await app.exec(() => [
        document.getElementById('tb-outline').classList.contains('active'),
        document.getElementById('editor-outline').classList.contains('hidden'),
        document.getElementById('outline-content').innerHTML,
      ]),
      [true, false, '<div class="no-outline">No outline available</div>'],
    );
    const filler = Array.from({ length: 80 }, (_, i) => `line ${i}`).join('\n\n');
    await openStoredNote(app, `# One\n\n${filler}\n\n## Two\n\n#### Four\n\n### Three`);
    const entries = await app.exec(() =>
      [...document.querySelectorAll('#outline-content .outline-link')].map((e) => [e.className, e.textContent]),
    );
    assert.deepEqual(entries, [
      ['outline-link depth-1', 'One'],
      ['outline-link depth-2', 'Two'],
      ['outline-link depth-3', 'Three'],
    ]);
    assert.deepEqual(
      await app.exec(() =>
        [...document.querySelectorAll('#rich-editor h1, #rich-editor h2, #rich-editor h3')].map((h) => h.id),
      ),
      ['heading-ref-0', 'heading-ref-1', 'heading-ref-2'],
    );
    await app.click('#outline-content .outline-link.depth-3');
    await app.waitFor(() => {
      const h = document.getElementById('heading-ref-2').getBoundingClientRect();
      return h.top > 0 && h.bottom < window.innerHeight;
    });
    // The Markdown form drops the heading ids.
    assert.match(await saveAndLoad(app), /^# One\n\n/);
    await app.click('#tb-outline');
    assert.equal(await app.exec(() => document.getElementById('editor-outline').classList.contains('hidden')), true);
  });

  test('full screen hides the sidebar and the note list', async () => {
    await openStoredNote(app, 'text');
    await app.click('#btn-fullscreen-toggle');
    assert.deepEqual(
      await app.exec(() => [
        document.getElementById('app-screen').classList.contains('fullscreen-editor'),
        document.getElementById('btn-fullscreen-toggle').classList.contains('active'),
        document.getElementById('sidebar').getBoundingClientRect().width,
        document.getElementById('notes-list-pane').getBoundingClientRect().width,
      ]),
      [true, true, 0, 0],
    );
    await app.click('#btn-fullscreen-toggle');
    assert.equal(await app.exec(() => document.getElementById('sidebar').getBoundingClientRect().width > 0), true);
  });

  test('focus on the old default text empties the note and saves it', async () => {
    await openStoredNote(app, 'Start writing here...');
    await app.exec(() => document.getElementById('rich-editor').blur());
    await app.click('#rich-editor');
    await app.waitFor(() => document.getElementById('rich-editor').innerHTML === '');
    await waitSaveStatus(app, 'Saved');
    assert.equal(await storedText(app), '');
  });
});
