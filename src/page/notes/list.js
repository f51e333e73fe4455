// The note list.
//
// Only the cards in view, and half a screen above and below, are in the
// document: with thousands of cards in it every frame of the window costs
// tens of milliseconds, however little changed. A spacer above and one below
// stand for the cards not drawn, at the heights those cards had when they
// were last drawn or, for cards never drawn, at the average of those
// measured. The cards carry their place in the whole list (aria-posinset,
// aria-setsize), so the list reads as a list of every note.

import { noteTags, formatCardDate } from './rules.js';
import { byId, makeEl } from '../core/dom.js';
import { redrawSidebar, redrawTrashPage } from '../core/redraw.js';
import { notesState, findNote } from './state.js';
import { navState } from '../layout/nav.js';
import { orderedNotes, reorderNote, listMatches, firstMatches } from './list-order.js';
import { latestRequest } from '../core/latest.js';

// What is drawn beyond the edges of the view, in px (at least).
const OVERSCAN_MIN_PX = 200;
// A card's height before any card was measured.
const FIRST_ESTIMATE_PX = 96;

const view = {
  // The notes listed, in their order.
  shown: [],
  // How many more notes a search is still expected to list after `shown`
  // (0 once it has read every note).
  more: 0,
  // The drawn cards by note, reused while their notes stay in the window.
  cards: new Map(),
  // Measured card heights by note, valid for `width`.
  heights: new WeakMap(),
  measuredSum: 0,
  measuredCount: 0,
  estimate: FIRST_ESTIMATE_PX,
  // The smallest card measured.
  smallest: Infinity,
  width: -1,
  // tops[i]: where card i starts, from the first card's top, gaps included;
  // tops[n] is the whole run. Null when it must be worked out again.
  tops: null,
  gap: 0,
  spacerAbove: null,
  spacerBelow: null,
  bound: false,
};

function listElement() {
  return byId('notes-list');
}

function heightOf(note) {
  const h = view.heights.get(note);
  return h === undefined ? view.estimate : h;
}

function computeTops() {
  const n = view.shown.length;
  const tops = new Float64Array(n + 1);
  let y = 0;
  for (let i = 0; i < n; i++) {
    tops[i] = y;
    y += heightOf(view.shown[i]) + view.gap;
  }
  tops[n] = y;
  view.tops = tops;
  return tops;
}

// The first index from 0 to `count` for which `test` holds (it holds for
// every index after it), by halving.
function firstWhere(count, test) {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (test(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The first card that ends below `y` (from the first card's top).
function firstEndingBelow(tops, y) {
  return firstWhere(tops.length - 1, (i) => tops[i + 1] - view.gap > y);
}

// The first card that starts at or below `y`.
function firstStartingBelow(tops, y) {
  return firstWhere(tops.length - 1, (i) => tops[i] >= y);
}

function forgetHeights() {
  view.heights = new WeakMap();
  view.measuredSum = 0;
  view.measuredCount = 0;
  view.smallest = Infinity;
  view.tops = null;
}

function forgetHeight(note) {
  const old = view.heights.get(note);
  if (old === undefined) return;
  view.heights.delete(note);
  view.measuredCount--;
  view.measuredSum -= old;
}

function recordHeight(note, h) {
  const old = view.heights.get(note);
  if (old === h) return false;
  if (old === undefined) view.measuredCount++;
  else view.measuredSum -= old;
  view.measuredSum += h;
  view.smallest = Math.min(view.smallest, h);
  view.heights.set(note, h);
  return true;
}

function spacer() {
  const el = makeEl('div', 'notes-list-spacer');
  el.setAttribute('aria-hidden', 'true');
  return el;
}

// What a card shows of its note: a card drawn before is kept while this is
// the same.
function cardContent(note) {
  return JSON.stringify([note.title, note.excerpt, note.updated_at, Boolean(note.is_favorite), noteTags(note)]);
}

const cardContents = new WeakMap();

function cardFor(note, index) {
  let card = view.cards.get(note);
  const content = cardContent(note);
  if (!card || cardContents.get(card) !== content) {
    card = buildNoteCard(note);
    cardContents.set(card, content);
  } else {
    card.classList.toggle('active', note.id === notesState.activeNoteId);
  }
  const pos = String(index + 1);
  if (card.getAttribute('aria-posinset') !== pos) card.setAttribute('aria-posinset', pos);
  // A search still reading: the size is not known yet.
  const size = view.more ? '-1' : String(view.shown.length);
  if (card.getAttribute('aria-setsize') !== size) card.setAttribute('aria-setsize', size);
  return card;
}

// Puts exactly the cards from `first` to `last` (and the spacers their
// neighbours need) into the list; answers the cards.
function placeWindow(list, tops, first, last) {
  const n = view.shown.length;
  const nodes = [];
  const cards = [];
  if (first > 0) {
    view.spacerAbove.style.height = tops[first] - view.gap + 'px';
    nodes.push(view.spacerAbove);
  }
  const keep = new Map();
  for (let i = first; i <= last; i++) {
    const note = view.shown[i];
    const card = cardFor(note, i);
    keep.set(note, card);
    nodes.push(card);
    cards.push([note, card]);
  }
  if (last < n - 1 || view.more) {
    const rest = tops[n] - tops[last + 1] + view.more * (view.estimate + view.gap);
    view.spacerBelow.style.height = rest - view.gap + 'px';
    nodes.push(view.spacerBelow);
  }
  view.cards = keep;
  const now = list.children;
  let same = now.length === nodes.length;
  for (let i = 0; same && i < nodes.length; i++) same = now[i] === nodes[i];
  if (!same) list.replaceChildren(...nodes);
  return cards;
}

// Draws the cards in view. The card at the top of the view stays where it
// is on the screen while heights guessed for cards above it are corrected.
function drawWindow() {
  const list = listElement();
  const n = view.shown.length;
  if (!list || !n) return;
  const height = list.clientHeight;
  if (!height) {
    // Not laid out (a hidden pane): the first cards, measured once shown.
    const tops = view.tops || computeTops();
    placeWindow(list, tops, 0, Math.min(n - 1, Math.ceil(1000 / view.estimate)));
    return;
  }
  const style = getComputedStyle(list);
  const gap = parseFloat(style.rowGap) || 0;
  if (gap !== view.gap) {
    view.gap = gap;
    view.tops = null;
  }
  const padTop = parseFloat(style.paddingTop) || 0;
  const overscan = Math.max(OVERSCAN_MIN_PX, height / 2);
  let anchor = -1;
  let anchorOffset = 0;
  for (let pass = 0; pass < 4; pass++) {
    const tops = view.tops || computeTops();
    const top = list.scrollTop - padTop;
    if (anchor < 0) {
      anchor = firstEndingBelow(tops, top);
      anchorOffset = tops[anchor] - top;
    } else {
      // Heights changed: keep the anchor card where it was.
      const want = tops[anchor] - anchorOffset + padTop;
      if (Math.abs(list.scrollTop - want) >= 1) list.scrollTop = want;
    }
    const at = list.scrollTop - padTop;
    const first = firstEndingBelow(tops, at - overscan);
    const last = Math.max(first, Math.min(n - 1, firstStartingBelow(tops, at + height + overscan) - 1));
    const cards = placeWindow(list, tops, first, last);
    let changed = false;
    for (const [note, card] of cards) {
      const h = card.getBoundingClientRect().height;
      if (h > 0 && recordHeight(note, h)) changed = true;
    }
    if (!changed) return;
    if (view.measuredCount) view.estimate = view.measuredSum / view.measuredCount;
    view.tops = null;
  }
}

function bindList(list) {
  if (view.bound) return;
  view.bound = true;
  view.spacerAbove = spacer();
  view.spacerBelow = spacer();
  list.addEventListener('scroll', () => drawWindow(), { passive: true });
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      const width = list.clientWidth;
      if (width !== view.width) {
        // Cards wrap differently at another width: measure them anew.
        if (view.width > 0) forgetHeights();
        view.width = width;
      }
      drawWindow();
    }).observe(list);
  }
}

function showPlaceholder(list, el) {
  view.shown = [];
  view.cards = new Map();
  view.tops = null;
  list.replaceChildren(el);
}

// Each drawing of the list stops a search still finishing an older one.
const listDrawings = latestRequest();

// Draws the list of `notes`, `more` expected after them; answers whether
// this is still the latest drawing.
function drawList(notes, more = 0) {
  const current = listDrawings.start();
  view.more = 0;
  const list = listElement();
  if (!list) return current;
  bindList(list);
  if (notesState.indexLoadFailed) {
    // An index that could not be read is no empty vault: say so, and why.
    showPlaceholder(
      list,
      makeEl('div', 'no-notes-placeholder notes-load-error', 'Could not load notes: ' + notesState.indexLoadError),
    );
    return current;
  }
  if (!notes.length) {
    showPlaceholder(list, makeEl('div', 'no-notes-placeholder', 'No notes found'));
    return current;
  }
  view.shown = notes;
  view.more = more;
  view.tops = null;
  drawWindow();
  return current;
}

// How many cards fill the list down to the bottom of its view and the
// margin drawn below it, at the smallest height a card was seen to have.
function cardsToFill() {
  const list = listElement();
  const height = list ? list.clientHeight : 0;
  if (!height) return Infinity;
  const card = Math.min(view.smallest, view.estimate) + view.gap;
  return Math.ceil((list.scrollTop + height + Math.max(OVERSCAN_MIN_PX, height / 2)) / card) + 1;
}

function paneTitle() {
  const el = byId('notes-pane-title');
  if (el) el.textContent = navState.activeNav === 'trash' ? 'Trash' : 'Notes';
}

export function renderNotesList() {
  paneTitle();
  drawList(listMatches(orderedNotes(notesState.notes, navState.activeNav, true), notesState.searchQuery));
  redrawSidebar();
  redrawTrashPage();
}

// The search changed: only the list shows it. The key's frame gets the
// matches that fill the view; the rest are found once it has been drawn.
export function renderSearchResults() {
  const order = orderedNotes(notesState.notes, navState.activeNav);
  const found = firstMatches(order, notesState.searchQuery, cardsToFill());
  if (found.scanned === order.length) {
    drawList(found.matches);
    return;
  }
  const rate = found.matches.length / found.scanned;
  const more = Math.max(1, Math.round((order.length - found.scanned) * rate));
  const current = drawList(found.matches, more);
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (current()) drawList(listMatches(orderedNotes(notesState.notes, navState.activeNav), notesState.searchQuery));
    }, 0),
  );
}

// One note's record changed (a save): its card is drawn anew in its new
// place, and the sidebar follows; no other card is built again.
export function redrawNoteCard(noteId) {
  const note = findNote(noteId);
  const order = note && !notesState.indexLoadFailed && reorderNote(notesState.notes, navState.activeNav, note);
  if (!order) {
    renderNotesList();
    return;
  }
  const shown = listMatches(order, notesState.searchQuery);
  forgetHeight(note);
  if (!shown.length || !view.shown.length) {
    drawList(shown);
  } else {
    listDrawings.start();
    view.more = 0;
    view.shown = shown;
    view.tops = null;
    drawWindow();
  }
  redrawSidebar();
  redrawTrashPage();
}

const CARD_ICONS = {
  star: '<svg viewBox="0 0 24 24" width="14" height="14" fill="currentColor"><polygon points="12 2 15.1 8.3 22 9.3 17 14.1 18.2 21 12 17.8 5.8 21 7 14.1 2 9.3 8.9 8.3 12 2"/></svg>',
};

function buildNoteCard(note) {
  const card = makeEl('div', 'note-card' + (note.id === notesState.activeNoteId ? ' active' : ''));
  card.dataset.id = note.id;
  card.setAttribute('role', 'listitem');
  card.append(makeEl('div', 'note-card-title', note.title || 'Untitled note'));
  card.append(makeEl('div', 'note-card-excerpt', note.excerpt || 'No content'));
  const footer = makeEl('div', 'note-card-footer');
  footer.append(makeEl('span', 'note-card-date', formatCardDate(note.updated_at)));
  const tags = makeEl('div', 'note-card-tags');
  for (const t of noteTags(note)) tags.append(makeEl('span', 'note-card-tag', t));
  footer.append(tags);
  card.append(footer);
  if (note.is_favorite) {
    const star = makeEl('span', 'note-card-favorite-icon');
    star.innerHTML = CARD_ICONS.star;
    card.append(star);
  }
  return card;
}
