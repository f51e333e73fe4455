// Exports in the real program: each format goes through the desktop's save
// dialog (a recording stand-in zenity; the test's session bus has no portal)
// and lands on disk as the page built it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, Keys } from './harness.mjs';
import { buildHtmlExport, buildWordExport, escapeHTML } from '../src/main.js';

// Prints the path named in $XDG_RUNTIME_DIR/zenity-answer (the harness's data
// root), or ends as "cancelled" (status 1) when that file is empty; every
// call's arguments go to zenity.log, one call per line.
const zenity = `
log="$XDG_RUNTIME_DIR/zenity.log"
printf '%s\\t' "$@" >> "$log"; printf '\\n' >> "$log"
answer=$(cat "$XDG_RUNTIME_DIR/zenity-answer" 2>/dev/null)
[ -n "$answer" ] || exit 1
printf '%s\\n' "$answer"`;

describe('exports through the save dialog', () => {
  let app;
  let outDir;
  let title;
  const dialogCalls = () => (existsSync(join(app.root, 'zenity.log'))
    ? readFileSync(join(app.root, 'zenity.log'), 'utf8').split('\n').filter(Boolean).map((l) => l.split('\t').filter(Boolean))
    : []);
  const answer = (path) => writeFileSync(join(app.root, 'zenity-answer'), path);

  // Picks a menu item of the open note and waits for the dialog to be asked.
  async function exportVia(itemId) {
    const calls = dialogCalls().length;
    await app.click('#btn-more-actions');
    await app.waitForSelector('#' + itemId, { visible: true });
    await app.click('#' + itemId);
    for (let i = 0; i < 600 && dialogCalls().length === calls; i++) await new Promise((r) => setTimeout(r, 50));
    assert.equal(dialogCalls().length, calls + 1, 'the save dialog was shown once');
    return dialogCalls().at(-1);
  }

  async function waitForFile(path) {
    for (let i = 0; i < 200 && !existsSync(path); i++) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(path), path + ' written');
    // The page's console line comes after the write.
    return readFileSync(path);
  }

  const editorState = () => app.exec(() => {
    const ed = document.getElementById('rich-editor');
    return { html: ed.innerHTML, text: ed.innerText };
  });

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen', standIns: { zenity } });
    outDir = join(app.root, 'out');
    mkdirSync(outDir);
    await app.waitForSelector('#auth-create-profile-view', { visible: true });
    await app.type('#create-profile-name', 'eve');
    await app.type('#create-profile-password', 'pw');
    await app.type('#create-profile-password-confirm', 'pw' + Keys.Enter);
    await app.waitForSelector('#app-screen', { visible: true });
    await app.click('#btn-new-note');
    await app.waitFor(() => !document.getElementById('active-note-view').classList.contains('hidden'));
    await app.type('#note-title-input', 'plan & "café" <1>');
    await app.click('#rich-editor');
    await app.type('#rich-editor', 'Grüße aus Köln' + Keys.Enter + 'second line');
    await app.type('#rich-editor', ' end');
    title = 'Plan & "café" <1>';
    // Settled: the autosave has written the last keystroke and nothing is pending.
    for (let i = 0; i < 200; i++) {
      const index = JSON.parse((await app.invoke('load_index', { profile: 'eve' })).value);
      if (index[0]?.title === title && /end$/.test(index[0].excerpt)) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    await app.waitFor(() => document.querySelector('#note-save-status .status-indicator.saved'), [], { timeout: 10000 });
  });
  after(async () => { await app?.stop(); });

  test('Markdown, text, HTML, Word and JSON files hold what the page built', async () => {
    const index = JSON.parse((await app.invoke('load_index', { profile: 'eve' })).value);
    assert.equal(index.length, 1);
    const record = index[0];
    assert.equal(record.title, title);
    const stored = (await app.invoke('load_note', { profile: 'eve', noteId: record.id })).value;
    const ed = await editorState();

    const cases = [
      ['action-export-md', '.md', 'Markdown | *.md', stored],
      ['action-export-txt', '.txt', 'Text | *.txt', ed.text],
      ['action-export-html', '.html', 'HTML | *.html', buildHtmlExport(title, ed.html, escapeHTML)],
      ['action-export-word', '.doc', 'Word Document | *.doc', buildWordExport(title, ed.html, escapeHTML)],
      ['action-export-json', '.json', 'JSON | *.json', JSON.stringify({ metadata: record, content: stored }, null, 2)],
    ];
    for (const [item, suffix, filter, want] of cases) {
      const path = join(outDir, 'export' + suffix);
      answer(path);
      const args = await exportVia(item);
      assert.ok(args.includes('--filename=' + title + suffix), `${item}: suggested ${args}`);
      assert.ok(args.includes('--file-filter=' + filter), `${item}: filter ${args}`);
      const bytes = await waitForFile(path);
      assert.equal(bytes.toString('utf8'), want, item);
      assert.equal(bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf, suffix === '.doc', `${item}: byte-order mark`);
    }
    assert.match(stored, /Grüße aus Köln/);
    const html = readFileSync(join(outDir, 'export.html'), 'utf8');
    assert.match(html, /<title>Plan &amp; &quot;café&quot; &lt;1&gt;<\/title>/);
    // Nothing of the vault changed.
    assert.deepEqual(JSON.parse((await app.invoke('load_index', { profile: 'eve' })).value), index);
  });

  test('the PDF is a PDF, and the note\'s save indicator is left as it was', async () => {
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

  test('the PDF is made from the editor\'s nodes, never from its HTML parsed again', async () => {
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
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.exec(() => window.pdfHandlerRan === true), false);
    await app.exec(() => document.querySelector('#rich-editor > style').remove());
  });

  test('cancelling the dialog writes nothing and shows nothing', async () => {
    answer('');
    const before = readdirSync(outDir).sort();
    await app.exec(() => {
      document.getElementById('note-save-status').replaceChildren(Object.assign(document.createElement('span'), { id: 'indicator-probe' }));
    });
    for (const item of ['action-export-md', 'action-export-pdf', 'action-export-json']) {
      await exportVia(item);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await app.exec(() => document.getElementById('global-dialog-modal').classList.contains('hidden')), true);
    }
    assert.deepEqual(readdirSync(outDir).sort(), before);
    assert.equal(await app.exec(() => !!document.querySelector('#note-save-status #indicator-probe')), true);
  });

  test('a failed write is reported with the system\'s text', async () => {
    answer(join(outDir, 'no-such-folder', 'x.txt'));
    await exportVia('action-export-txt');
    const message = await app.waitFor(() => !document.getElementById('global-dialog-modal').classList.contains('hidden') &&
      document.getElementById('global-dialog-message').textContent);
    assert.equal(message, 'Failed to export file: Failed to write file: No such file or directory (os error 2)');
    assert.equal(await app.exec(() => document.getElementById('global-dialog-title').textContent), 'Alert');
    await app.click('#btn-global-dialog-ok');
    assert.equal(existsSync(join(outDir, 'no-such-folder')), false);
    rmSync(join(app.root, 'zenity-answer'), { force: true });
  });
});
