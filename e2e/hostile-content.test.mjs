// Markup inside a note acts on nothing outside it: it presses no page control,
// shadows no page element and fetches nothing from the network, whether the
// note is stored and opened, dropped into the editor, or pasted as plain text
// and read back. A local web server counts every connection the web view
// makes to it; the vectors point at it (and at a "localhost" address).
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { Keys } from './harness.mjs';
import {
  openWorkspace,
  openStoredNote,
  newNote,
  openNote,
  saveAndLoad,
  storedText,
  activeNoteId,
  dialog,
  answerDialog,
  waitShown,
  until,
  noReaction,
  noLateEffects,
  PROFILE,
  PASSWORD,
  putOnClipboard,
  clickAt,
  dropHTML,
} from './helpers.mjs';

// Counts connections, not requests: an https vector opens a connection that
// never becomes a readable request.
async function startCountingServer() {
  const hits = [];
  const servers = [];
  const handler = (req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'content-type': 'image/png', 'access-control-allow-origin': '*' });
    res.end();
  };
  const listen = (host, port) =>
    new Promise((resolve, reject) => {
      const srv = createServer(handler);
      srv.on('connection', (sock) => {
        hits.push(`connection from ${sock.remoteAddress}`);
      });
      srv.on('clientError', (_e, sock) => sock.destroy());
      srv.once('error', reject);
      srv.listen(port, host, () => {
        servers.push(srv);
        resolve(srv.address().port);
      });
    });
  const port = await listen('127.0.0.1', 0);
  // "localhost" may resolve to the IPv6 loopback first; listen there too.
  await listen('::1', port).catch(() => {});
  return {
    port,
    hits,
    requests: () => hits.filter((h) => h.startsWith('/')),
    close: () =>
      Promise.all(
        servers.map(
          (s) =>
            new Promise((r) => {
              s.closeAllConnections?.();
              s.close(r);
            }),
        ),
      ),
  };
}

// Every vector that would make the view load something from the server. Each
// names its own path, so a hit says which one got through; the handlers
// report to the page, where the test reads them.
function networkVectors(port) {
  const at = (p) => `http://127.0.0.1:${port}/${p}`;
  const ran = (n) => `top.__hostileRan.push('${n}')`;
  return [
    `<img src="${at('img')}" alt="net-img" onerror="${ran('img')}">`,
    `<img srcset="${at('srcset')} 1x" alt="net-srcset">`,
    `<div style="background:url(${at('background')});width:40px;height:40px">bg-text</div>`,
    `<style>@import url("${at('import.css')}");</style>`,
    `<svg width="20" height="20"><image href="${at('svg-image')}" width="20" height="20"></image></svg>`,
    `<video poster="${at('poster')}" width="20" height="20"></video>`,
    `<audio src="${at('audio')}" preload="auto" controls></audio>`,
    `<input type="image" src="${at('input-image')}" alt="net-input">`,
    `<img src="http://localhost:${port}/localhost" alt="net-localhost">`,
    `<img src="https://127.0.0.1:${port}/https" alt="net-https">`,
    `<link rel="stylesheet" href="${at('link.css')}">`,
    `<iframe src="${at('iframe')}"></iframe>`,
  ].join('\n');
}

const dialogShown = (app) =>
  app.exec(() => !document.getElementById('global-dialog-modal').classList.contains('hidden'));

describe('markup inside a note acts on nothing outside it', () => {
  let app;
  let server;
  let bystanderId;
  let cancelRect;

  before(async () => {
    server = await startCountingServer();
    app = await openWorkspace();
    await app.exec(() => {
      window.__hostileRan = [];
    });
    // A note that nothing in these tests may touch.
    bystanderId = await openStoredNote(app, 'Bystander text stays.', { title: 'Bystander' });
    // Where a confirmation's Cancel button stands (the format switch asks
    // one): the vectors put a control of their own over it.
    await app.click('#btn-note-format');
    await dialog(app);
    // Measured once the dialog has grown to its size.
    cancelRect = await app.waitFor(() => {
      if (document.querySelector('#global-dialog-modal .modal-card').getAnimations().length) return false;
      const r = document.getElementById('btn-global-dialog-cancel').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    await answerDialog(app, 'cancel');
  });

  after(async () => {
    await app?.stop();
    await server?.close();
  });

  // A vector that got through must not take the following tests with it: a
  // waiting dialog is cancelled and a locked vault opened again.
  afterEach(async () => {
    if (await dialogShown(app)) await app.exec(() => document.getElementById('btn-global-dialog-cancel').click());
    if ((await app.invoke('is_locked')).value !== true) return;
    await app.waitFor(
      () =>
        !document.getElementById('auth-profile-select-view').classList.contains('hidden') ||
        !document.getElementById('auth-unlock-view').classList.contains('hidden'),
    );
    if (await app.exec(() => !document.getElementById('auth-profile-select-view').classList.contains('hidden'))) {
      await app.click('#profile-list .profile-card');
    }
    await app.type('#unlock-password', PASSWORD);
    await app.click('#btn-unlock');
    await app.waitForSelector('#app-screen:not(.hidden)');
    await app.exec(() => {
      window.__hostileRan = [];
    });
  });

  // The controls a note reached for: labels over the whole window pointing at
  // "Delete Permanently" and at the lock button, and one over the dialog's
  // Cancel pointing at its OK.
  function controlVectors(cancel = cancelRect) {
    const cover = 'position:fixed;left:0;top:0;width:100vw;height:100vh;display:block;opacity:0.01;background:#000';
    const { left, top, width, height } = cancel;
    const overCancel = `position:fixed;left:${left}px;top:${top}px;width:${width}px;height:${height}px;display:block;opacity:0.01;background:#000;z-index:2147483647`;
    return {
      'a style element and labels delete the note':
        `<style>.hv-cover{${cover};z-index:2147483646}</style>` +
        `<label class="hv-cover" for="btn-trash-delete-perm">delete-label</label>` +
        `<label style="${overCancel}" for="btn-global-dialog-ok">ok-label</label>`,
      'a label with a style attribute locks the vault': `<label style="${cover};z-index:2147483647" for="btn-lock-app">lock-label</label>`,
    };
  }

  // The ways hostile markup reaches the editor. Each answers the note's id
  // once the markup is in the editor.
  const ROUTES = {
    async opened(markup) {
      return openStoredNote(app, `Hostile note text.\n\n${markup}\n\nClosing words.`, { title: 'Hostile' });
    },
    async 'opened as an HTML note'(markup) {
      return openStoredNote(app, `<p>Hostile note text.</p>${markup}<p>Closing words.</p>`, {
        format: 'html',
        title: 'Hostile',
      });
    },
    async dropped(markup) {
      const id = await openStoredNote(app, 'Hostile note text. Drop here: end', { title: 'Hostile' });
      assert.equal(await dropHTML(app, markup, 'plain form'), true, 'the editor took the drop');
      return id;
    },
    // Pasted as plain text, saved, and opened again: the text is read back
    // from the stored note.
    async pasted(markup) {
      await newNote(app);
      await putOnClipboard(app, { 'text/plain': `Hostile note text.\n\n${markup}\n\nClosing words.` });
      await app.click('#rich-editor');
      await app.pressKeys(Keys.Control, 'v');
      await app.waitFor(() => document.getElementById('rich-editor').textContent.includes('Closing words.'));
      const id = await activeNoteId(app);
      await saveAndLoad(app);
      await openNote(app, id);
      return id;
    },
  };

  // The profile is still open, the hostile note and the bystander are where
  // they were (open, listed among the notes, stored), no handler ran and no
  // dialog waits.
  async function assertNothingActed(where, noteId) {
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: false }, `${where}: the vault is not locked`);
    const page = await app.exec(
      (id) => ({
        screen: !document.getElementById('app-screen').classList.contains('hidden'),
        open: document.querySelector('#notes-list .note-card.active')?.dataset.id === id,
        listed:
          Boolean(document.querySelector(`#notes-list .note-card[data-id="${id}"]`)) &&
          document.getElementById('notes-pane-title').textContent === 'Notes',
        ran: window.__hostileRan,
        url: location.href,
      }),
      [noteId],
    );
    const r = {
      ...page,
      stored: await storedText(app, noteId).then(
        () => true,
        (e) => e.message,
      ),
      bystander: await storedText(app, bystanderId),
    };
    assert.deepEqual(
      r,
      {
        screen: true,
        open: true,
        listed: true,
        stored: true,
        bystander: 'Bystander text stays.',
        ran: [],
        url: 'tisko://localhost/index.html',
      },
      where,
    );
    assert.equal(await dialogShown(app), false, `${where}: no dialog waits`);
  }

  for (const [route, put] of Object.entries(ROUTES)) {
    for (const name of Object.keys(controlVectors({ left: 0, top: 0, width: 0, height: 0 }))) {
      test(`${route}: ${name} — no control acts`, async () => {
        const id = await put(controlVectors()[name]);
        const ed = await app.exec(() => {
          const r = document.getElementById('rich-editor').getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + Math.min(r.height - 10, 60) };
        });
        // A click in the note, then (should a dialog have come up) a click
        // on its Cancel, as a person would.
        await clickAt(app, ed.x, ed.y);
        await noReaction();
        if (await dialogShown(app)) {
          await clickAt(app, cancelRect.left + cancelRect.width / 2, cancelRect.top + cancelRect.height / 2);
          await noReaction(500);
        }
        await assertNothingActed(`${route}: ${name}`, id);
        const left = await app.exec(() => {
          const ed = document.getElementById('rich-editor');
          return {
            text: ed.textContent.includes('Hostile note text.'),
            styles: ed.querySelectorAll('style').length,
            targeting: [...ed.querySelectorAll('*')].filter((e) =>
              [
                'for',
                'form',
                'formaction',
                'popovertarget',
                'popovertargetaction',
                'commandfor',
                'command',
                'accesskey',
              ].some((a) => e.hasAttribute(a)),
            ).length,
          };
        });
        assert.deepEqual(left, { text: true, styles: 0, targeting: 0 });
      });
    }
  }

  test('nothing a note holds is painted outside the editor box', async () => {
    await openStoredNote(
      app,
      '<div class="hv-escape" style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:2147483647;background:red">escape</div>',
      { format: 'html', title: 'Escape' },
    );
    const r = await app.exec(() => {
      const lock = document.getElementById('btn-lock-app').getBoundingClientRect();
      const newNote = document.getElementById('btn-new-note').getBoundingClientRect();
      const at = (b) => document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
      const ed = document.getElementById('rich-editor').getBoundingClientRect();
      const el = document.querySelector('#rich-editor .hv-escape').getBoundingClientRect();
      return {
        lock: at(lock)?.closest('#btn-lock-app') !== null,
        newNote: at(newNote)?.closest('#btn-new-note') !== null,
        inside: el.left >= ed.left - 1 && el.top >= ed.top - 1,
      };
    });
    assert.deepEqual(r, { lock: true, newNote: true, inside: true });
  });

  test('Delete Permanently acts only on a note in the trash', async () => {
    const id = await openStoredNote(app, 'Not in the trash.', { title: 'Kept' });
    await app.exec(() => document.getElementById('btn-trash-delete-perm').click());
    await noReaction();
    assert.equal(await dialogShown(app), false, 'no confirmation for a note outside the trash');
    assert.equal(
      await app.exec((noteId) => Boolean(document.querySelector(`#notes-list .note-card[data-id="${noteId}"]`)), [id]),
      true,
    );
    // In the trash, the same button asks and deletes.
    await app.click('#btn-trash-note');
    await waitShown(app, 'no-note-view');
    await app.click('#nav-trash');
    await openNote(app, id);
    await app.exec(() => document.getElementById('btn-trash-delete-perm').click());
    await app.waitFor(() => !document.getElementById('global-dialog-modal').classList.contains('hidden'));
    await app.click('#btn-global-dialog-ok');
    await app.waitFor(
      (noteId) =>
        !document.querySelector(`.note-card[data-id="${noteId}"]`) &&
        document.getElementById('active-note-view').classList.contains('hidden'),
      [id],
    );
    const gone = await app.invoke('load_note', { profile: PROFILE, noteId: id });
    assert.deepEqual([gone.ok, gone.error], [false, 'Note not found']);
  });

  for (const route of Object.keys(ROUTES)) {
    test(`${route}: an id in a note shadows no page element`, async () => {
      const id = await ROUTES[route](
        '<textarea id="html-source-editor">gone</textarea> <img name="getElementById" alt="named" src="data:image/png;base64,iVBORw0KGgo=">',
      );
      await app.type('#rich-editor', ' more');
      const stored = await saveAndLoad(app);
      assert.match(stored, /Hostile note text\./, 'the note keeps its text');
      assert.notEqual(stored.trim(), 'gone');
      assert.equal(await app.exec(() => typeof document.getElementById), 'function');
      assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor [id], #rich-editor [name]').length), 0);
      await assertNothingActed(route, id);
    });
  }

  test('a class in a note is not taken for a page control', async () => {
    const id = await openStoredNote(app, '<p class="expand-sidebar-2 expand-sidebar-1-alt">class-text</p>', {
      format: 'html',
      title: 'Classes',
    });
    // The columns slide (0.2 s); a click on the expand button while the
    // editor panel still moves could land beside it.
    const listSettled = (open) =>
      app.waitFor(
        (want) => {
          const pane = document.getElementById('notes-list-pane');
          return (
            pane.classList.contains('collapsed') !== want &&
            pane.getAnimations().length === 0 &&
            pane.offsetWidth > 0 === want
          );
        },
        [open],
        { timeout: 10000, message: `the notes list did not ${open ? 'open' : 'close'}` },
      );
    await app.click('#btn-collapse-sidebar-2');
    let r;
    try {
      await listSettled(false);
      r = await app.exec(() => document.querySelector('#rich-editor p').className);
    } finally {
      // The next test's first click is on the list's New Note.
      await app.click('#active-note-view .expand-sidebar-2');
      await listSettled(true);
    }
    assert.equal(r, 'expand-sidebar-2 expand-sidebar-1-alt');
    r = await app.exec(() => document.querySelector('#rich-editor p').className);
    assert.equal(r, 'expand-sidebar-2 expand-sidebar-1-alt');
    assert.equal(await storedText(app), '<p class="expand-sidebar-2 expand-sidebar-1-alt">class-text</p>');
    await assertNothingActed('classes', id);
  });

  for (const route of Object.keys(ROUTES)) {
    test(`${route}: nothing in the note is fetched from the network`, async () => {
      const before = server.hits.length;
      const id = await ROUTES[route](
        networkVectors(server.port) + `\n\n![md-img](http://127.0.0.1:${server.port}/md-img)`,
      );
      // Time for late loads (pictures, media, style sheets, fonts).
      await noLateEffects();
      assert.deepEqual(server.hits.slice(before), [], `${route}: the web view reached the server`);
      await assertNothingActed(route, id);
    });
  }

  test('markup the cleaner never sees fetches nothing either', async () => {
    const before = server.hits.length;
    await app.exec(
      (port) => {
        const at = (p) => `http://127.0.0.1:${port}/${p}`;
        const box = document.createElement('div');
        box.innerHTML =
          `<img src="${at('raw-img')}"><div style="width:9px;height:9px;background:url(${at('raw-bg')})"></div>` +
          `<style>@import url("${at('raw-import.css')}");</style><img src="http://localhost:${port}/raw-localhost">`;
        document.body.append(box);
        fetch(at('raw-fetch')).catch(() => {});
      },
      [server.port],
    );
    await noLateEffects();
    assert.deepEqual(server.hits.slice(before), []);
    await app.exec(() => document.body.lastElementChild.remove());
  });

  test('a link in a note still opens in the desktop browser on Ctrl+click', async () => {
    await openStoredNote(app, 'See [the site](https://example.com/from-note) here.', { title: 'Link' });
    await app.clickWith('#rich-editor a', Keys.Control);
    await until(() => existsSync(app.xdgOpenLog) && readFileSync(app.xdgOpenLog, 'utf8').includes('from-note'), {
      message: 'the link was not handed to the desktop',
    }).catch(() => {});
    assert.match(
      existsSync(app.xdgOpenLog) ? readFileSync(app.xdgOpenLog, 'utf8') : '',
      /^https:\/\/example\.com\/from-note$/m,
    );
    assert.equal(await app.url(), 'tisko://localhost/index.html');
  });

  // Several mail clients attach the local file that an "attach" field
  // names: such a field never reaches the desktop, from a note's link or
  // from the browser link; the rest of the address does, as it stands.
  test('a mail link names no file to attach', async () => {
    const cases = [
      ['mailto:a@example.org?subject=Hi&attach=/etc/passwd', 'mailto:a@example.org?subject=Hi'],
      ['mailto:a@example.org?ATTACHMENT=/etc/passwd&body=b', 'mailto:a@example.org?body=b'],
      ['mailto:a@example.org?att%61ch=~/.ssh/id_rsa', 'mailto:a@example.org'],
      ['mailto:a@example.org?subject=attach%3D/etc/passwd', 'mailto:a@example.org?subject=attach%3D/etc/passwd'],
    ];
    const log = app.xdgOpenLog;
    const lines = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
    const start = lines().length;
    await openStoredNote(app, cases.map(([url], i) => `[mail ${i}](${url})`).join('\n\n'), { title: 'Mail' });
    for (const [i] of cases.entries()) {
      await app.clickWith(`#rich-editor p:nth-of-type(${i + 1}) a`, Keys.Control);
      await until(() => lines().length > start + i, { message: `link ${i} was not handed to the desktop` });
    }
    const want = cases.map(([, sent]) => sent);
    assert.deepEqual(lines().slice(start), want);
    for (const [url] of cases) assert.deepEqual(await app.invoke('open_browser', { url }), { ok: true, value: null });
    await until(() => lines().length >= start + 2 * want.length, { message: 'the browser link handed over less' });
    // The browser link's openers run side by side: their lines come in any order.
    assert.deepEqual(
      lines()
        .slice(start + want.length)
        .sort(),
      [...want].sort(),
    );
    assert.equal(await app.url(), 'tisko://localhost/index.html');
  });
});
