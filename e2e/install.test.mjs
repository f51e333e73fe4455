// The program as a user installs it: `cmake --install` into a temporary
// prefix (DESTDIR) gives a desktop entry, icons and AppStream metadata that
// the desktop's own validators accept, and a program that starts from there
// with the source and build trees out of its sight; scripts/package.sh makes
// the Debian package with its name, version, Depends and description.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, existsSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, isAbsolute } from 'node:path';
import { startApp, repoRoot, appIdentifier } from './harness.mjs';

const buildDir = process.env.TISKO_BUILD_DIR || join(repoRoot, 'build');
const prefix = '/usr';

function run(cmd, args, opts = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...opts });
  if (r.error) throw r.error;
  return r;
}

function mustRun(cmd, args, opts) {
  const r = run(cmd, args, opts);
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')} failed:\n${r.stdout}\n${r.stderr}`);
  return r.stdout;
}

function tempDir(name) {
  const dir = mkdtempSync(join(process.env.TISKO_E2E_TMP || tmpdir(), name));
  const rel = relative(repoRoot, dir);
  assert.ok(rel.startsWith('..') || isAbsolute(rel), `${dir} must lie outside the source tree`);
  return dir;
}

// Width and height from a PNG's header.
function pngSize(file) {
  const b = readFileSync(file);
  assert.equal(b.subarray(1, 4).toString('latin1'), 'PNG', `${file} is not a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

function desktopEntry(file) {
  const keys = {};
  let group = null;
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const g = line.match(/^\[(.+)\]$/);
    if (g) { group = g[1]; continue; }
    const kv = line.match(/^([A-Za-z0-9-]+)=(.*)$/);
    if (kv && group === 'Desktop Entry') keys[kv[1]] = kv[2];
  }
  return keys;
}

function listFiles(dir, base = dir) {
  const out = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...listFiles(p, base));
    else out.push('/' + relative(base, p));
  }
  return out.sort();
}

const expectedFiles = [
  `${prefix}/bin/tisko-notes`,
  `${prefix}/share/applications/${appIdentifier}.desktop`,
  `${prefix}/share/icons/hicolor/128x128/apps/${appIdentifier}.png`,
  `${prefix}/share/icons/hicolor/256x256/apps/${appIdentifier}.png`,
  `${prefix}/share/icons/hicolor/32x32/apps/${appIdentifier}.png`,
  `${prefix}/share/metainfo/${appIdentifier}.metainfo.xml`,
];

describe('installed into a temporary prefix', () => {
  let stage;
  let share;
  before(() => {
    assert.ok(existsSync(join(buildDir, 'cmake_install.cmake')), `no build tree at ${buildDir} (bash scripts/build.sh)`);
    stage = tempDir('tisko-install-');
    mustRun('cmake', ['--install', buildDir, '--prefix', prefix], { env: { ...process.env, DESTDIR: stage } });
    share = join(stage, prefix, 'share');
  });
  after(() => { if (stage) rmSync(stage, { recursive: true, force: true }); });

  test('puts exactly the program, its desktop entry, metadata and icons under the prefix', () => {
    assert.deepEqual(listFiles(stage), expectedFiles);
    for (const size of [32, 128, 256]) {
      assert.deepEqual(pngSize(join(share, `icons/hicolor/${size}x${size}/apps/${appIdentifier}.png`)), [size, size]);
    }
    // Nothing in the installed program points back at the build tree.
    const dyn = mustRun('readelf', ['-d', join(stage, prefix, 'bin/tisko-notes')]);
    assert.doesNotMatch(dyn, /RPATH|RUNPATH/);
  });

  test('the installed program carries the distribution hardening', () => {
    const bin = join(stage, prefix, 'bin/tisko-notes');
    const readelf = (...args) => mustRun('readelf', ['-W', ...args, bin]);
    // Full RELRO: the relocations are made read-only once they are all bound
    // at start.
    assert.match(readelf('-l'), /^\s*GNU_RELRO\s/m, 'a GNU_RELRO segment');
    const dyn = readelf('-d');
    assert.match(dyn, /\(FLAGS\)\s+.*\bBIND_NOW\b/, 'bound at start (-z now)');
    assert.match(dyn, /\(FLAGS_1\)\s+Flags:.*\bPIE\b/, 'a position-independent executable');
    assert.match(readelf('-h'), /Type:\s+DYN \(Position-Independent Executable/);
    const imports = new Set(readelf('--dyn-syms').match(/\b__\w+/g));
    assert.ok(imports.has('__stack_chk_fail'), 'the stack protector');
    const fortified = [...imports].filter((s) => /^__\w+_chk$/.test(s));
    assert.ok(fortified.length > 0, 'fortified libc calls (__*_chk)');
  });

  test('the desktop entry validates and names the program, its icon and its window class', () => {
    const file = join(share, `applications/${appIdentifier}.desktop`);
    const v = run('desktop-file-validate', [file]);
    assert.equal(v.status, 0, v.stdout + v.stderr);
    assert.equal(v.stdout + v.stderr, '', 'no hints or warnings');
    const e = desktopEntry(file);
    assert.equal(e.Type, 'Application');
    assert.equal(e.Name, 'Tisko Notes');
    assert.equal(e.Comment, 'Private Notes App');
    assert.equal(e.Icon, appIdentifier);
    assert.equal(e.StartupWMClass, appIdentifier);
    assert.ok(e.Categories, 'Categories is set');
    // Exec names the installed program, found through PATH like the menu does.
    assert.ok(existsSync(join(stage, prefix, 'bin', e.Exec)), `Exec=${e.Exec} is not the installed program`);
  });

  test('the AppStream metadata validates, alone and against the installed tree', () => {
    const file = join(share, `metainfo/${appIdentifier}.metainfo.xml`);
    for (const args of [['validate', '--no-net', '--pedantic', file], ['validate-tree', '--no-net', join(stage, prefix)]]) {
      const v = run('appstreamcli', args);
      assert.equal(v.status, 0, `appstreamcli ${args[0]}:\n${v.stdout}${v.stderr}`);
    }
    const xml = readFileSync(file, 'utf8');
    const field = (tag) => xml.match(new RegExp(`<${tag}[^>]*>([^<]*)</${tag}>`))?.[1];
    assert.match(xml, /<component type="desktop-application">/);
    assert.equal(field('id'), appIdentifier);
    assert.equal(field('name'), 'Tisko Notes');
    assert.equal(field('summary'), 'Private Notes App');
    assert.ok(field('metadata_license') && field('project_license'), 'both licence fields');
    assert.equal(field('launchable'), `${appIdentifier}.desktop`);
    assert.match(xml, /<release version="1\.1\.0" date="\d{4}-\d\d-\d\d"\/>/);
    assert.match(xml, /<content_rating type="oars-1\.1"\/>/);
  });

  test('the installed copy starts with the source tree out of sight and shows its first screen', async () => {
    const binary = join(stage, prefix, 'bin/tisko-notes');
    const startupClass = desktopEntry(join(share, `applications/${appIdentifier}.desktop`)).StartupWMClass;
    // A private mount namespace with an empty file system over the whole
    // source tree (and so the build tree and node_modules inside it); the
    // program starts from / and cannot reach anything there.
    const wrapper = join(stage, 'hidden-source');
    const ns = process.getuid() === 0 ? 'unshare --mount' : 'unshare --mount --map-root-user';
    writeFileSync(wrapper, `#!/bin/sh
exec ${ns} sh -c 'mount -t tmpfs hidden "$0" && cd / && exec "$@"' '${repoRoot}' '${binary}' "$@"
`, { mode: 0o755 });

    const app = await startApp({ binary: wrapper, waitFor: '#auth-screen' });
    try {
      assert.equal(readlinkSync(`/proc/${app.pid}/exe`), binary, 'the installed copy is what runs');
      assert.deepEqual(readdirSync(`/proc/${app.pid}/root${repoRoot}`), [], 'the source tree is hidden from it');
      assert.equal(readlinkSync(`/proc/${app.pid}/cwd`), '/');

      await app.waitForSelector('#auth-create-profile-view', { visible: true });
      assert.equal(await app.displayed('#app-screen'), false);
      assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: true });

      const win = await app.xWindow();
      assert.equal(win.title, 'Tisko Notes');
      // Both halves of WM_CLASS carry the identifier, so the desktop matches
      // the window to the entry whatever half it compares.
      const cls = mustRun('xprop', ['-id', win.id, 'WM_CLASS'], { env: { ...process.env, DISPLAY: app.display } });
      assert.equal(cls.trim(), `WM_CLASS(STRING) = "${startupClass}", "${startupClass}"`);
    } finally {
      await app.stop();
    }
  });
});

describe('Debian package', () => {
  let out;
  let deb;
  before(() => {
    out = tempDir('tisko-deb-');
    const printed = mustRun('bash', [join(repoRoot, 'scripts/package.sh')],
      { env: { ...process.env, BUILD_DIR: buildDir, PACKAGE_DIR: out } });
    deb = printed.trim().split('\n').at(-1);
  });
  after(() => { if (out) rmSync(out, { recursive: true, force: true }); });

  test('is named after the package, its version and architecture', () => {
    const arch = mustRun('dpkg', ['--print-architecture']).trim();
    assert.equal(deb, join(out, `tisko-notes_1.1.0_${arch}.deb`));
    assert.ok(existsSync(deb));
  });

  test('dpkg-deb -I shows name, version, Depends from the linked libraries, and description', () => {
    const info = mustRun('dpkg-deb', ['-I', deb]);
    assert.match(info, /^ Package: tisko-notes$/m);
    assert.match(info, /^ Version: 1\.1\.0$/m);
    const depends = info.match(/^ Depends: (.*)$/m)?.[1] ?? '';
    for (const lib of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libssl3', 'libbrotli1']) {
      assert.match(depends, new RegExp(`(^|, )${lib.replace(/[.]/g, '\\.')}( \\(|,|$)`), `Depends names ${lib}: ${depends}`);
    }
    assert.match(info, /^ Description: Private Notes App\n {2}Tisko Notes keeps notes/m);
    assert.match(info, /^ Maintainer: \S/m);
  });

  test('holds the same files as the install, under /usr, with a stripped program', () => {
    const list = mustRun('dpkg-deb', ['-c', deb]).split('\n')
      .map((l) => l.match(/ \.(\/\S*[^/])$/)?.[1]).filter(Boolean).sort();
    assert.deepEqual(list, expectedFiles);
    const x = tempDir('tisko-deb-x-');
    try {
      mustRun('dpkg-deb', ['-x', deb, x]);
      assert.match(mustRun('file', [join(x, 'usr/bin/tisko-notes')]), /ELF .* stripped/);
      assert.doesNotMatch(mustRun('file', [join(x, 'usr/bin/tisko-notes')]), /not stripped/);
    } finally {
      rmSync(x, { recursive: true, force: true });
    }
  });
});
