// The command bridge as the page sees it, in the real program: every call
// settles, answers keep the vault's order, names are compared whole, and a
// faulty argument is named.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';

describe('the command bridge', () => {
  let app;
  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
  });
  after(async () => {
    await app?.stop();
  });

  test('arguments that JSON cannot carry are rejected at once, with a text that says so', async () => {
    // Each case is built in the page; a call that never settles shows as
    // "no answer" after two seconds.
    const got = await app.execAsync(
      async () => {
        const deep = (n) => {
          let v = {};
          const top = v;
          for (let i = 0; i < n; i++) {
            v.a = {};
            v = v.a;
          }
          return top;
        };
        const cyclic = { profile: 'p' };
        cyclic.self = cyclic;
        const cases = {
          'a function': [() => 1],
          'a function inside': [{ profile: 'p', info: { username: 'u', f() {} } }],
          'a Symbol': [{ profile: Symbol('p') }],
          'a DOM node': [{ profile: document.body }],
          'the DOM node as the arguments': [document.createElement('div')],
          'an object with toJSON': [{ profile: { toJSON: () => 'p' } }],
          'a BigInt': [{ profile: 1n }],
          'nesting 100,000 deep': [deep(100000)],
          'a cyclic object': [cyclic],
        };
        const out = {};
        for (const [name, [args]] of Object.entries(cases)) {
          out[name] = await Promise.race([
            window.NativeShell.invoke('has_keys', args).then(
              (v) => ({ resolved: v }),
              (e) => ({ rejected: e, type: typeof e }),
            ),
            new Promise((r) => setTimeout(() => r('no answer'), 2000)),
          ]);
        }
        // The bridge works on after every refusal.
        out.after = await window.NativeShell.invoke('is_locked', {});
        return out;
      },
      [],
      60000,
    );
    assert.equal(got.ok, true, got.error);
    const { after: locked, ...cases } = got.value;
    assert.equal(locked, true);
    for (const [name, answer] of Object.entries(cases)) {
      assert.notEqual(answer, 'no answer', `${name}: the call never settled`);
      assert.equal(answer.type, 'string', `${name}: ${JSON.stringify(answer)}`);
      assert.match(answer.rejected, /cannot be carried as JSON/, name);
      assert.doesNotMatch(answer.rejected, /bytes payload/, name);
    }
    assert.match(cases['a function inside'].rejected, /`info`/);
    assert.match(cases['a DOM node'].rejected, /`profile`/);
    assert.match(cases['a cyclic object'].rejected, /cycl/);
    assert.match(cases['nesting 100,000 deep'].rejected, /deep/);
    // Nothing reached the vault.
    assert.deepEqual(await app.invoke('list_profiles'), { ok: true, value: [] });
  });

  test('ordinary values still arrive as they were: undefined members are left out, -0 is 0', async () => {
    const r = await app.execAsync(async () => {
      await window.NativeShell.invoke('save_profile_info', {
        profile: 'Order',
        extra: undefined,
        info: { username: 'Ann "A" \\ é 😀', avatar: null, theme: undefined, trash_retention: -0 },
      });
      return window.NativeShell.invoke('load_profile_info', { profile: 'Order' });
    });
    assert.equal(r.ok, true, r.error);
    assert.deepEqual(r.value, {
      username: 'Ann "A" \\ é 😀',
      avatar: null,
      theme: null,
      trash_retention: 0,
      auto_lock_time: null,
    });
  });

  test('object answers keep the order the vault wrote, on every call', async () => {
    const r = await app.execAsync(async () => {
      await window.NativeShell.invoke('save_profile_info', {
        profile: 'Keys',
        info: { auto_lock_time: 5, trash_retention: 30, theme: 'dark', avatar: null, username: 'K' },
      });
      const seen = [];
      for (let i = 0; i < 20; i++)
        seen.push(Object.keys(await window.NativeShell.invoke('load_profile_info', { profile: 'Keys' })).join(','));
      return seen;
    });
    assert.equal(r.ok, true, r.error);
    assert.deepEqual(new Set(r.value), new Set(['username,avatar,theme,trash_retention,auto_lock_time']));
  });

  test('a NUL does not end a command name: names match whole', async () => {
    for (const name of ['is_locked\u0000', 'is_locked\u0000x', 'lock\u0000', '\u0000lock']) {
      const r = await app.invoke(name, {});
      assert.deepEqual(
        [r.ok, r.error, r.errorType],
        [false, `Command ${name} not found`, 'string'],
        JSON.stringify(name),
      );
    }
    const plugin = await app.invoke('plugin:opener|open_url\u0000', { url: 'https://example.org/' });
    assert.equal(plugin.ok, false);
    assert.ok(plugin.error.includes('\u0000'), JSON.stringify(plugin.error));
    assert.deepEqual(await app.invoke('is_locked', {}), { ok: true, value: true });
  });

  test('a lone surrogate does not end a command name: it is read as U+FFFD, and only an exact name runs', async () => {
    // A key is held, so a name cut down to `lock` would show by locking.
    assert.deepEqual(await app.invoke('init_keys', { profile: 'Sur', password: 'pw' }), { ok: true, value: true });
    for (const [name, shown] of [
      ['lock\ud800', 'lock\ufffd'],
      ['is_locke\ud800d', 'is_locke\ufffdd'],
      ['\udc00lock', '\ufffdlock'],
      ['lock\udc00\ud800', 'lock\ufffd\ufffd'],
      ['is_locked\ud83d', 'is_locked\ufffd'],
      ['lock\ud83d\ude00', 'lock\ud83d\ude00'],
    ]) {
      const r = await app.invoke(name, {});
      assert.deepEqual(
        [r.ok, r.error, r.errorType],
        [false, `Command ${shown} not found`, 'string'],
        JSON.stringify(name),
      );
    }
    const plugin = await app.invoke('plugin:opener|open_url\ud800', { url: 'https://example.org/' });
    assert.equal(plugin.ok, false);
    assert.ok(plugin.error.includes('open_url\ufffd'), JSON.stringify(plugin.error));
    assert.deepEqual(await app.invoke('is_locked', {}), { ok: true, value: false });
    assert.deepEqual(await app.invoke('lock', {}), { ok: true, value: null });
  });

  test('an error names the argument that holds the fault', async () => {
    const r = await app.invoke('save_note', { profile: 'S', noteId: 's', noteJson: 'emoji cut \ud83d' });
    assert.equal(r.ok, false);
    assert.match(r.error, /^invalid args `noteJson` for command `save_note`: lone leading surrogate/);
    const first = await app.invoke('save_note', { noteJson: '\udc00 cut', profile: 'S', noteId: 's' });
    assert.match(first.error, /^invalid args `noteJson` for command `save_note`: lone trailing surrogate/);
  });
});
