// No script inside a note ever runs: markup that tries, in Markdown notes and
// HTML notes, opened, switched through the source view, pasted and dropped,
// is shown without the parts that would run, and nothing it names is called.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Keys } from './harness.mjs';
import { openWorkspace, openStoredNote, newNote, saveAndLoad, noLateEffects, putOnClipboard } from './helpers.mjs';

// Every payload reports to the test page and then tries a command: if any
// ran, __xss is not empty and the vault is locked.
const P = (n) => `top.__xssRun(${n})`;
const VECTORS = [
  `<img src="x" alt="kept-img" onerror="${P(1)}">`,
  `<svg onload="${P(2)}"><circle r="1"></circle></svg>`,
  `<a class="v-link" href="javascript:${P(3)}">kept-link</a>`,
  `<a class="v-link" href=" JaVa&#x09;ScRiPt:${P(4)}">tab-link</a>`,
  `<iframe srcdoc="<script>${P(5)}</script>"></iframe>`,
  `<iframe src="javascript:${P(6)}"></iframe>`,
  `<script>${P(7)}</script>`,
  `<object data="data:text/html,<script>${P(8)}</script>"></object>`,
  `<embed src="data:text/html,<script>${P(9)}</script>">`,
  `<svg><animate onbegin="${P(10)}" attributeName="x" dur="1s"></animate></svg>`,
  `<svg><a class="v-svg-link"><animate attributeName="href" values="javascript:${P(11)}"></animate><set attributeName="href" to="javascript:${P(11)}"></set><text y="20">svg-link</text></a></svg>`,
  `<details open ontoggle="${P(12)}"><summary>kept-details</summary>d</details>`,
  `<video><source onerror="${P(13)}"></video>`,
  `<noscript><p title="</noscript><img src=x onerror=${P(14)}>"></p></noscript>`,
  `<math><mtext><table><mglyph><style><img src=x onerror=${P(15)}></style></mglyph></table></mtext></math>`,
  `<form action="javascript:${P(16)}"><button class="v-button" formaction="javascript:${P(16)}">go</button></form>`,
  `<meta http-equiv="refresh" content="0;url=javascript:${P(17)}">`,
  `<base href="javascript:${P(18)}//">`,
  `<input class="v-input" autofocus onfocus="${P(19)}">`,
  `<marquee onstart="${P(20)}">m</marquee>`,
  `<img src="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==" onload="${P(21)}">`,
  `<template><img src=x onerror="${P(22)}"></template>`,
  `<div style="color: green" onmouseover="${P(23)}">kept-div</div>`,
].join('\n');
const MARKDOWN_VECTORS = `Text before.\n\n[md-link](javascript:${P(30)}) ![md-img](javascript:${P(31)})\n\n${VECTORS}\n\nText after.`;

describe('script in note content never runs', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
    await app.exec(() => {
      window.__xss = [];
      window.__xssRun = (n) => {
        window.__xss.push(n);
        window.NativeShell.invoke('lock', {});
      };
    });
  });
  after(async () => {
    await app?.stop();
  });

  // Clicks every link and button the vectors left, waits for late handlers
  // (failed pictures, animations, frames), then checks that nothing ran and
  // that the editor holds none of the parts that could run.
  async function assertInert(where) {
    for (const css of ['#rich-editor .v-link', '#rich-editor .v-button', '#rich-editor .v-svg-link text']) {
      const found = await app.findAll(css);
      for (const el of found) await app.click(el).catch(() => {});
    }
    await noLateEffects(1200);
    const r = await app.exec(() => {
      const ed = document.getElementById('rich-editor');
      const all = [...ed.querySelectorAll('*')];
      // An address as a browser reads its scheme: with every control
      // character and space dropped.
      // eslint-disable-next-line no-control-regex
      const bare = (value) => value.replace(/[\u0000-\u0020]/g, '');
      return {
        ran: window.__xss,
        handlers: all.filter((e) => e.getAttributeNames().some((n) => /^on/i.test(n))).map((e) => e.localName),
        dangerous: all
          .filter((e) => /^(script|iframe|frame|object|embed|base|meta|link|noscript|animate|set)$/i.test(e.localName))
          .map((e) => e.localName),
        scriptAddresses: all
          .filter((e) =>
            ['href', 'xlink:href', 'src', 'action', 'formaction', 'data'].some((a) =>
              /^\s*(javascript|vbscript):|^data:text/i.test(bare(e.getAttribute(a) || '')),
            ),
          )
          .map((e) => e.localName),
        srcdoc: all.filter((e) => e.hasAttribute('srcdoc')).length,
        url: location.href,
        unlocked: !document.getElementById('app-screen').classList.contains('hidden'),
      };
    });
    assert.deepEqual(r.ran, [], `${where}: no payload ran`);
    assert.deepEqual([r.handlers, r.dangerous, r.scriptAddresses, r.srcdoc], [[], [], [], 0], where);
    assert.equal(r.url, 'tisko://localhost/index.html', `${where}: the view did not navigate`);
    assert.equal(r.unlocked, true, `${where}: the profile is still open`);
    const locked = await app.invoke('is_locked');
    assert.deepEqual(locked, { ok: true, value: false }, `${where}: no command was called`);
  }

  test('a Markdown note with script in it, opened', async () => {
    await openStoredNote(app, MARKDOWN_VECTORS);
    await assertInert('Markdown note');
    const kept = await app.exec(() => {
      const ed = document.getElementById('rich-editor');
      return [
        ed.textContent.includes('Text before.'),
        ed.textContent.includes('Text after.'),
        !!ed.querySelector('img[alt="kept-img"]'),
        [...ed.querySelectorAll('a')].map((a) => a.textContent).filter((t) => /link/.test(t)),
        !!ed.querySelector('details'),
        ed.querySelector('div[style]')?.textContent,
      ];
    });
    assert.deepEqual(kept, [true, true, true, ['md-link', 'kept-link', 'tab-link', 'svg-link'], true, 'kept-div']);
  });

  test('an HTML note with script in it, opened', async () => {
    await openStoredNote(app, VECTORS, { format: 'html' });
    await assertInert('HTML note');
    assert.equal(await app.exec(() => !!document.querySelector('#rich-editor img[alt="kept-img"]')), true);
  });

  test('script typed into the source view of an HTML note does not run when shown', async () => {
    await openStoredNote(app, '<p>safe</p>', { format: 'html' });
    await app.click('#btn-toggle-html-source');
    await app.exec(
      (v) => {
        document.getElementById('html-source-editor').value = v;
      },
      [VECTORS],
    );
    await app.type('#html-source-editor', ' ');
    await app.click('#btn-toggle-html-source');
    await assertInert('source view');
    // Saved, the note keeps the cleaned markup only.
    const saved = await saveAndLoad(app);
    assert.doesNotMatch(saved, /onerror|onload|<script|<iframe|javascript:/i);
  });

  test('pasted markup arrives as its plain text only', async () => {
    await newNote(app);
    // Puts the vectors on the real clipboard as HTML, with a plain-text form.
    await putOnClipboard(app, { 'text/html': VECTORS, 'text/plain': 'pasted plain text' });
    await app.click('#rich-editor');
    await app.pressKeys(Keys.Control, 'v');
    await app.waitFor(() => document.getElementById('rich-editor').textContent.includes('pasted plain text'));
    assert.equal(await app.exec(() => document.getElementById('rich-editor').children.length), 0);
    await assertInert('paste');
  });

  test('dropped markup is cleaned; drops elsewhere never reach the web view', async () => {
    await openStoredNote(app, 'Drop here: end');
    const r = await app.exec(
      (html) => {
        const ed = document.getElementById('rich-editor');
        const p = ed.querySelector('p');
        const box = p.getBoundingClientRect();
        const drop = (target, data, x, y) => {
          const dt = new DataTransfer();
          for (const [type, value] of Object.entries(data)) dt.setData(type, value);
          const ev = new DragEvent('drop', {
            dataTransfer: dt,
            clientX: x,
            clientY: y,
            bubbles: true,
            cancelable: true,
          });
          target.dispatchEvent(ev);
          return ev.defaultPrevented;
        };
        const inEditor = drop(p, { 'text/html': html, 'text/plain': 'x' }, box.right - 2, box.top + box.height / 2);
        const onList = drop(
          document.getElementById('notes-list'),
          { 'text/uri-list': 'https://example.com/', 'text/plain': 'https://example.com/' },
          300,
          300,
        );
        return { inEditor, onList };
      },
      [VECTORS],
    );
    assert.deepEqual(r, { inEditor: true, onList: true });
    assert.equal(
      await app.exec(() => !!document.querySelector('#rich-editor img[alt="kept-img"]')),
      true,
      'the dropped markup was inserted',
    );
    await assertInert('drop');
  });
});
