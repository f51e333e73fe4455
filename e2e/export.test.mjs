// Exports in the real program: each format goes through the desktop's save
// dialog (a recording stand-in zenity; the test's session bus has no portal)
// and lands on disk as the page built it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, Keys } from './harness.mjs';
import {
  createProfile,
  indexOnDisk,
  zenityStandIn,
  answerSaveDialog,
  saveDialogCalls,
  chooseNoteAction,
  until,
  noLateEffects,
} from './helpers.mjs';

// What a finished export writes to the page's console.
const EXPORTED = 'File exported successfully to: ';

const literally = (text) => new RegExp(text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
const lines = (...parts) =>
  new RegExp('^' + parts.map((p) => (p instanceof RegExp ? p.source : literally(p).source)).join('\\n') + '$');

// The HTML page and the Word document around a note: its title, escaped, as
// the page's title and heading, and the editor's HTML unchanged (their exact
// frames are the page's own unit tests').
const htmlExport = (title, body) =>
  lines(
    '<!DOCTYPE html>',
    '<html>',
    '  <head>',
    `    <title>${title}</title>`,
    '    <meta charset="utf-8">',
    '    <style>',
    /[^<]*/,
    '    </style>',
    '  </head>',
    '  <body>',
    `    <h1>${title}</h1>`,
    `    <div>${body}</div>`,
    '  </body>',
    '</html>',
  );
const wordExport = (title, body) =>
  lines(
    '\uFEFF',
    / {4}<html xmlns:o='[^']*' xmlns:w='[^']*' xmlns='[^']*'>/,
    '      <head>',
    `        <title>${title}</title>`,
    '        <meta charset="utf-8">',
    '      </head>',
    '      <body>',
    `        <h1>${title}</h1>`,
    `        <div>${body}</div>`,
    '      </body>',
    '    </html>',
    '  ',
  );

describe('exports through the save dialog', () => {
  let app;
  let outDir;
  let title;
  const answer = (path) => answerSaveDialog(app, path);

  // Picks a menu item of the open note and waits for the dialog to be asked;
  // answers the arguments it was asked with.
  async function exportVia(itemId) {
    const calls = saveDialogCalls(app).length;
    await chooseNoteAction(app, itemId);
    await until(() => saveDialogCalls(app).length > calls, { timeout: 30000, message: `${itemId}: no save dialog` });
    assert.equal(saveDialogCalls(app).length, calls + 1, 'the save dialog was shown once');
    return saveDialogCalls(app).at(-1);
  }

  // The file's bytes once the page has reported it written.
  async function waitForFile(path) {
    await until(() => app.log().includes(EXPORTED + path), { timeout: 30000, message: `${path} was not written` });
    return readFileSync(path);
  }

  const editorState = () =>
    app.exec(() => {
      const ed = document.getElementById('rich-editor');
      return { html: ed.innerHTML, text: ed.innerText };
    });

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen', standIns: { zenity: zenityStandIn } });
    outDir = join(app.root, 'out');
    mkdirSync(outDir);
    await createProfile(app, 'eve', 'pw');
    await app.click('#btn-new-note');
    await app.waitFor(() => !document.getElementById('active-note-view').classList.contains('hidden'));
    await app.type('#note-title-input', 'plan & "café" <1>');
    await app.click('#rich-editor');
    await app.type('#rich-editor', 'Grüße aus Köln' + Keys.Enter + 'second line');
    await app.type('#rich-editor', ' end');
    title = 'Plan & "café" <1>';
    // Settled: the autosave has written the last keystroke and nothing is pending.
    await until(
      async () => {
        const [record] = await indexOnDisk(app, 'eve');
        return record?.title === title && /end$/.test(record.excerpt);
      },
      { timeout: 20000, interval: 100, message: 'the typed note was not saved' },
    );
    await app.waitFor(() => document.querySelector('#note-save-status .status-indicator.saved'), [], {
      timeout: 10000,
    });
  });
  after(async () => {
    await app?.stop();
  });

  test('Markdown, text, HTML, Word and JSON files hold what the page built', async () => {
    const index = JSON.parse((await app.invoke('load_index', { profile: 'eve' })).value);
    assert.equal(index.length, 1);
    const record = index[0];
    assert.equal(record.title, title);
    const stored = (await app.invoke('load_note', { profile: 'eve', noteId: record.id })).value;
    const ed = await editorState();
    const escaped = 'Plan &amp; &quot;café&quot; &lt;1&gt;';

    const cases = [
      ['action-export-md', '.md', 'Markdown | *.md', stored],
      ['action-export-txt', '.txt', 'Text | *.txt', ed.text],
      ['action-export-html', '.html', 'HTML | *.html', htmlExport(escaped, ed.html)],
      ['action-export-word', '.doc', 'Word Document | *.doc', wordExport(escaped, ed.html)],
      ['action-export-json', '.json', 'JSON | *.json', JSON.stringify({ metadata: record, content: stored }, null, 2)],
    ];
    for (const [item, suffix, filter, want] of cases) {
      const path = join(outDir, 'export' + suffix);
      answer(path);
      const args = await exportVia(item);
      assert.ok(args.includes('--filename=' + title + suffix), `${item}: suggested ${args}`);
      assert.ok(args.includes('--file-filter=' + filter), `${item}: filter ${args}`);
      const bytes = await waitForFile(path);
      if (want instanceof RegExp) assert.match(bytes.toString('utf8'), want, item);
      else assert.equal(bytes.toString('utf8'), want, item);
      assert.equal(
        bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf,
        suffix === '.doc',
        `${item}: byte-order mark`,
      );
    }
    assert.match(stored, /Grüße aus Köln/);
    const html = readFileSync(join(outDir, 'export.html'), 'utf8');
    assert.match(html, /<title>Plan &amp; &quot;café&quot; &lt;1&gt;<\/title>/);
    // Nothing of the vault changed.
    assert.deepEqual(JSON.parse((await app.invoke('load_index', { profile: 'eve' })).value), index);
  });

  test("the PDF is a PDF, and the note's save indicator is left as it was", async () => {
    // A marker in the indicator shows whether the export put back what was there.
    await app.exec(() => {
      const probe = document.createElement('span');
      probe.id = 'indicator-probe';
      document.getElementById('note-save-status').replaceChildren(probe);
    });
    const path = join(outDir, 'export.pdf');
    answer(path);
    const args = await exportVia('action-export-pdf');
    assert.ok(args.includes('--filename=' + title + '.pdf'));
    assert.ok(args.includes('--file-filter=PDF | *.pdf'));
    const bytes = await waitForFile(path);
    assert.equal(bytes.subarray(0, 4).toString('latin1'), '%PDF');
    assert.ok(bytes.length > 1000);
    assert.match(bytes.subarray(-8).toString('latin1'), /%%EOF/);
    assert.equal(await app.exec(() => !!document.querySelector('#note-save-status #indicator-probe')), true);
  });

  test("the PDF is made from the editor's nodes, never from its HTML parsed again", async () => {
    // As a tree this is a style element holding text; written out as HTML and
    // parsed again it would become a picture whose error handler runs.
    await app.exec(() => {
      const style = document.createElement('style');
      style.textContent = '</style><img src="missing.png" onerror="window.pdfHandlerRan = true">';
      document.getElementById('rich-editor').appendChild(style);
    });
    const path = join(outDir, 'nodes.pdf');
    answer(path);
    await exportVia('action-export-pdf');
    await waitForFile(path);
    await noLateEffects(500); // the picture's error handler would have run by now
    assert.equal(await app.exec(() => window.pdfHandlerRan === true), false);
    await app.exec(() => document.querySelector('#rich-editor > style').remove());
  });

  test('cancelling the dialog writes nothing and shows nothing', async () => {
    answer('');
    const before = readdirSync(outDir).sort();
    await app.exec(() => {
      document
        .getElementById('note-save-status')
        .replaceChildren(Object.assign(document.createElement('span'), { id: 'indicator-probe' }));
    });
    for (const item of ['action-export-md', 'action-export-pdf', 'action-export-json']) {
      await exportVia(item);
      await noLateEffects(300); // a write or an alert would have followed the dialog by now
      assert.equal(
        await app.exec(() => document.getElementById('global-dialog-modal').classList.contains('hidden')),
        true,
      );
    }
    assert.deepEqual(readdirSync(outDir).sort(), before);
    assert.equal(await app.exec(() => !!document.querySelector('#note-save-status #indicator-probe')), true);
  });

  test("a failed write is reported with the system's text", async () => {
    answer(join(outDir, 'no-such-folder', 'x.txt'));
    await exportVia('action-export-txt');
    const message = await app.waitFor(
      () =>
        !document.getElementById('global-dialog-modal').classList.contains('hidden') &&
        document.getElementById('global-dialog-message').textContent,
    );
    assert.equal(message, 'Failed to export file: Failed to write file: No such file or directory (os error 2)');
    assert.equal(await app.exec(() => document.getElementById('global-dialog-title').textContent), 'Alert');
    await app.click('#btn-global-dialog-ok');
    assert.equal(existsSync(join(outDir, 'no-such-folder')), false);
    rmSync(join(app.root, 'zenity-answer'), { force: true });
  });
});
