// The outline pane: the open note's headings.

import { byId } from '../core/dom.js';
import { editorEl } from './editing.js';

// Whether the outline pane is open.
let isOutlineOpen = false;

function generateOutline() {
  const list = byId('outline-content');
  list.replaceChildren();
  const headings = Array.from(editorEl().querySelectorAll('h1, h2, h3'));
  if (headings.length === 0) {
    const none = document.createElement('div');
    none.className = 'no-outline';
    none.textContent = 'No outline available';
    list.appendChild(none);
    return;
  }
  headings.forEach((heading, i) => {
    heading.id = 'heading-ref-' + i;
    const entry = document.createElement('div');
    entry.className = 'outline-link depth-' + heading.localName[1];
    entry.textContent = heading.textContent;
    entry.addEventListener('click', () => heading.scrollIntoView({ behavior: 'smooth', block: 'center' }));
    list.appendChild(entry);
  });
}

export function toggleOutlinePane() {
  isOutlineOpen = !isOutlineOpen;
  byId('tb-outline').classList.toggle('active', isOutlineOpen);
  byId('editor-outline').classList.toggle('hidden', !isOutlineOpen);
  if (isOutlineOpen) generateOutline();
}

// The outline follows the text while it is open.
export function refreshOutline() {
  if (isOutlineOpen) generateOutline();
}

// Closes the outline pane when it is open.
export function closeOutline() {
  if (isOutlineOpen) toggleOutlinePane();
}
