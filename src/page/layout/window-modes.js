// The full-screen editor and picture-in-picture.

import { invoke } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { closeOutline } from '../editor/outline.js';
import { regrowTaskTextareas } from '../tasks/details.js';

// Whether the editor fills the window.
let isFullscreen = false;

function toggleFullscreen() {
  isFullscreen = !isFullscreen;
  byId('app-screen').classList.toggle('fullscreen-editor', isFullscreen);
  byId('btn-fullscreen-toggle').classList.toggle('active', isFullscreen);
}

async function togglePictureInPicture() {
  const enable = !document.body.classList.contains('pip-mode');
  if (enable && isFullscreen) {
    isFullscreen = false;
    byId('app-screen').classList.remove('fullscreen-editor');
    const fsBtn = byId('btn-fullscreen-toggle');
    if (fsBtn) fsBtn.classList.remove('active');
  }
  if (invoke) {
    try {
      await invoke('toggle_pip', { enable });
    } catch (err) {
      console.error('Picture-in-picture error:', err);
    }
  }
  if (enable) {
    document.body.classList.add('pip-mode');
    closeOutline();
  } else {
    document.body.classList.remove('pip-mode');
  }
  regrowTaskTextareas();
}

// The full-screen editor's button and the picture-in-picture buttons.
export function initWindowModes() {
  byId('btn-fullscreen-toggle').addEventListener('click', toggleFullscreen);
  for (const id of ['btn-pip-toggle', 'btn-pip-tasks-toggle', 'btn-pip-details-toggle']) {
    const btn = byId(id);
    if (btn) btn.addEventListener('click', togglePictureInPicture);
  }
}
