// Nothing in a note takes the window off its page. MathML with an address
// of its own is a live link in the web view; a plain click on it, wherever
// it points, leaves the window on its page with the note open, and what was
// typed just before the click is stored. Behind the cleaner, the shell
// refuses every navigation of the window but the page's own load and
// reload: a link, a form, a script's change of location.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import {
  openWorkspace,
  openStoredNote,
  storedText,
  activeNoteId,
  clickAt,
  dropHTML,
  noReaction,
  until,
  waitShown,
} from './helpers.mjs';

const PAGE = 'tisko://localhost/index.html';

const TARGETS = ['/', '#frag', 'lib/marked.js', 'https://example.com/away', 'mailto:someone@example.com', 'media://x'];

const mathLink = (target) => `<math href="${target}"><mtext>CLICK-ME</mtext></math>`;

// The ways a note's markup reaches the editor; each answers the note's id.
const CHANNELS = {
  'a stored HTML note': (app, markup) =>
    openStoredNote(app, `<p>Before the link: ${markup} after.</p><p>Second line.</p>`, { format: 'html' }),
  'raw HTML in a Markdown note': (app, markup) =>
    openStoredNote(app, `Before the link: ${markup} after.\n\nSecond line.`),
  async 'a drop into the editor'(app, markup) {
    const id = await openStoredNote(app, 'Drop here: end\n\nSecond line.');
    assert.equal(await dropHTML(app, `<p>${markup}</p>`, 'CLICK-ME'), true, 'the editor took the drop');
    return id;
  },
};

// Where the window is: its address, whether the page is the one that was
// there before (a reload or another page would have lost the marker), and
// what it shows.
const where = (app) =>
  app.exec(() => ({
    url: location.href,
    samePage: window.__notePageMarker === true,
    workspace: !document.getElementById('app-screen').classList.contains('hidden'),
    note: document.querySelector('#notes-list .note-card.active')?.dataset.id ?? null,
  }));

const markPage = (app) =>
  app.exec(() => {
    window.__notePageMarker = true;
  });

// Puts the caret at the end of the note's last paragraph and types `text`.
async function typeAtEnd(app, text) {
  await app.exec(() => {
    const ed = document.getElementById('rich-editor');
    ed.focus();
    const blocks = ed.querySelectorAll('p, div');
    const r = document.createRange();
    r.selectNodeContents(blocks.length ? blocks[blocks.length - 1] : ed);
    r.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  await app.type('#rich-editor', text);
}

function centreOf(app, css) {
  return app.exec(
    (sel) => {
      const el = document.querySelector(sel);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      return { x, y, hit: document.elementFromPoint(x, y)?.closest('math') === el.closest('math') };
    },
    [css],
  );
}

describe('a link in a note never takes the window off its page', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  let n = 0;
  for (const [channel, put] of Object.entries(CHANNELS)) {
    for (const target of TARGETS) {
      test(`${channel}: a plain click on MathML pointing at ${target}`, async () => {
        const id = await put(app, mathLink(target));
        await markPage(app);
        const word = `typedword${++n}`;
        await typeAtEnd(app, ' ' + word);
        const at = await centreOf(app, '#rich-editor mtext');
        assert.ok(at, 'the MathML text is in the note');
        assert.ok(at.hit, 'the click lands on the MathML');
        await clickAt(app, at.x, at.y);
        await noReaction(800);
        assert.deepEqual(await where(app), { url: PAGE, samePage: true, workspace: true, note: id });
        assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: false });
        await until(async () => (await storedText(app, id)).includes(word), {
          message: 'what was typed before the click was stored',
        });
        assert.equal(await activeNoteId(app), id);
        const kept = await app.exec(() =>
          Array.from(document.querySelectorAll('#rich-editor *'), (el) => el.getAttribute('href')).filter(Boolean),
        );
        assert.deepEqual(kept, [], 'no element of the note keeps the MathML address');
      });
    }
  }
});

describe('the shell keeps the window on its page whatever the page does', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
    await openStoredNote(app, 'A note stays open.');
  });
  after(async () => {
    await app?.stop();
  });

  // Markup put into the page by script, past the cleaner: the shell's
  // refusal is all that stands between it and the window.
  const WAYS = {
    'a plain click on a link': (target) => {
      const a = document.createElement('a');
      a.href = target;
      a.textContent = 'away';
      document.body.append(a);
      a.click();
    },
    'a plain click on MathML with an address': (target) => {
      const m = document.createElementNS('http://www.w3.org/1998/Math/MathML', 'math');
      m.setAttribute('href', target);
      document.body.append(m);
      m.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
    },
    "a script's change of location": (target) => {
      location.href = target;
    },
    "a script's replace of location": (target) => {
      location.replace(target);
    },
    // A form sent to "#frag" asks for the page itself again, which is
    // refused like any other address.
    'a form sent': (target) => {
      const f = document.createElement('form');
      f.action = target;
      f.method = 'get';
      document.body.append(f);
      f.submit();
    },
  };
  const movesFragment = (way, target) => target.startsWith('#') && way !== 'a form sent';

  for (const [way, act] of Object.entries(WAYS)) {
    test(`${way}: every target is refused`, async () => {
      const note = await activeNoteId(app);
      for (const target of TARGETS) {
        await markPage(app);
        await app.exec(act, [target]);
        await noReaction(600);
        // A fragment moves within the page, which the web view does without
        // asking the shell; the page itself stays.
        const url = movesFragment(way, target) ? PAGE + target : PAGE;
        assert.deepEqual(await where(app), { url, samePage: true, workspace: true, note }, `${way} to ${target}`);
        await app.exec(() => history.replaceState(null, '', location.pathname));
      }
      assert.deepEqual(await app.invoke('is_locked'), { ok: true, value: false });
    });
  }

  test('a link the opener hands over still goes to the desktop, and the window stays', async () => {
    const before = existsSync(app.xdgOpenLog) ? readFileSync(app.xdgOpenLog, 'utf8') : '';
    await markPage(app);
    await app.exec(() => {
      const a = document.createElement('a');
      a.id = 'e2e-blank-link';
      a.href = 'https://example.com/blank';
      a.target = '_blank';
      a.textContent = 'blank';
      document.body.prepend(a);
    });
    await app.click('#e2e-blank-link');
    await until(() => existsSync(app.xdgOpenLog) && readFileSync(app.xdgOpenLog, 'utf8').length > before.length, {
      message: 'the opener handed nothing to the desktop',
    });
    assert.equal(readFileSync(app.xdgOpenLog, 'utf8').slice(before.length).trim(), 'https://example.com/blank');
    const note = await activeNoteId(app);
    assert.deepEqual(await where(app), { url: PAGE, samePage: true, workspace: true, note });
  });

  test('the page can still be reloaded', async () => {
    await markPage(app);
    await app.reload();
    await waitShown(app, 'auth-screen');
    const r = await where(app);
    assert.equal(r.url, PAGE);
    assert.equal(r.samePage, false, 'the page was loaded again');
  });
});
