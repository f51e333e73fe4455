// Stored pictures in the editor, and the HTML an HTML note stores.

import { MEDIA_ERROR_ALT, STORED_ALT, storedAlt } from './picture-alt.js';
import { invoke } from '../core/bridge.js';
import { session } from '../core/session.js';

export async function loadAndInjectMedia(container) {
  const images = Array.from(container.querySelectorAll('img'));
  for (const img of images) {
    const src = img.getAttribute('src') || '';
    if (!src.startsWith('media://')) continue;
    try {
      const b64 = await invoke('load_media', {
        profile: session.currentProfile,
        mediaId: src.slice('media://'.length),
      });
      img.setAttribute('src', 'data:image/png;base64,' + b64);
      if (img.hasAttribute(STORED_ALT)) {
        img.setAttribute('alt', img.getAttribute(STORED_ALT));
        img.removeAttribute(STORED_ALT);
      }
    } catch (err) {
      console.error('Media load failed:', err);
      if (!img.hasAttribute(STORED_ALT)) img.setAttribute(STORED_ALT, img.getAttribute('alt') ?? '');
      img.setAttribute('alt', MEDIA_ERROR_ALT);
    }
  }
}

// The editor's HTML as an HTML note stores it: pictures that could not be
// loaded go back to their own alternative text.
export function storedNoteHTML(editor) {
  if (!editor.querySelector(`img[${STORED_ALT}]`)) return editor.innerHTML;
  // The copy lives in a document of its own, where pictures do not load.
  const copy = document.implementation.createHTMLDocument('').importNode(editor, true);
  for (const img of copy.querySelectorAll(`img[${STORED_ALT}]`)) {
    const alt = storedAlt(img);
    if (alt === null) img.removeAttribute('alt');
    else img.setAttribute('alt', alt);
    img.removeAttribute(STORED_ALT);
  }
  return copy.innerHTML;
}
