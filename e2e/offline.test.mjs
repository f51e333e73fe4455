// The web view reaches no other host but the web-font service its style sheet
// names, and that one only for the style sheet and its fonts, never for
// anything a note names. The program's http and https traffic is sent
// through a local proxy here (the desktop's proxy settings, given in the
// environment), so every host it tries to reach shows up as a request to
// that proxy, and the real network is never touched.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, removeDataRoot, sleep } from './harness.mjs';
import { createProfile, noLateEffects, openStoredNote, until } from './helpers.mjs';

// A proxy that records the host of every request and answers none of them.
async function startRecordingProxy() {
  const hosts = [];
  const srv = createServer((req, res) => {
    hosts.push(new URL(req.url, 'http://unknown').host);
    res.writeHead(502);
    res.end();
  });
  srv.on('connect', (req, sock) => {
    hosts.push(req.url);
    sock.destroy();
  });
  await new Promise((r) => srv.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${srv.address().port}`;
  // WebKitWebDriver talks to the program on the loopback: never through it.
  const local = '127.0.0.1,localhost,::1';
  const env = {
    http_proxy: url,
    https_proxy: url,
    HTTP_PROXY: url,
    HTTPS_PROXY: url,
    no_proxy: local,
    NO_PROXY: local,
  };
  return {
    hosts,
    env,
    close: () =>
      new Promise((r) => {
        srv.closeAllConnections?.();
        srv.close(r);
      }),
  };
}

// A local server counting every request that reaches it.
async function startCountingServer() {
  const paths = [];
  const srv = createServer((req, res) => {
    paths.push(req.url);
    res.end();
  });
  await new Promise((r) => srv.listen(0, '127.0.0.1', r));
  return {
    paths,
    port: srv.address().port,
    close: () =>
      new Promise((r) => {
        srv.closeAllConnections?.();
        srv.close(r);
      }),
  };
}

// Asks the page for pictures, a style sheet and a fetch at each address.
function requestFromPage(app, urls) {
  return app.exec(
    (list) => {
      for (const u of list) {
        new Image().src = u;
        const link = document.createElement('link');
        link.rel = 'stylesheet';
        link.href = u + '.css';
        document.head.append(link);
        fetch(u + '.json').catch(() => {});
      }
    },
    [urls],
  );
}

const storeDir = (app) => join(app.cacheHome, 'com.tisko.notes.webview', 'content-filters');

describe('the web view reaches no other host', () => {
  test('only the web-font service gets through, and only for the style sheet and its fonts', async () => {
    const proxy = await startRecordingProxy();
    const app = await startApp({ waitFor: '#auth-screen', env: proxy.env });
    try {
      // The page's own style sheet asks the font service for its families.
      await until(() => proxy.hosts.includes('fonts.googleapis.com:443'), {
        message: 'the style sheet asked for no fonts',
      });
      await noLateEffects(1000);
      const fromStart = proxy.hosts.length;
      // Pictures, style sheets and fetches elsewhere, and anything but a font at the fonts' host, stay home.
      await requestFromPage(app, ['https://example.com/a', 'http://example.org/b', 'https://fonts.gstatic.com/s/c']);
      await noLateEffects(2000);
      assert.deepEqual(proxy.hosts.slice(fromStart), []);
      // A font the page loads from that host goes out.
      await app.exec(() => {
        new FontFace('Probe', 'url(https://fonts.gstatic.com/s/probe.woff2)').load().catch(() => {});
      });
      await until(() => proxy.hosts.slice(fromStart).includes('fonts.gstatic.com:443'), {
        message: 'the font was not asked for',
      });
      assert.deepEqual([...new Set(proxy.hosts)].sort(), ['fonts.googleapis.com:443', 'fonts.gstatic.com:443']);
    } finally {
      await app.stop();
      await proxy.close();
    }
  });

  test('a note naming the web-font hosts fetches nothing from them', async () => {
    const proxy = await startRecordingProxy();
    const app = await startApp({ waitFor: '#auth-screen', env: proxy.env });
    try {
      await createProfile(app, 'Ned', 'pw');
      await until(() => proxy.hosts.includes('fonts.googleapis.com:443'), {
        message: 'the style sheet asked for no fonts',
      });
      await noLateEffects(1000);
      const fromStart = proxy.hosts.length;
      const html = ['fonts.gstatic.com', 'fonts.googleapis.com']
        .map(
          (h) =>
            `<p><img src="https://${h}/any/path" alt="p"> <span style="background-image: url(https://${h}/css/path)">x</span></p>`,
        )
        .join('');
      await openStoredNote(app, html, { format: 'html', title: 'Page' });
      await openStoredNote(
        app,
        '![a](https://fonts.gstatic.com/md/path)\n\n![b](https://fonts.googleapis.com/md/path)\n',
        { title: 'Pictures' },
      );
      assert.equal(
        await app.exec(() => document.querySelectorAll('#rich-editor img').length),
        2,
        'the pictures are in the note',
      );
      await noLateEffects(2000);
      assert.deepEqual(proxy.hosts.slice(fromStart), []);
    } finally {
      await app.stop();
      await proxy.close();
    }
  });

  test('the compiled filter is kept in the cache directory and used on the next start', async () => {
    const server = await startCountingServer();
    const first = await startApp({ waitFor: '#auth-screen' });
    const root = first.root;
    try {
      const files = readdirSync(storeDir(first));
      assert.equal(files.length, 1, 'one compiled filter');
      const compiled = join(storeDir(first), files[0]);
      const made = statSync(compiled).mtimeMs;
      assert.equal(existsSync(join(first.dataHome, 'com.tisko.notes.webview', 'content-filters')), false);
      await first.stop({ keepData: true });

      // A filter compiled again would have a later time than the one kept.
      await sleep(50);
      const again = await startApp({ root, waitFor: '#auth-screen' });
      try {
        assert.equal(statSync(compiled).mtimeMs, made, 'loaded, not compiled again');
        await requestFromPage(again, [`http://127.0.0.1:${server.port}/again`]);
        await noLateEffects(1000);
        assert.deepEqual(server.paths, []);
      } finally {
        await again.stop();
      }
    } finally {
      removeDataRoot(root);
      await server.close();
    }
  });

  test('a cache directory that cannot be written still gets the filter, from a temporary store', async () => {
    const server = await startCountingServer();
    const proxy = await startRecordingProxy();
    const root = join(process.env.TISKO_E2E_TMP || '/tmp', `tisko-e2e-nocache-${process.pid}`);
    mkdirSync(join(root, 'tmp'), { recursive: true });
    // A file where the cache directory would be.
    writeFileSync(join(root, 'not-a-directory'), '');
    const app = await startApp({
      waitFor: '#auth-screen:not(.hidden)',
      env: { ...proxy.env, XDG_CACHE_HOME: join(root, 'not-a-directory'), TMPDIR: join(root, 'tmp') },
    });
    try {
      assert.equal(readdirSync(join(root, 'tmp')).filter((n) => n.startsWith('tisko-notes-filter-')).length, 1);
      await requestFromPage(app, [`http://127.0.0.1:${server.port}/nocache`, 'https://example.com/nocache']);
      await noLateEffects();
      assert.deepEqual(server.paths, []);
      assert.deepEqual(
        [...new Set(proxy.hosts)].filter((h) => !h.startsWith('fonts.')),
        [],
      );
    } finally {
      await app.stop();
      await server.close();
      await proxy.close();
    }
    assert.deepEqual(
      readdirSync(join(root, 'tmp')).filter((n) => n.startsWith('tisko-notes-filter-')),
      [],
      'the temporary store is removed when the program ends',
    );
    removeDataRoot(root);
  });
});
