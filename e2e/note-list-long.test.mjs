// A long note list draws only the cards near the view, yet reads as the whole
// list: scrolled from end to end it shows every note exactly once, newest
// first, the cards in view always touching (no blank where a card should
// be), at any width of the pane; a search shows exactly its matches, and a
// save moves its note to the top without disturbing the others.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { createProfile, unlock, lock, openNote, waitSaveStatus } from './helpers.mjs';

const COUNT = 450;

function index() {
  const notes = [];
  for (let i = 0; i < COUNT; i++) {
    notes.push({
      id: `note_${1700000000000 + i}_b${i}`,
      title: `Note ${i}`,
      // One line, two lines or more, and tags that may wrap: cards of
      // several heights.
      excerpt: i % 3 === 0 ? 'Short' : `A longer excerpt for note ${i} `.repeat(1 + (i % 4)),
      // Not in id order, so the list's order comes from the sort.
      updated_at: 1700000000000 + ((i * 7919) % COUNT) * 1000,
      created_at: 1700000000000 + i,
      tags: i % 5 === 0 ? ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot'] : [],
      is_favorite: i % 7 === 0,
      is_trashed: false,
      format: 'markdown',
    });
  }
  return notes;
}

// The cards that meet the list's box, from the top, with their place in
// the whole list, after the list has drawn what a scroll asked for.
async function scrollTo(app, y) {
  const r = await app.execAsync(
    async (top) => {
      const list = document.getElementById('notes-list');
      list.scrollTop = top;
      for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
      const box = list.getBoundingClientRect();
      const cards = [...list.querySelectorAll('.note-card')]
        .map((c) => {
          const r = c.getBoundingClientRect();
          return {
            id: c.dataset.id,
            pos: Number(c.getAttribute('aria-posinset')),
            size: Number(c.getAttribute('aria-setsize')),
            top: r.top,
            bottom: r.bottom,
          };
        })
        .filter((c) => c.bottom > box.top && c.top < box.bottom)
        .sort((a, b) => a.top - b.top);
      const gap = parseFloat(getComputedStyle(list).rowGap) || 0;
      return {
        cards,
        boxTop: box.top,
        boxBottom: box.bottom,
        scrollTop: list.scrollTop,
        atEnd: list.scrollTop + list.clientHeight >= list.scrollHeight - 1,
        step: list.clientHeight / 2,
        gap,
      };
    },
    [y],
  );
  assert.equal(r.ok, true, r.error);
  return r.value;
}

// Scrolls from the top to the end, checking each screen; answers the ids by
// their place in the list.
async function readWholeList(app, expected) {
  const ids = [];
  let y = 0;
  for (let screen = 0; screen < 2000; screen++) {
    const s = await scrollTo(app, y);
    assert.ok(s.cards.length > 0, `no card in view at ${s.scrollTop}px`);
    for (let i = 0; i < s.cards.length; i++) {
      const c = s.cards[i];
      assert.equal(c.size, expected, 'each card counts the whole list');
      if (i > 0) {
        const prev = s.cards[i - 1];
        assert.equal(c.pos, prev.pos + 1, `card ${c.pos} follows card ${prev.pos} at ${s.scrollTop}px`);
        assert.ok(
          Math.abs(c.top - prev.bottom - s.gap) < 1.5,
          `a ${c.top - prev.bottom}px space between cards ${prev.pos} and ${c.pos} at ${s.scrollTop}px`,
        );
      }
      if (ids[c.pos - 1] !== undefined) assert.equal(ids[c.pos - 1], c.id, `card ${c.pos} changed while scrolling`);
      ids[c.pos - 1] = c.id;
    }
    const first = s.cards[0];
    const last = s.cards.at(-1);
    if (first.pos > 1)
      assert.ok(first.top <= s.boxTop + s.gap + 1, `a blank above card ${first.pos} at ${s.scrollTop}px`);
    if (last.pos < expected) {
      assert.ok(last.bottom >= s.boxBottom - s.gap - 1, `a blank below card ${last.pos} at ${s.scrollTop}px`);
    }
    if (s.atEnd) {
      assert.equal(last.pos, expected, 'the end of the list is its last card');
      break;
    }
    y = s.scrollTop + s.step;
  }
  return ids;
}

describe('a long note list', () => {
  let app;
  const notes = index();
  const order = (list) => [...list].sort((a, b) => b.updated_at - a.updated_at).map((n) => n.id);
  const newestFirst = order(notes);

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen' });
    await createProfile(app, 'Long', 'pw');
    const saved = await app.invoke('save_index', { profile: 'Long', indexJson: JSON.stringify(notes) });
    assert.equal(saved.ok, true, saved.error);
    await lock(app);
    await unlock(app, 'pw');
  });
  after(async () => {
    await app?.stop();
  });

  test('scrolled end to end, it shows every note once, newest first, with no gaps', async () => {
    assert.deepEqual(await readWholeList(app, COUNT), newestFirst);
    // Narrower, the cards wrap onto more lines and are measured anew.
    await app.exec(() => {
      document.getElementById('notes-list-pane').style.width = '230px';
    });
    assert.deepEqual(await readWholeList(app, COUNT), newestFirst);
    await app.exec(() => {
      document.getElementById('notes-list-pane').style.width = '';
    });
  });

  test('a search shows exactly its matches, and clearing it every note again', async () => {
    await scrollTo(app, 5000);
    await app.click('#search-input');
    await app.type('#search-input', 'note 1');
    const matching = newestFirst.filter((id) =>
      notes
        .find((n) => n.id === id)
        .title.toLowerCase()
        .includes('note 1'),
    );
    assert.deepEqual(await readWholeList(app, matching.length), matching);
    await app.clear('#search-input');
    await app.exec(() => document.getElementById('search-input').dispatchEvent(new Event('input', { bubbles: true })));
    assert.deepEqual(await readWholeList(app, COUNT), newestFirst);
  });

  test('a save moves its card to the top and leaves the others in order', async () => {
    // A note far down the list, opened from its card.
    const target = newestFirst[300];
    const body = await app.invoke('save_note', { profile: 'Long', noteId: target, noteJson: '' });
    assert.equal(body.ok, true, body.error);
    let y = 0;
    for (;;) {
      const s = await scrollTo(app, y);
      if (s.cards.some((c) => c.id === target)) break;
      assert.ok(!s.atEnd, 'the note was never drawn');
      y = s.scrollTop + s.step;
    }
    await openNote(app, target);
    await app.click('#rich-editor');
    await app.type('#rich-editor', 'moved up');
    await waitSaveStatus(app, 'Saved');
    const ids = await readWholeList(app, COUNT);
    assert.deepEqual(ids, [target, ...newestFirst.filter((id) => id !== target)]);
    const top = await scrollTo(app, 0);
    assert.equal(top.cards[0].id, target);
    assert.equal(
      await app.exec(
        (id) => document.querySelector(`.note-card[data-id="${id}"] .note-card-excerpt`).textContent,
        [target],
      ),
      'moved up',
    );
    assert.equal(
      await app.exec(
        (id) => document.querySelector(`.note-card[data-id="${id}"]`).classList.contains('active'),
        [target],
      ),
      true,
      'the open note keeps its mark',
    );
  });
});
