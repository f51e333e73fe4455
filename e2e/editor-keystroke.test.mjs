// What a keystroke and an autosave touch besides the text, in the real
// window: undo snapshots built from the blocks that changed, the card excerpt
// read from the note's first blocks, the save indicator left alone while it
// already says "Saving...", and the outline pane rebuilt only when the
// headings change.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Keys, sleep } from './harness.mjs';
import {
  openWorkspace,
  openStoredNote,
  saveAndLoad,
  indexOnDisk,
  activeNoteId,
  waitSaveStatus,
  saveStatus,
  putOnClipboard,
} from './helpers.mjs';
import { makeExcerpt } from '../src/page/notes/rules.js';

// The editor's text as the excerpt was read from it before it was read from
// the first blocks: the whole editor's innerText, or, with formulas in it, a
// copy of all of it laid out off screen with each formula as its LaTeX and
// no media. Run in the page.
function wholeRenderedText() {
  const editor = document.getElementById('rich-editor');
  const formulas = '.math-inline, .math-block, .katex-error[data-latex]';
  if (!editor.querySelector(formulas)) return editor.innerText || '';
  const inert = document.implementation.createHTMLDocument('');
  const copy = inert.importNode(editor, true);
  copy.removeAttribute('id');
  copy.removeAttribute('contenteditable');
  for (const media of copy.querySelectorAll('img, picture, video, audio, source')) media.remove();
  for (const el of copy.querySelectorAll(formulas)) {
    let latex = null;
    let block = false;
    if (el.classList.contains('math-inline')) latex = el.getAttribute('data-latex') ?? '';
    else if (el.hasAttribute('data-latex')) {
      latex = el.getAttribute('data-latex');
      block = el.classList.contains('math-block') || el.localName === 'div';
    }
    if (latex === null) continue;
    const text = inert.createElement(block ? 'div' : 'span');
    text.textContent = latex;
    el.replaceWith(text);
  }
  copy.style.cssText = 'position: fixed; left: -100000px; top: 0; visibility: visible;';
  document.body.append(copy);
  try {
    return copy.innerText || '';
  } finally {
    copy.remove();
  }
}

// Puts the caret (collapsed) at `offset` (-1: the end) in the node found by
// `find`, run in the page with the editor; `para` is there as window.__para.
function caretAt(app, find, offset = 0, para = 0) {
  return app.exec(
    (src, off, n) => {
      window.__para = n;
      const ed = document.getElementById('rich-editor');
      ed.focus();
      const node = new Function('ed', 'return (' + src + ')(ed)')(ed);
      const r = document.createRange();
      r.setStart(node, off < 0 ? (node.nodeType === 3 ? node.length : node.childNodes.length) : off);
      r.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    },
    [find.toString(), offset, para],
  );
}

// Records, in the page, the editor's HTML as each space key finds it.
const recordSpaces = (app) =>
  app.exec(() => {
    window.__beforeSpace = [];
    if (window.__spaceWatch) return;
    window.__spaceWatch = true;
    window.addEventListener(
      'keydown',
      (e) => {
        if (e.key === ' ') window.__beforeSpace.push(document.getElementById('rich-editor').innerHTML);
      },
      true,
    );
  });
const beforeSpace = (app, i) => app.exec((n) => window.__beforeSpace.at(n), [i]);

// Puts the caret at the end of the editor's `n`th paragraph.
const caretAtEndOf = (app, n) =>
  caretAt(
    app,
    (ed) => {
      const p = ed.querySelectorAll('p')[window.__para];
      return p.lastChild;
    },
    -1,
    n,
  );

describe('editing a note', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  test('undo goes back to exactly the text a space found, whatever changed in other blocks', async () => {
    await openStoredNote(app, 'first para\n\nsecond para\n\nthird para\n\n- item\n\n| a | b |\n|---|---|\n| c | d |');
    await recordSpaces(app);
    await caretAtEndOf(app, 0);
    await app.type('#rich-editor', 'abc ');
    await caretAtEndOf(app, 2);
    await app.type('#rich-editor', 'def ');
    const typed = await app.exec(() => document.getElementById('rich-editor').innerHTML);
    await app.pressKeys(Keys.Control, 'z');
    assert.equal(await app.exec(() => document.getElementById('rich-editor').innerHTML), await beforeSpace(app, 0));
    await app.pressKeys(Keys.Control, 'y');
    assert.equal(await app.exec(() => document.getElementById('rich-editor').innerHTML), typed);
    // A snapshot of the blocks as they are now, kept for the next ones.
    await app.type('#rich-editor', ' ');
    // A block taken out of the editor, changed while out (where no change is
    // seen) and put back: the next snapshot holds it as it is now.
    await app.exec(async () => {
      const p = document.querySelectorAll('#rich-editor p')[1];
      p.remove();
      await new Promise((r) => setTimeout(r, 30));
      p.firstChild.appendData(' changed while out');
      await new Promise((r) => setTimeout(r, 30));
      document.querySelector('#rich-editor ul').before(p);
    });
    await caretAtEndOf(app, 0);
    await app.type('#rich-editor', ' ghi jkl');
    // Undo goes to the snapshot below the newest: the first of these spaces.
    await app.pressKeys(Keys.Control, 'z');
    const restored = await app.exec(() => document.getElementById('rich-editor').innerHTML);
    assert.equal(restored, await beforeSpace(app, -2));
    assert.match(restored, /changed while out/);
  });

  test('a snapshot a tool takes right after its change holds the change', async () => {
    // A paste splits the paragraph it goes into and leaves the caret in the
    // last new one; its second snapshot comes in the same task.
    await openStoredNote(app, 'alpha beta\n\ngamma');
    await recordSpaces(app);
    await putOnClipboard(app, { 'text/plain': 'one\n\ntwo' });
    await caretAt(app, (ed) => ed.querySelector('p').firstChild, 5);
    await app.pressKeys(Keys.Control, 'v');
    await app.waitFor(() => document.getElementById('rich-editor').textContent.includes('two'));
    const pasted = await app.exec(() => document.getElementById('rich-editor').innerHTML);
    await app.type('#rich-editor', 'x ');
    // Undo goes to the snapshot below the space's: the one after the paste.
    await app.pressKeys(Keys.Control, 'z');
    assert.equal(await app.exec(() => document.getElementById('rich-editor').innerHTML), pasted);
  });

  // Notes whose first hundred characters of text come from many small
  // blocks, or from blocks whose text is laid out in ways of their own.
  const filler = Array.from({ length: 40 }, (_, i) => `Filler paragraph ${i} with some words in it.`).join('\n\n');
  const excerptCases = [
    ['short blocks', Array.from({ length: 60 }, (_, i) => `word${i}`).join('\n\n')],
    ['line breaks', 'one  \ntwo  \nthree  \n' + Array.from({ length: 30 }, (_, i) => `l${i}  \nx`).join('\n\n')],
    ['lists', '- a\n- b\n  - nested\n  - more\n\n1. one\n2. two\n\n- [ ] task\n- [x] done\n\n' + filler],
    ['a table first', '| h1 | h2 | h3 |\n|---|---|---|\n| a | b | c |\n| d | e | f |\n\n' + filler],
    ['headings', '# T\n\n## S\n\n### U\n\n#### V\n\n' + Array.from({ length: 30 }, (_, i) => `## h${i}`).join('\n\n')],
    ['pictures', '![a photo](media://file_0_aaa)\n\nword ![b](media://file_0_bbb) word\n\n' + filler],
    ['formulas', 'Inline $x^2 + y_1$ and more\n\n$$\n\\frac{a}{b}\n$$\n\n$\\badcommand{$ broken\n\n' + filler],
    ['a picture and formulas', '![p](media://file_0_ccc)\n\n$e=mc^2$ text\n\n' + filler],
    [
      'white space',
      '   lead\n\n&nbsp;&nbsp;spaced&nbsp;\n\n\tTab\n\n```\n  indented   code\n    more\n```\n\n' + filler,
    ],
    ['marks only at first', '***\n\n---\n\n# #\n\n' + filler],
    ['a quote and code', '> quoted *line*\n\n`code_span` and_snake\n\n' + filler],
  ];
  for (const [what, text] of excerptCases) {
    test(`the stored excerpt is the one the whole text gives: ${what}`, async () => {
      const id = await openStoredNote(app, text);
      assert.ok((await app.exec(() => document.getElementById('rich-editor').childNodes.length)) >= 16, what);
      await app.exec(() => {
        const ed = document.getElementById('rich-editor');
        ed.focus();
        const r = document.createRange();
        r.selectNodeContents(ed.lastElementChild);
        r.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(r);
      });
      await app.type('#rich-editor', ' end');
      await saveAndLoad(app);
      const full = await app.exec(wholeRenderedText);
      const record = (await indexOnDisk(app)).find((n) => n.id === id);
      assert.equal(record.excerpt, makeExcerpt(full), what);
    });
  }

  test('the save indicator is drawn once while it says "Saving..."', async () => {
    await openStoredNote(app, 'some text');
    await caretAtEndOf(app, 0);
    await app.type('#rich-editor', 'a');
    await waitSaveStatus(app, 'Saving...');
    await app.exec(() => {
      window.__statusChanges = 0;
      window.__statusWatch = new MutationObserver((rs) => {
        window.__statusChanges += rs.length;
      });
      window.__statusWatch.observe(document.getElementById('note-save-status'), {
        childList: true,
        subtree: true,
        characterData: true,
        attributes: true,
      });
    });
    for (const ch of 'bcd ef') {
      await app.type('#rich-editor', ch);
      await sleep(30);
    }
    assert.equal(
      await app.exec(() => window.__statusChanges),
      0,
      'typing on while it says "Saving..." changes nothing',
    );
    await waitSaveStatus(app, 'Saved');
    assert.equal(
      await app.exec(() => {
        window.__statusWatch.disconnect();
        return window.__statusChanges > 0;
      }),
      true,
    );
    assert.equal(await saveStatus(app), 'Saved');
    assert.ok(await activeNoteId(app));
  });

  test('the outline is rebuilt only when the headings change, and then follows them', async () => {
    await openStoredNote(app, '# One\n\nbody text\n\n## Two\n\nmore text');
    await app.click('#tb-outline');
    const entries = () =>
      app.exec(() =>
        [...document.querySelectorAll('#outline-content .outline-link')].map((e) => [e.className, e.textContent]),
      );
    assert.deepEqual(await entries(), [
      ['outline-link depth-1', 'One'],
      ['outline-link depth-2', 'Two'],
    ]);
    await app.exec(() => {
      window.__firstEntry = document.querySelector('#outline-content .outline-link');
    });
    await caretAt(app, (ed) => ed.querySelector('p').firstChild, 4);
    await app.type('#rich-editor', ' typed');
    assert.equal(
      await app.exec(() => document.querySelector('#outline-content .outline-link') === window.__firstEntry),
      true,
      'typing in a paragraph leaves the outline as it was',
    );
    // Typing in a heading renames its entry.
    await caretAt(app, (ed) => ed.querySelector('h2').firstChild, 3);
    await app.type('#rich-editor', 'X');
    assert.deepEqual(await entries(), [
      ['outline-link depth-1', 'One'],
      ['outline-link depth-2', 'TwoX'],
    ]);
    // A new heading from the toolbar joins the outline, in its place.
    await caretAt(app, (ed) => ed.querySelector('p').firstChild, 0);
    await app.click('#tb-h3');
    assert.deepEqual(await entries(), [
      ['outline-link depth-1', 'One'],
      ['outline-link depth-3', 'body typed text'],
      ['outline-link depth-2', 'TwoX'],
    ]);
    assert.deepEqual(
      await app.exec(() =>
        [...document.querySelectorAll('#rich-editor h1, #rich-editor h2, #rich-editor h3')].map((h) => h.id),
      ),
      ['heading-ref-0', 'heading-ref-1', 'heading-ref-2'],
    );
    // A heading replaced by another with the same text: its entry is drawn
    // again, for the new one.
    await app.exec(() => {
      window.__firstEntry = document.querySelector('#outline-content .outline-link');
      const h = document.querySelector('#rich-editor h1');
      const twin = document.createElement('h1');
      twin.textContent = 'One';
      h.replaceWith(twin);
    });
    await caretAt(app, (ed) => ed.querySelector('h2').firstChild, 0);
    await app.type('#rich-editor', 'Y');
    assert.deepEqual(
      await app.exec(() => [
        document.querySelector('#rich-editor h1').id,
        document.querySelector('#outline-content .outline-link') !== window.__firstEntry,
      ]),
      ['heading-ref-0', true],
    );
    await app.click('#tb-outline');
  });
});
