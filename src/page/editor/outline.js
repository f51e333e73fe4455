// The outline pane: the open note's headings.

import { byId } from '../core/dom.js';
import { editorEl } from './editing.js';

// Whether the outline pane is open.
let isOutlineOpen = false;

// The headings the pane lists now, each as [element, depth, text], or null
// while it lists none it drew.
let listed = null;

const sameHeadings = (a, b) =>
  a !== null && a.length === b.length && a.every((h, i) => h[0] === b[i][0] && h[1] === b[i][1] && h[2] === b[i][2]);

function generateOutline() {
  const headings = Array.from(editorEl().querySelectorAll('h1, h2, h3'), (h) => [h, h.localName[1], h.textContent]);
  headings.forEach(([heading], i) => {
    const id = 'heading-ref-' + i;
    if (heading.id !== id) heading.id = id;
  });
  // Typing that leaves the headings as they were leaves the pane alone.
  const list = byId('outline-content');
  if (sameHeadings(listed, headings) && list.childNodes.length === Math.max(1, headings.length)) return;
  listed = headings;
  list.replaceChildren();
  if (headings.length === 0) {
    const none = document.createElement('div');
    none.className = 'no-outline';
    none.textContent = 'No outline available';
    list.appendChild(none);
    return;
  }
  headings.forEach(([heading, depth, text]) => {
    const entry = document.createElement('div');
    entry.className = 'outline-link depth-' + depth;
    entry.textContent = text;
    entry.addEventListener('click', () => heading.scrollIntoView({ behavior: 'smooth', block: 'center' }));
    list.appendChild(entry);
  });
}

export function toggleOutlinePane() {
  isOutlineOpen = !isOutlineOpen;
  byId('tb-outline').classList.toggle('active', isOutlineOpen);
  byId('editor-outline').classList.toggle('hidden', !isOutlineOpen);
  if (isOutlineOpen) generateOutline();
  else listed = null;
}

// The outline follows the text while it is open.
export function refreshOutline() {
  if (isOutlineOpen) generateOutline();
}

// Closes the outline pane when it is open.
export function closeOutline() {
  if (isOutlineOpen) toggleOutlinePane();
}
