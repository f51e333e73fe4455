// End-to-end harness: starts the real program (build/app/tisko-notes) in its
// own Xvfb display with its own D-Bus session and a temporary data directory,
// and drives it through WebKitWebDriver with the W3C WebDriver protocol.
// See e2e/README.md for the API.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const execFileP = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..');
export const defaultBinary = process.env.TISKO_BINARY || join(repoRoot, 'build', 'app', 'tisko-notes');
export const appIdentifier = 'com.tisko.notes';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const Keys = Object.freeze({
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Backspace: '\uE003',
  Delete: '\uE017',
  Control: '\uE009',
  Shift: '\uE008',
  Alt: '\uE00A',
  Meta: '\uE03D',
  Space: '\uE00D',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Home: '\uE011',
  End: '\uE010',
});

/** A plain timer. Tests wait on conditions; see helpers.mjs for the few pauses that are a test's subject. */
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

// Reads the first line a child writes on the given stream.
function firstLine(stream, what, timeoutMs) {
  return new Promise((res, rej) => {
    let buf = '';
    const timer = setTimeout(() => rej(new Error(`${what} did not start in ${timeoutMs} ms`)), timeoutMs);
    stream.on('data', (d) => {
      buf += d;
      const nl = buf.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        res(buf.slice(0, nl).trim());
      }
    });
    stream.on('end', () => {
      clearTimeout(timer);
      rej(new Error(`${what} ended before it was ready`));
    });
  });
}

function killGroup(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    try {
      child.kill(signal);
    } catch {
      /* already gone */
    }
  }
}

function waitExit(child, ms) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((res) => {
    const t = setTimeout(res, ms);
    child.once('exit', () => {
      clearTimeout(t);
      res();
    });
  });
}

// Every child the harness starts, so that a crashed test run still ends them.
const live = new Set();
process.on('exit', () => {
  for (const c of live) killGroup(c, 'SIGKILL');
});

// With $TISKO_E2E_PIDS set (scripts/e2e.sh does), each started process
// group is also noted there, so the script can end what a killed run left.
function track(child) {
  live.add(child);
  const note = process.env.TISKO_E2E_PIDS && child.pid ? join(process.env.TISKO_E2E_PIDS, String(child.pid)) : null;
  if (note) {
    try {
      writeFileSync(note, '');
    } catch {
      /* best effort */
    }
  }
  child.once('exit', () => {
    live.delete(child);
    if (note) rmSync(note, { force: true });
  });
  return child;
}

/** A fresh data root: home/, data/ (XDG_DATA_HOME), cache/ (XDG_CACHE_HOME). */
export function makeDataRoot() {
  const root = mkdtempSync(join(process.env.TISKO_E2E_TMP || tmpdir(), 'tisko-e2e-'));
  for (const d of ['home', 'data', 'cache', 'bin']) mkdirSync(join(root, d), { recursive: true });
  return root;
}

/**
 * A directory of stand-in programs put first on the program's PATH. Each is
 * given as name -> shell script body; by default an xdg-open that records its
 * arguments, one per line, in <root>/xdg-open.log and ends at once.
 */
function writeStandIns(root, standIns) {
  const bin = join(root, 'bin');
  mkdirSync(bin, { recursive: true });
  const all = {
    'xdg-open': `printf '%s\\n' "$@" >> "${join(root, 'xdg-open.log')}"`,
    ...standIns,
  };
  for (const [name, body] of Object.entries(all)) {
    writeFileSync(join(bin, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  }
  return bin;
}

class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error || status}: ${value?.message || ''}`);
    this.status = status;
    this.error = value?.error;
    this.driverMessage = value?.message;
  }
}

/**
 * Starts the program. Options:
 *   root      an existing data root (from a stopped App's `root`) to start on
 *             the same data; otherwise a fresh one is made
 *   binary    the program (default build/app/tisko-notes, or $TISKO_BINARY)
 *   env       extra environment for the program
 *   standIns  { name: shell body } programs put first on PATH (xdg-open by default)
 *   waitFor   a CSS selector to wait for before answering (default: "body")
 *   timeout   ms for the whole start (default 30000)
 *   screen    Xvfb screen, default "1280x800x24"
 *   gpuPainting  true to let the web view paint with GL, as it does on a
 *             desktop (the benchmarks do). Under Xvfb that GL is Mesa's
 *             software renderer, and with the painter and the compositor each
 *             drawing through it the web process crashed now and then in it
 *             (segfaults in swrast_dri.so in the kernel log): the tests have
 *             the web view paint on the CPU, and only composite with GL.
 */
export async function startApp(opts = {}) {
  const app = new App(opts);
  try {
    await app._start();
  } catch (e) {
    const log = app.log();
    await app.stop({ keepData: !!opts.root });
    e.message += log ? `\n--- program log ---\n${log}` : '';
    throw e;
  }
  return app;
}

export class App {
  constructor(opts) {
    this.opts = opts;
    this.ownRoot = !opts.root;
    this.root = opts.root || makeDataRoot();
    this.home = join(this.root, 'home');
    this.dataHome = join(this.root, 'data');
    this.cacheHome = join(this.root, 'cache');
    this.vaultDir = join(this.dataHome, appIdentifier);
    this.profilesDir = join(this.vaultDir, 'profiles');
    this.xdgOpenLog = join(this.root, 'xdg-open.log');
    this._log = [];
    this.session = null;
  }

  log() {
    return this._log.join('');
  }

  _capture(child, name) {
    for (const s of [child.stdout, child.stderr]) {
      if (!s) continue;
      s.setEncoding('utf8');
      s.on('data', (d) => {
        this._log.push(d.replace(/^/gm, `[${name}] `));
        if (this._log.length > 5000) this._log.splice(0, 1000);
      });
    }
  }

  async _start() {
    const timeout = this.opts.timeout ?? 30000;
    const deadline = Date.now() + timeout;
    const binary = this.opts.binary || defaultBinary;
    if (!existsSync(binary)) throw new Error(`no program at ${binary}: build it first (bash scripts/build.sh)`);

    // Our own display: each program is alone on its screen, so focus and
    // pointer belong to it.
    this.xvfb = track(
      spawn(
        'Xvfb',
        ['-displayfd', '3', '-screen', '0', this.opts.screen || '1280x800x24', '-nolisten', 'tcp', '-noreset'],
        { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true },
      ),
    );
    this._capture(this.xvfb, 'xvfb');
    this.display = ':' + (await firstLine(this.xvfb.stdio[3], 'Xvfb', timeout));

    // Our own session bus, so nothing is auto-launched and left behind.
    this.dbus = track(
      spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true,
      }),
    );
    this.dbus.stderr.setEncoding('utf8');
    this.busAddress = await firstLine(this.dbus.stdout, 'dbus-daemon', timeout);

    const bin = writeStandIns(this.root, this.opts.standIns || {});
    const env = {
      PATH: `${bin}:${process.env.PATH}`,
      DISPLAY: this.display,
      HOME: this.home,
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_RUNTIME_DIR: this.root,
      DBUS_SESSION_BUS_ADDRESS: this.busAddress,
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      LANG: process.env.LANG || 'C.UTF-8',
      ...(this.opts.gpuPainting ? {} : { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' }),
      ...(this.opts.env || {}),
    };

    for (let attempt = 0; ; attempt++) {
      this.port = await freePort();
      this.driver = track(
        spawn('WebKitWebDriver', [`--port=${this.port}`, '--host=127.0.0.1'], {
          env,
          stdio: ['ignore', 'pipe', 'pipe'],
          detached: true,
        }),
      );
      this._capture(this.driver, 'program');
      const base = `http://127.0.0.1:${this.port}`;
      let up = false;
      while (Date.now() < deadline && this.driver.exitCode === null) {
        try {
          const r = await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) });
          if (r.ok) {
            up = true;
            break;
          }
        } catch {
          /* not listening yet */
        }
        await sleep(50);
      }
      if (up) {
        this.base = base;
        break;
      }
      killGroup(this.driver, 'SIGKILL');
      if (attempt >= 2 || Date.now() >= deadline) throw new Error('WebKitWebDriver did not start');
    }

    const caps = {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...(this.opts.args || [])] },
        },
      },
    };
    const created = await this._request('POST', '/session', caps, Math.max(1000, deadline - Date.now()));
    this.session = created.sessionId;
    this.pid = await this._findProgramPid();
    await this.waitFor(() => document.readyState !== 'loading', [], { timeout: Math.max(1000, deadline - Date.now()) });
    const sel = this.opts.waitFor ?? 'body';
    if (sel) await this.waitForSelector(sel, { timeout: Math.max(1000, deadline - Date.now()) });
  }

  async _findProgramPid() {
    for (let i = 0; i < 100; i++) {
      try {
        const { stdout } = await execFileP('ps', ['-o', 'pid=', '--ppid', String(this.driver.pid)]);
        const pid = stdout
          .split('\n')
          .map((s) => s.trim())
          .filter(Boolean)[0];
        if (pid) return Number(pid);
      } catch {
        /* no child yet */
      }
      await sleep(20);
    }
    return null;
  }

  async _request(method, path, body, timeoutMs = 30000) {
    const url = `${this.base}${path}`;
    let r;
    try {
      r = await fetch(url, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (e) {
      throw new Error(`${method} ${path} failed: ${e.message}`, { cause: e });
    }
    const json = await r.json().catch(() => ({}));
    if (!r.ok) throw new WebDriverError(r.status, json.value);
    return json.value ?? json;
  }

  _s(path) {
    return `/session/${this.session}${path}`;
  }

  /** The raw W3C call, for anything the helpers below do not cover. */
  wd(method, path, body, timeoutMs) {
    return this._request(method, this._s(path), body, timeoutMs);
  }

  static _script(js) {
    return typeof js === 'function' ? `return (${js}).apply(null, arguments);` : js;
  }

  /**
   * Runs a script in the page and answers its result. `js` is a function
   * (called with `args`) or the text of a function body. A returned promise
   * is awaited; elements come back as element references.
   */
  async exec(js, args = [], timeoutMs = 30000) {
    return this.wd('POST', '/execute/sync', { script: App._script(js), args }, timeoutMs);
  }

  /**
   * Runs an async function in the page and answers {ok: true, value} or
   * {ok: false, error} where error is what the promise rejected with (kept
   * as it is when it is a string, so error texts can be compared exactly).
   */
  async execAsync(fn, args = [], timeoutMs = 30000) {
    const src = typeof fn === 'function' ? fn.toString() : `async function () { ${fn} }`;
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
      Promise.resolve().then(() => (${src}).apply(null, args)).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error && error.message || error),
                          errorType: typeof error }));`;
    await this.wd('POST', '/timeouts', { script: timeoutMs });
    return this.wd('POST', '/execute/async', { script, args }, timeoutMs + 5000);
  }

  /** NativeShell.invoke in the page: {ok, value} or {ok: false, error}. */
  invoke(name, args = {}, timeoutMs = 30000) {
    return this.execAsync((n, a) => window.NativeShell.invoke(n, a), [name, args], timeoutMs);
  }

  /** Polls a page function until it answers something truthy; answers that. */
  async waitFor(fn, args = [], { timeout = 10000, interval = 50, message } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.exec(fn, args);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      if (Date.now() > end) {
        throw new Error(
          message ||
            `timed out after ${timeout} ms waiting for ${String(fn).slice(0, 200)}` +
              (last instanceof Error ? ` (last error: ${last.message})` : ''),
        );
      }
      await sleep(interval);
    }
  }

  /** Waits for an element matching `css` (shown, unless visible: false). */
  async waitForSelector(css, { visible = false, timeout = 10000 } = {}) {
    await this.waitFor(
      (sel, vis) => {
        const el = document.querySelector(sel);
        if (!el) return false;
        if (!vis) return true;
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
      },
      [css, visible],
      { timeout, message: `no element ${css}${visible ? ' shown' : ''} after ${timeout} ms` },
    );
    return this.find(css);
  }

  /**
   * An element reference by CSS selector: pass it to click/type/text, or
   * among the `args` of exec, where the page receives the element itself.
   */
  async find(css) {
    return this.wd('POST', '/element', { using: 'css selector', value: css });
  }

  async findAll(css) {
    return this.wd('POST', '/elements', { using: 'css selector', value: css });
  }

  async _el(target) {
    const ref = typeof target === 'string' ? await this.find(target) : target;
    return ref[ELEMENT];
  }

  /** Clicks like a person: the pointer moves to the element's centre and presses. */
  async click(target) {
    const id = await this._el(target);
    await this.wd('POST', `/element/${id}/click`, {});
  }

  /** Types text into an element through its send-keys (Keys.* for special keys). */
  async type(target, text) {
    const id = await this._el(target);
    await this.wd('POST', `/element/${id}/value`, { text });
  }

  async clear(target) {
    const id = await this._el(target);
    await this.wd('POST', `/element/${id}/clear`, {});
  }

  async text(target) {
    const id = await this._el(target);
    return this.wd('GET', `/element/${id}/text`);
  }

  async property(target, name) {
    const id = await this._el(target);
    return this.wd('GET', `/element/${id}/property/${encodeURIComponent(name)}`);
  }

  async displayed(target) {
    const id = await this._el(target);
    return this.wd('GET', `/element/${id}/displayed`);
  }

  /**
   * Clicks an element while holding modifier keys (Keys.Control, Keys.Shift,
   * Keys.Alt, Keys.Meta), through WebDriver actions.
   */
  async clickWith(target, ...modifiers) {
    const ref = typeof target === 'string' ? await this.find(target) : target;
    const pause = { type: 'pause', duration: 0 };
    const keys = [
      ...modifiers.map((k) => ({ type: 'keyDown', value: k })),
      pause,
      pause,
      pause,
      ...modifiers.map((k) => ({ type: 'keyUp', value: k })),
    ];
    const pointer = [
      ...modifiers.map(() => pause),
      { type: 'pointerMove', origin: ref, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
      ...modifiers.map(() => pause),
    ];
    await this.wd('POST', '/actions', {
      actions: [
        { type: 'key', id: 'keyboard', actions: keys },
        { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointer },
      ],
    });
    await this.wd('DELETE', '/actions');
  }

  /**
   * Presses keys on the focused element: e.g. pressKeys(Keys.Control, 's')
   * holds Control while pressing "s".
   */
  async pressKeys(...keys) {
    const down = keys.map((k) => ({ type: 'keyDown', value: k }));
    const up = keys
      .slice()
      .reverse()
      .map((k) => ({ type: 'keyUp', value: k }));
    await this.wd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
    await this.wd('DELETE', '/actions');
  }

  /** The window's rectangle as WebDriver reports it: {x, y, width, height}. */
  windowRect() {
    return this.wd('GET', '/window/rect');
  }

  /** The program's top-level X window: {id, title, width, height, x, y}. */
  async xWindow() {
    const env = { ...process.env, DISPLAY: this.display };
    const { stdout } = await execFileP('xwininfo', ['-root', '-children'], { env });
    const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)];
    for (const [, id, title] of ids) {
      if (!title) continue;
      const info = (await execFileP('xwininfo', ['-id', id], { env })).stdout;
      if (!/Map State: IsViewable/.test(info)) continue;
      const num = (re) => Number(info.match(re)?.[1]);
      return {
        id,
        title,
        x: num(/Absolute upper-left X:\s+(-?\d+)/),
        y: num(/Absolute upper-left Y:\s+(-?\d+)/),
        width: num(/Width:\s+(\d+)/),
        height: num(/Height:\s+(\d+)/),
      };
    }
    return null;
  }

  /** A PNG of the web view; written to `path` when given. Answers the bytes. */
  async screenshot(path) {
    const b64 = await this.wd('GET', '/screenshot');
    const png = Buffer.from(b64, 'base64');
    if (path) writeFileSync(path, png);
    return png;
  }

  async url() {
    return this.wd('GET', '/url');
  }
  async navigate(url) {
    return this.wd('POST', '/url', { url });
  }
  async reload() {
    await this.wd('POST', '/refresh', {});
    await this.waitFor(() => document.readyState !== 'loading');
  }

  /** Whether the program process is still running. */
  alive() {
    if (!this.pid) return false;
    try {
      process.kill(this.pid, 0);
      return true;
    } catch {
      return false;
    }
  }

  /**
   * Ends the session (which closes the window and ends the program) and
   * everything the harness started. The data root is removed unless
   * keepData is set or the root was given to startApp.
   */
  async stop({ keepData = false } = {}) {
    if (this.session) {
      try {
        await this._request('DELETE', `/session/${this.session}`, undefined, 5000);
      } catch {
        /* gone */
      }
      this.session = null;
    }
    for (let i = 0; i < 50 && this.alive(); i++) await sleep(20);
    if (this.alive()) {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {
        /* gone */
      }
    }
    for (const c of [this.driver, this.dbus, this.xvfb]) killGroup(c);
    await Promise.all([this.driver, this.dbus, this.xvfb].map((c) => waitExit(c, 2000)));
    for (const c of [this.driver, this.dbus, this.xvfb]) killGroup(c, 'SIGKILL');
    if (!keepData && this.ownRoot) rmSync(this.root, { recursive: true, force: true });
  }
}

/** Removes a data root made for an App that was stopped with keepData. */
export function removeDataRoot(root) {
  rmSync(root, { recursive: true, force: true });
}
