// The window shell, the embedded page and the command bridge, driven in the
// real program under Xvfb.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  existsSync,
  readFileSync,
  readdirSync,
  statSync,
  openSync,
  readSync,
  closeSync,
  mkdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { startApp, makeDataRoot, removeDataRoot, repoRoot, defaultBinary, Keys } from './harness.mjs';
import { until, noReaction } from './helpers.mjs';

// The page as the build staged it for embedding, each file at its URL path;
// the page script is there as the bundle the build makes from it.
const pageDir = join(dirname(defaultBinary), '..', 'page');
const srcDir = join(repoRoot, 'src');
const bundle = join(dirname(defaultBinary), '..', 'tools', 'page-bundle', 'main.js');
const servedFile = (path) => readFileSync(join(pageDir, path));
const sha = (buf) => createHash('sha256').update(buf).digest('hex');

function pageFiles(dir = pageDir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    if (name.startsWith('.')) continue;
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...pageFiles(p));
    else out.push('/' + relative(pageDir, p));
  }
  return out;
}

const typeByEnding = {
  html: 'text/html',
  js: 'text/javascript',
  css: 'text/css',
  png: 'image/png',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  woff: 'application/font-woff',
  woff2: 'application/font-woff',
  ttf: 'application/font-sfnt',
};

// Fetches each path from inside the page: status, content type, the policy
// header and the SHA-256 of the body.
function fetchAll(app, paths) {
  return app.execAsync(
    async (list) => {
      const hex = (buf) => [...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join('');
      const out = {};
      for (const p of list) {
        const r = await fetch(p);
        const body = await r.arrayBuffer();
        out[p] = {
          status: r.status,
          type: r.headers.get('content-type'),
          csp: r.headers.get('content-security-policy'),
          sha: hex(await crypto.subtle.digest('SHA-256', body)),
        };
      }
      return out;
    },
    [paths],
    60000,
  );
}

// The invoke key as the running program holds it: page scripts cannot see
// it, so it is read from the program's memory, where the bridge script that
// carries it lives.
function readInvokeKey(pid) {
  const regions = [];
  for (const line of readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
    // Only the writable anonymous memory and the heap, where the string is.
    const m = line.match(/^([0-9a-f]+)-([0-9a-f]+) rw-p \S+ \S+ \S+\s*(.*)$/);
    if (!m || (m[3] && m[3] !== '[heap]')) continue;
    const start = parseInt(m[1], 16);
    const size = parseInt(m[2], 16) - start;
    if (size <= 128 * 1024 * 1024) regions.push([start, size]);
  }
  // Smallest first: the malloc arenas that hold the string are small.
  regions.sort((a, b) => a[1] - b[1]);
  const marker = Buffer.from('var KEY = "');
  const pattern = /^var KEY = "([0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20})";/;
  const fd = openSync(`/proc/${pid}/mem`, 'r');
  try {
    for (const [start, size] of regions) {
      const buf = Buffer.alloc(size);
      let n = 0;
      try {
        n = readSync(fd, buf, 0, size, start);
      } catch {
        continue;
      }
      for (let at = buf.indexOf(marker); at >= 0 && at < n; at = buf.indexOf(marker, at + 1)) {
        const hit = buf
          .subarray(at, at + 40)
          .toString('latin1')
          .match(pattern);
        if (hit) return hit[1];
      }
    }
  } finally {
    closeSync(fd);
  }
  assert.fail("the invoke key was not found in the program's memory");
}

// Posts each message straight to the bridge channel, past NativeShell.invoke,
// and reports for each whether any answer came within the wait.
function postDirect(app, messages, waitMs = 1000) {
  return app.execAsync(
    async (msgs, wait) => {
      const channel = window.webkit.messageHandlers.tiskoShell;
      return Promise.all(
        msgs.map((msg) =>
          Promise.race([
            channel.postMessage(msg).then(
              (v) => ({ answered: v === undefined ? 'undefined' : v }),
              (e) => ({ rejected: String(e) }),
            ),
            new Promise((r) => setTimeout(() => r('no answer'), wait)),
          ]),
        ),
      );
    },
    [messages, waitMs],
  );
}

describe('one running program', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
  });
  after(async () => {
    await app?.stop();
  });

  test('the window "main" opens titled "Tisko Notes", 1000 x 700, on the auth screen', async () => {
    const win = await app.xWindow();
    assert.equal(win.title, 'Tisko Notes');
    assert.equal(win.width, 1000);
    assert.equal(win.height, 700);
    // The window icon is the 32 x 32 picture compiled into the program.
    const icon = spawnSync('xprop', ['-id', win.id, '_NET_WM_ICON'], {
      env: { ...process.env, DISPLAY: app.display },
      encoding: 'utf8',
    });
    assert.match(icon.stdout, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\)/);
    const rect = await app.windowRect();
    assert.equal(rect.width, 1000);
    assert.equal(rect.height, 700);
    const page = await app.exec(() => ({
      url: location.href,
      w: window.innerWidth,
      h: window.innerHeight,
      secure: window.isSecureContext,
    }));
    assert.equal(page.url, 'tisko://localhost/index.html');
    assert.deepEqual([page.w, page.h], [1000, 700]);
    assert.equal(page.secure, true);
    assert.equal(await app.displayed('#auth-screen'), true);
    assert.equal(await app.displayed('#app-screen'), false);
  });

  test('every page file is served byte for byte with its content type and no policy header', async () => {
    const files = pageFiles();
    assert.ok(files.includes('/index.html') && files.includes('/main.js') && files.includes('/lib/marked.js'));
    for (const own of ['index.html', 'styles.css', 'assets/icon.png']) {
      assert.equal(sha(servedFile(own)), sha(readFileSync(join(srcDir, own))), own);
    }
    assert.equal(sha(servedFile('main.js')), sha(readFileSync(bundle)), 'main.js is the bundle');
    const got = await fetchAll(app, files);
    assert.equal(got.ok, true, got.error);
    for (const path of files) {
      const r = got.value[path];
      const ending = path.slice(path.lastIndexOf('.') + 1);
      assert.equal(r.status, 200, path);
      assert.equal(r.sha, sha(servedFile(path)), `${path} differs from the page file`);
      if (typeByEnding[ending]) assert.equal(r.type, typeByEnding[ending], path);
      assert.equal(r.csp, null, path);
    }
    // The served page script is one module that imports nothing.
    assert.doesNotMatch(servedFile('/main.js').toString(), /^\s*(import|export\s.*\sfrom)\s/m);
  });

  test('requests resolve to files as the page relies on', async () => {
    const index = sha(servedFile('index.html'));
    const main = sha(servedFile('main.js'));
    const marked = sha(servedFile('lib/marked.js'));
    const cases = [
      ['tisko://localhost', index, 'text/html'],
      ['tisko://localhost/', index, 'text/html'],
      ['/index.html', index, 'text/html'],
      ['/lib/marked.js?v=2#part', marked, 'text/javascript'],
      ['/no/such/file', index, 'text/html'],
      ['/missing.css', index, 'text/html'],
      ['/lib/', index, 'text/html'],
      ['/ma%69n.js', main, 'text/javascript'],
      ['/%6Dain.js?x', main, 'text/javascript'],
      [
        '/lib/katex/fonts/KaTeX_Main-Regular.woff2',
        sha(servedFile('lib/katex/fonts/KaTeX_Main-Regular.woff2')),
        'application/font-woff',
      ],
      [
        '/lib/katex/fonts/KaTeX_Main-Regular.ttf',
        sha(servedFile('lib/katex/fonts/KaTeX_Main-Regular.ttf')),
        'application/font-sfnt',
      ],
    ];
    const got = await fetchAll(
      app,
      cases.map((c) => c[0]),
    );
    assert.equal(got.ok, true, got.error);
    for (const [url, want, type] of cases) {
      assert.equal(got.value[url].sha, want, url);
      assert.equal(got.value[url].type, type, url);
    }
  });

  test('invoke reaches the vault: is_locked answers true, unknown commands are not found', async () => {
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });
    assert.deepEqual(await app.invoke('list_profiles'), { ok: true, value: [] });
    const unknown = await app.invoke('no_such_command', {});
    assert.equal(unknown.ok, false);
    assert.equal(unknown.error, 'Command no_such_command not found');
    assert.equal(unknown.errorType, 'string', 'the promise rejects with the text itself, not an Error');
    // The vault's own error texts come through unchanged.
    const bad = await app.invoke('save_note', { profile: 'p', noteId: 'n', noteJson: '' });
    assert.deepEqual([bad.ok, bad.error, bad.errorType], [false, 'App is locked', 'string']);
    // null stays null.
    assert.deepEqual(await app.invoke('lock'), { ok: true, value: null });
  });

  test('requests without the right key get no answer and reach nothing', async () => {
    const intruder = { profile: 'intruder', password: 'pw' };
    const r = await postDirect(app, [
      { key: 'AAAAAAAAAAAAAAAAAAAA', cmd: 'init_keys', args: intruder },
      { cmd: 'init_keys', args: intruder },
      { key: '', cmd: 'init_keys', args: intruder },
      { key: 12345, cmd: 'init_keys', args: intruder },
      'init_keys',
      null,
    ]);
    assert.equal(r.ok, true, r.error);
    assert.deepEqual(r.value, Array(6).fill('no answer'));
    assert.equal(existsSync(join(app.profilesDir, 'intruder')), false);
    assert.deepEqual(await app.invoke('list_profiles'), { ok: true, value: [] });
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });
  });

  test('the key is not visible to page scripts', async () => {
    const key = readInvokeKey(app.pid);
    const seen = await app.exec(() =>
      [
        String(window.NativeShell.invoke),
        String(window.__TISKO_INTERNALS__.invoke),
        document.documentElement.outerHTML,
        JSON.stringify(Object.getOwnPropertyNames(window)),
        JSON.stringify(window.NativeShell),
      ].join('\n'),
    );
    assert.equal(seen.includes(key), false);
    // NativeShell cannot be swapped for a look-alike by a later script.
    const swapped = await app.exec(() => {
      try {
        window.NativeShell = { invoke: () => 'fake' };
      } catch {
        /* strict */
      }
      try {
        window.NativeShell.invoke = () => 'fake';
      } catch {
        /* frozen */
      }
      return typeof window.NativeShell.invoke('is_locked').then;
    });
    assert.equal(swapped, 'function');
  });

  test('plugin commands outside the permission set are refused with the ACL text', async () => {
    for (const [name, args] of [
      ['plugin:window|set_size', { value: { width: 300, height: 200 } }],
      ['plugin:window|close', {}],
      ['plugin:webview|create_webview_window', { options: { label: 'x', url: 'https://example.com' } }],
      ['plugin:opener|open_path', { path: '/etc' }],
      ['plugin:app|version', {}],
    ]) {
      const r = await app.invoke(name, args);
      assert.equal(r.ok, false, name);
      assert.equal(r.error, `Command ${name} not allowed by ACL`);
    }
    const win = await app.xWindow();
    assert.deepEqual([win.width, win.height], [1000, 700]);
    assert.equal(app.alive(), true);
  });

  test('open_url hands web, mail and telephone addresses to the desktop and refuses the rest', async () => {
    const opened = () =>
      existsSync(app.xdgOpenLog) ? readFileSync(app.xdgOpenLog, 'utf8').split('\n').filter(Boolean) : [];
    for (const url of [
      'file:///etc/passwd',
      'javascript:alert(1)',
      'ftp://example.com/x',
      'TEL:+1',
      'telnet://h',
      'sms:+1',
    ]) {
      const r = await app.invoke('plugin:opener|open_url', { url });
      assert.deepEqual([r.ok, r.error], [false, `Not allowed to open url ${url}`]);
    }
    const missing = await app.invoke('plugin:opener|open_url', {});
    assert.equal(missing.ok, false);
    const sent = ['https://example.com/page?a=1&b=2', 'mailto:someone@example.com', 'tel:+123456'];
    for (const url of sent) {
      assert.deepEqual(await app.invoke('plugin:opener|open_url', { url }), { ok: true, value: null }, url);
    }
    await until(() => opened().length >= 3, { timeout: 5000 }).catch(() => {});
    assert.deepEqual(opened().sort(), sent.sort());
  });

  test('the link-opener reads its texts whole: a lone surrogate is U+FFFD, a NUL refuses the call', async () => {
    const log = app.xdgOpenLog;
    const mark = existsSync(log) ? readFileSync(log, 'utf8').length : 0;
    const added = () => (existsSync(log) ? readFileSync(log, 'utf8').slice(mark) : '').split('\n').filter(Boolean);
    // A folder whose name holds U+FFFD: the whole path exists, a path cut
    // at the surrogate does not.
    const folder = join(app.root, 'pl\ufffdce');
    mkdirSync(folder);
    writeFileSync(join(folder, 'note.txt'), 'x');
    const nulUrl = 'invalid args `url` for command `open_url`: an address cannot hold a NUL character';
    const nulPath = 'invalid args `paths` for command `reveal_item_in_dir`: a path cannot hold a NUL character';
    const cases = [
      ['open_url', { url: 'https://example.org/a\u0000b' }, nulUrl],
      ['open_url', { url: 'https://example.org/\u0000' }, nulUrl],
      ['reveal_item_in_dir', { paths: ['/etc/passwd\u0000x'] }, nulPath],
      ['reveal_item_in_dir', { paths: [join(folder, 'note.txt'), '/etc/passwd\u0000x'] }, nulPath],
      ['open_url', { url: 'https://example.org/a\ud800b' }, null],
      ['reveal_item_in_dir', { paths: [join(app.root, 'pl\ud800ce', 'note.txt')] }, null],
    ];
    const answers = [];
    for (const [command, args] of cases) answers.push(await app.invoke(`plugin:opener|${command}`, args));
    assert.deepEqual(
      answers,
      cases.map(([, , error]) =>
        error === null ? { ok: true, value: null } : { ok: false, error, errorType: 'string' },
      ),
    );
    const want = ['https://example.org/a\ufffdb', folder];
    await until(() => added().length >= want.length, { timeout: 5000 }).catch(() => {});
    await noReaction(); // an opening let through wrongly would have been handed over by now
    assert.deepEqual(added(), want);
  });

  test('link clicks: target _blank or Ctrl/Shift web links open outside, the rest stay with the page', async () => {
    const log = app.xdgOpenLog;
    const before = existsSync(log) ? readFileSync(log, 'utf8') : '';
    await app.exec(() => {
      const box = document.createElement('div');
      box.id = 'link-box';
      box.style.cssText =
        'position:fixed;top:0;left:0;z-index:2147483647;background:#fff;display:flex;flex-direction:column';
      const links = [
        ['l-blank', 'https://example.com/blank', '_blank'],
        ['l-plain', 'https://example.com/plain', ''],
        ['l-ctrl', 'https://example.com/ctrl', ''],
        ['l-file', 'file:///etc/hostname', ''],
        ['l-tel', 'tel:+15550000', '_blank'],
        ['l-cancelled', 'https://example.com/cancelled', '_blank'],
      ];
      for (const [id, href, target] of links) {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        a.textContent = id;
        a.style.cssText = 'padding:4px;font:16px sans-serif';
        if (target) a.target = target;
        box.appendChild(a);
      }
      document.body.appendChild(box);
      document.getElementById('l-cancelled').addEventListener('click', (e) => e.preventDefault());
      // Registered after the opener's handler: sees what it decided, then
      // keeps the web view from navigating away.
      window.seenClicks = [];
      window.addEventListener('click', (e) => {
        const a = e.target.closest && e.target.closest('a');
        if (!a || !a.closest('#link-box')) return;
        window.seenClicks.push([a.id, e.defaultPrevented]);
        e.preventDefault();
      });
    });
    await app.click('#l-plain');
    await app.clickWith('#l-file', Keys.Control);
    await app.click('#l-tel');
    await app.click('#l-cancelled');
    await app.click('#l-blank');
    await app.clickWith('#l-ctrl', Keys.Control);
    const seen = await app.waitFor(() => window.seenClicks.length >= 6 && window.seenClicks);
    assert.deepEqual(Object.fromEntries(seen), {
      'l-plain': false,
      'l-file': false,
      'l-tel': true,
      'l-cancelled': true,
      'l-blank': true,
      'l-ctrl': true,
    });
    const added = () =>
      (existsSync(log) ? readFileSync(log, 'utf8').slice(before.length) : '').split('\n').filter(Boolean);
    await until(() => added().length >= 3, { timeout: 5000 }).catch(() => {});
    await noReaction(); // a fourth address, wrongly let through, would have been handed over by now
    assert.deepEqual(added().sort(), ['https://example.com/blank', 'https://example.com/ctrl', 'tel:+15550000']);
    assert.equal(await app.exec(() => location.href), 'tisko://localhost/index.html');
  });

  test('after a reload the bridge is there again and still locked', async () => {
    await app.reload();
    await app.waitForSelector('#auth-screen');
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });
  });

  // The window shows the program's page and nothing else: a foreign page
  // could not even be put in its place, so none ever sees the bridge.
  test("no foreign page replaces the program's page; the bridge stays, locked", async () => {
    for (const url of ['data:text/html,<p id="foreign">foreign</p>', 'about:blank', 'tisko://localhost/']) {
      await app.exec(
        (u) => {
          window.__beforeForeign = true;
          location.href = u;
        },
        [url],
      );
      await noReaction(500);
      const page = await app.exec(() => ({
        url: location.href,
        same: window.__beforeForeign === true,
        shell: typeof window.NativeShell,
      }));
      assert.deepEqual(page, { url: 'tisko://localhost/index.html', same: true, shell: 'object' }, url);
    }
    assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });
  });
});

test('two starts draw two keys, both start locked, and only the right key is answered', async () => {
  const first = await startApp({ waitFor: '#auth-screen' });
  let root = first.root;
  let keyA;
  try {
    keyA = readInvokeKey(first.pid);
    assert.match(keyA, /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/);
    assert.deepEqual(await first.invoke('is_locked'), { ok: true, value: true });
    // The same request that was dropped with a wrong key is answered with the
    // right one (the bridge script sends the arguments and gets the answer as
    // JSON text).
    const args = JSON.stringify({ profile: 'alice', password: 'pw-alice' });
    const r = await postDirect(first, [{ key: keyA, cmd: 'init_keys', args }], 5000);
    assert.deepEqual(r.value, [{ answered: { ok: true, json: 'true' } }]);
    assert.deepEqual(await first.invoke('is_locked'), { ok: true, value: false });
  } finally {
    await first.stop({ keepData: true });
  }
  const second = await startApp({ root, waitFor: '#auth-screen' });
  try {
    const keyB = readInvokeKey(second.pid);
    assert.notEqual(keyB, keyA);
    assert.deepEqual(await second.invoke('is_locked'), { ok: true, value: true });
    assert.deepEqual(await second.invoke('list_profiles'), { ok: true, value: ['alice'] });
    const stale = await postDirect(second, [{ key: keyA, cmd: 'delete_profile', args: { profile: 'alice' } }]);
    assert.deepEqual(stale.value, ['no answer']);
    assert.equal(existsSync(join(second.profilesDir, 'alice', 'keys.json')), true);
  } finally {
    await second.stop();
    removeDataRoot(root);
  }
});

// A display number that no X server answers on.
function unusedDisplay() {
  for (let n = 250; ; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return `:${n}`;
  }
}

test('without a display the program ends with a message and touches no file', () => {
  // Every directory the environment names lies inside an empty root and does
  // not exist yet, so that creating any of them shows.
  const cases = {
    'no display, a runtime directory': { XDG_RUNTIME_DIR: 'run' },
    'no display, no runtime directory': {},
    'no display, no runtime directory, no cache home': { XDG_CACHE_HOME: null },
    'an X display nobody serves, no runtime directory': { DISPLAY: unusedDisplay() },
    'a Wayland display nobody serves, no runtime directory': { WAYLAND_DISPLAY: 'wayland-tisko-none' },
  };
  for (const [name, extra] of Object.entries(cases)) {
    const root = makeDataRoot();
    try {
      for (const d of readdirSync(root)) rmSync(join(root, d), { recursive: true });
      const env = {
        PATH: process.env.PATH,
        HOME: join(root, 'home'),
        XDG_DATA_HOME: join(root, 'data'),
        XDG_CACHE_HOME: join(root, 'cache'),
        XDG_CONFIG_HOME: join(root, 'config'),
        DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      };
      for (const [k, v] of Object.entries(extra)) {
        if (v === null) delete env[k];
        else env[k] = k === 'XDG_RUNTIME_DIR' ? join(root, v) : v;
      }
      if (env.XDG_RUNTIME_DIR) mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
      const r = spawnSync(defaultBinary, [], { env, encoding: 'utf8', timeout: 20000 });
      assert.equal(r.status, 1, `${name}: ${r.stderr}`);
      assert.match(r.stderr, /^tisko-notes: cannot open a display/m, name);
      assert.deepEqual(readdirSync(root).sort(), env.XDG_RUNTIME_DIR ? ['run'] : [], name);
      if (env.XDG_RUNTIME_DIR) assert.deepEqual(readdirSync(env.XDG_RUNTIME_DIR), [], name);
    } finally {
      removeDataRoot(root);
    }
  }
});
