// The program as a user installs it: `cmake --install` into a temporary
// prefix (DESTDIR) gives a desktop entry, icons and AppStream metadata that
// the desktop's own validators accept, and a program that starts from there
// with the source and build trees out of its sight, built with the
// distribution's hardening; scripts/package.sh makes the Debian package with
// its name, version, Depends and description, its copyright file naming
// every npm library the page embeds, and its changelog, and lintian finds no
// error in it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { gunzipSync } from 'node:zlib';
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
    if (g) {
      group = g[1];
      continue;
    }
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

// The paragraphs of a Debian control-style file (deb822), each a map of
// field to value; continuation lines join the value with a line break.
function deb822(text) {
  return text
    .trim()
    .split(/\n\n+/)
    .map((block) => {
      const fields = {};
      let key = null;
      for (const line of block.split('\n')) {
        if (/^\s/.test(line) && key) {
          fields[key] += '\n' + line.trim();
          continue;
        }
        const kv = line.match(/^([A-Za-z][\w-]*):\s*(.*)$/);
        assert.ok(kv, `not a field: ${JSON.stringify(line)}`);
        key = kv[1];
        fields[key] = kv[2];
      }
      return fields;
    });
}

const packageOf = (path) => path.match(/\/node_modules\/((?:@[^/]+\/)?[^/]+)\//)?.[1];

// The npm packages whose files the build put into the page: the staged files
// taken from node_modules, and the packages esbuild bundled into main.js.
// For each, the packages a staged file bundles in turn (webpack module ids).
function embeddedPackages() {
  const staged = readFileSync(join(buildDir, 'tools/page-files.txt'), 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => line.slice(line.indexOf('=') + 1));
  const packages = new Map();
  for (const file of staged) {
    const name = packageOf(file);
    if (!name) continue;
    const inner = packages.get(name) ?? new Set();
    for (const [, id] of readFileSync(file, 'latin1').matchAll(/["']\.\/node_modules\/((?:@[^/"']+\/)?[^/"']+)\//g)) {
      if (id !== name) inner.add(id);
    }
    packages.set(name, inner);
  }
  const meta = JSON.parse(readFileSync(join(buildDir, 'tools/page-bundle/meta.json'), 'utf8'));
  for (const input of Object.keys(meta.inputs)) {
    const name = packageOf('/' + input);
    if (name && !packages.has(name)) packages.set(name, new Set());
  }
  return packages;
}

// An npm licence expression in the short names of Debian's copyright format.
const debianLicence = (spdx) =>
  spdx
    .replace(/^\((.*)\)$/, '$1')
    .replace(/\bMIT\b/g, 'Expat')
    .replace(/ OR /g, ' or ')
    .replace(/ AND /g, ' and ');

const docDir = `${prefix}/share/doc/tisko-notes`;
const expectedFiles = [
  `${prefix}/bin/tisko-notes`,
  `${prefix}/share/applications/${appIdentifier}.desktop`,
  `${docDir}/changelog.gz`,
  `${docDir}/copyright`,
  `${prefix}/share/icons/hicolor/128x128/apps/${appIdentifier}.png`,
  `${prefix}/share/icons/hicolor/256x256/apps/${appIdentifier}.png`,
  `${prefix}/share/icons/hicolor/32x32/apps/${appIdentifier}.png`,
  `${prefix}/share/metainfo/${appIdentifier}.metainfo.xml`,
];

describe('installed into a temporary prefix', () => {
  let stage;
  let share;
  before(() => {
    assert.ok(
      existsSync(join(buildDir, 'cmake_install.cmake')),
      `no build tree at ${buildDir} (bash scripts/build.sh)`,
    );
    stage = tempDir('tisko-install-');
    mustRun('cmake', ['--install', buildDir, '--prefix', prefix], { env: { ...process.env, DESTDIR: stage } });
    share = join(stage, prefix, 'share');
  });
  after(() => {
    if (stage) rmSync(stage, { recursive: true, force: true });
  });

  test('puts exactly the program, its desktop entry, metadata, icons, copyright and changelog under the prefix', () => {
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

  test('the copyright file is machine-readable and names every npm library in the page with its licence', () => {
    const [header, ...paragraphs] = deb822(readFileSync(join(stage, docDir, 'copyright'), 'utf8'));
    assert.equal(header.Format, 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/');
    assert.equal(header['Upstream-Name'], 'Tisko Notes');
    const files = paragraphs.filter((p) => 'Files' in p);
    for (const p of files) assert.ok(p.Copyright && p.License, `Files: ${p.Files} has Copyright and License`);
    const licence = (p) => p.License.split('\n')[0];

    // The program's own licence is the one its AppStream metadata declares.
    const metainfo = readFileSync(join(share, `metainfo/${appIdentifier}.metainfo.xml`), 'utf8');
    const own = files.find((p) => p.Files === '*');
    assert.ok(own, 'a Files: * paragraph for the program');
    assert.equal(licence(own), metainfo.match(/<project_license>([^<]*)</)[1]);

    const packages = embeddedPackages();
    assert.ok(packages.size >= 5, `the page's npm packages were found: ${[...packages.keys()]}`);
    for (const [name, inner] of packages) {
      const p = files.find((f) => f.Files.split(/\s+/).includes(`node_modules/${name}/*`));
      assert.ok(p, `a Files paragraph for node_modules/${name}/*`);
      const declared = JSON.parse(readFileSync(join(repoRoot, 'node_modules', name, 'package.json'), 'utf8')).license;
      assert.ok(licence(p).includes(debianLicence(declared)), `${name}: "${licence(p)}" holds its own ${declared}`);
      for (const id of inner) {
        const named = new RegExp(`(^|[\\s,(])${id.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}([\\s,.)]|$)`);
        assert.match(p.Comment ?? '', named, `${name} bundles ${id}, which its paragraph names`);
      }
    }

    // Every licence named has its text, or where Debian keeps it, once.
    const texts = paragraphs.filter((p) => !('Files' in p)).map(licence);
    assert.equal(new Set(texts).size, texts.length, `each licence paragraph once: ${texts}`);
    for (const p of files) {
      for (const name of licence(p).split(/,?\s+(?:and|or)\s+/)) {
        assert.ok(texts.includes(name), `${p.Files}: a License paragraph for ${name}`);
      }
    }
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
    for (const args of [
      ['validate', '--no-net', '--pedantic', file],
      ['validate-tree', '--no-net', join(stage, prefix)],
    ]) {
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
    writeFileSync(
      wrapper,
      `#!/bin/sh
exec ${ns} sh -c 'mount -t tmpfs hidden "$0" && cd / && exec "$@"' '${repoRoot}' '${binary}' "$@"
`,
      { mode: 0o755 },
    );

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
    const printed = mustRun('bash', [join(repoRoot, 'scripts/package.sh')], {
      env: { ...process.env, BUILD_DIR: buildDir, PACKAGE_DIR: out },
    });
    deb = printed.trim().split('\n').at(-1);
  });
  after(() => {
    if (out) rmSync(out, { recursive: true, force: true });
  });

  test('is named after the package, its version and architecture', () => {
    const arch = mustRun('dpkg', ['--print-architecture']).trim();
    assert.equal(deb, join(out, `tisko-notes_1.1.0_${arch}.deb`));
    assert.ok(existsSync(deb));
  });

  test('dpkg-deb -I shows name, version, Depends from the linked libraries, Recommends, and description', () => {
    const info = mustRun('dpkg-deb', ['-I', deb]);
    assert.match(info, /^ Package: tisko-notes$/m);
    assert.match(info, /^ Version: 1\.1\.0$/m);
    const depends = info.match(/^ Depends: (.*)$/m)?.[1] ?? '';
    for (const lib of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libssl3', 'libbrotli1']) {
      assert.match(
        depends,
        new RegExp(`(^|, )${lib.replace(/[.]/g, '\\.')}( \\(|,|$)`),
        `Depends names ${lib}: ${depends}`,
      );
    }
    // The page's emoji need a colour emoji font, which a desktop may lack.
    const recommends = info.match(/^ Recommends: (.*)$/m)?.[1] ?? '';
    assert.match(recommends, /(^|, )fonts-noto-color-emoji(,|$)/, `Recommends: ${recommends}`);
    assert.match(info, /^ Description: Private Notes App\n {2}Tisko Notes keeps notes/m);
    assert.match(info, /^ Maintainer: \S/m);
  });

  test('its changelog is the Debian changelog of this version, signed by its Maintainer', () => {
    const x = tempDir('tisko-deb-doc-');
    try {
      mustRun('dpkg-deb', ['-x', deb, x]);
      const gz = readFileSync(join(x, docDir, 'changelog.gz'));
      // Compressed without the file's name or time stamp, as Debian asks.
      assert.equal(gz.readUInt32LE(4), 0, 'no time stamp');
      assert.equal(gz[3] & 0x08, 0, 'no file name');
      const lines = gunzipSync(gz).toString('utf8').trimEnd().split('\n');
      assert.match(lines[0], /^tisko-notes \(1\.1\.0\) \w+; urgency=\w+$/);
      const maintainer = mustRun('dpkg-deb', ['-f', deb, 'Maintainer']).trim();
      const trailer = lines.at(-1).match(/^ -- (.*?) {2}(\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4})$/);
      assert.ok(trailer, `a trailer line: ${lines.at(-1)}`);
      assert.equal(trailer[1], maintainer);
      assert.ok(!Number.isNaN(Date.parse(trailer[2])), `a date: ${trailer[2]}`);
    } finally {
      rmSync(x, { recursive: true, force: true });
    }
  });

  test('lintian finds no error in it', () => {
    const r = spawnSync('lintian', ['--pedantic', deb], { encoding: 'utf8' });
    assert.ok(!r.error, `lintian did not run (${r.error?.code}): run scripts/setup.sh`);
    // The Maintainer is the packager's to set (-DTISKO_MAINTAINER); the
    // default, the package details' authors "you", is no mail address.
    const maintainer = mustRun('dpkg-deb', ['-f', deb, 'Maintainer']).trim();
    const allowed = maintainer === 'you' ? ['malformed-contact'] : [];
    const errors = r.stdout
      .split('\n')
      .filter((l) => /^E: /.test(l))
      .filter((l) => !allowed.includes(l.split(/\s+/)[2]));
    assert.deepEqual(errors, [], r.stdout + r.stderr);
  });

  test('holds the same files as the install, under /usr, with a stripped program', () => {
    const list = mustRun('dpkg-deb', ['-c', deb])
      .split('\n')
      .map((l) => l.match(/ \.(\/\S*[^/])$/)?.[1])
      .filter(Boolean)
      .sort();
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
