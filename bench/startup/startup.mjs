// Cold start to the first painted auth screen, and peak memory, of the real
// program beside WebKitGTK's MiniBrowser opening the same page from disk.
//
//   node bench/startup/startup.mjs [--runs 5] [--binary build/app/tisko-notes]
//
// Each run starts on fresh, empty data and cache directories (so the web
// view's caches are cold too) in one shared Xvfb display. "Painted" means the
// middle of the window, where the auth card sits, shows more than a few
// colours; the window is captured with ImageMagick's import every few ms.
// Peak memory is the sum of VmHWM over the process and its children (UI,
// web and network processes), read once the page has painted and settled.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const runs = Number(opt('--runs', 5));
const binary = resolve(opt('--binary', process.env.TISKO_BINARY || join(repo, 'build/app/tisko-notes')));
const miniBrowser = [
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/libexec/webkit2gtk-4.1/MiniBrowser',
].find((p) => existsSync(p));
const page = pathToFileURL(join(repo, 'src/index.html')).href;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startDisplay() {
  return new Promise((res, rej) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
      detached: true,
    });
    x.stdio[3].once('data', (d) => res({ proc: x, display: ':' + String(d).trim() }));
    x.once('exit', () => rej(new Error('Xvfb ended')));
  });
}

function children(pid) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(d), ...children(Number(d)));
    } catch {
      /* gone */
    }
  }
  return out;
}

function peakRssKiB(pid) {
  let sum = 0;
  for (const p of [pid, ...children(pid)]) {
    try {
      const m = readFileSync(`/proc/${p}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
      if (m) sum += Number(m[1]);
    } catch {
      /* gone */
    }
  }
  return sum;
}

function topWindow(display) {
  const env = { ...process.env, DISPLAY: display };
  let best = null;
  const list = execFileSync('xwininfo', ['-root', '-children'], {
    env,
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  for (const [, id] of list.matchAll(/^\s+(0x[0-9a-f]+) "/gm)) {
    let info;
    try {
      info = execFileSync('xwininfo', ['-id', id], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      continue;
    }
    if (!/IsViewable/.test(info)) continue;
    const w = Number(info.match(/Width:\s+(\d+)/)[1]);
    const h = Number(info.match(/Height:\s+(\d+)/)[1]);
    if (w > 200 && h > 200 && (!best || w * h > best.w * best.h)) best = { id, w, h };
  }
  return best;
}

// Distinct colours in a 300 x 160 box in the middle of the window.
function centreColours(display, win) {
  const box = `300x160+${Math.max(0, Math.round(win.w / 2 - 150))}+${Math.max(0, Math.round(win.h / 2 - 80))}`;
  let raw;
  try {
    raw = execFileSync('import', ['-window', win.id, '-crop', box, '-depth', '8', 'rgb:-'], {
      env: { ...process.env, DISPLAY: display },
      maxBuffer: 1 << 24,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return 0;
  }
  const seen = new Set();
  for (let i = 0; i + 2 < raw.length; i += 3) seen.add((raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2]);
  return seen.size;
}

async function measure(display, bus, cmd, argv) {
  const root = mkdtempSync(join(tmpdir(), 'tisko-bench-'));
  for (const d of ['home', 'data', 'cache']) mkdirSync(join(root, d));
  const env = {
    ...process.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: bus,
    NO_AT_BRIDGE: '1',
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
  };
  const t0 = performance.now();
  const p = spawn(cmd, argv, { env, stdio: 'ignore', detached: true });
  let painted = null;
  try {
    const deadline = t0 + 60000;
    let win = null;
    while (performance.now() < deadline) {
      win = win || topWindow(display);
      if (win && centreColours(display, win) > 12) {
        painted = performance.now() - t0;
        break;
      }
      await sleep(10);
    }
    await sleep(1000); // let the page finish its boot before reading memory
    return { ms: painted, rssKiB: peakRssKiB(p.pid) };
  } finally {
    try {
      process.kill(-p.pid, 'SIGTERM');
    } catch {
      /* gone */
    }
    await sleep(300);
    try {
      process.kill(-p.pid, 'SIGKILL');
    } catch {
      /* gone */
    }
    rmSync(root, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = xs.filter((x) => x != null).sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};

if (!existsSync(binary)) {
  console.error(`no program at ${binary}: build it first`);
  process.exit(1);
}
const x = await startDisplay();
const dbus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
  stdio: ['ignore', 'pipe', 'ignore'],
  detached: true,
});
const bus = await new Promise((res) => dbus.stdout.once('data', (d) => res(String(d).split('\n')[0].trim())));
const results = { tisko: [], mini: [] };
try {
  for (let i = 0; i < runs; i++) {
    results.tisko.push(await measure(x.display, bus, binary, []));
    if (miniBrowser) results.mini.push(await measure(x.display, bus, miniBrowser, [page]));
  }
} finally {
  for (const p of [dbus, x.proc]) {
    try {
      process.kill(-p.pid, 'SIGTERM');
    } catch {
      /* gone */
    }
  }
}

const row = (name, rs) => {
  const ms = median(rs.map((r) => r.ms));
  const mib = median(rs.map((r) => r.rssKiB)) / 1024;
  console.log(
    `${name.padEnd(34)} first paint ${ms.toFixed(0).padStart(6)} ms   peak RSS ${mib.toFixed(1).padStart(7)} MiB` +
      `   (median of ${rs.length}; ${rs.filter((r) => r.ms == null).length} never painted)`,
  );
  return { ms, mib };
};
const t = row('tisko-notes (embedded page)', results.tisko);
if (miniBrowser) {
  const m = row('MiniBrowser (same page from disk)', results.mini);
  console.log(
    `ratio tisko-notes / MiniBrowser: first paint ${(t.ms / m.ms).toFixed(2)}, peak RSS ${(t.mib / m.mib).toFixed(2)}`,
  );
} else {
  console.log('MiniBrowser is not installed: no comparison');
}
