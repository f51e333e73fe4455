// Theme, editor zoom and text size. Zoom and text size are per device and
// per profile name; they live in local storage, never in the profile record.

import {
  THEME_STORAGE_KEY,
  zoomStorageKey,
  fontDeltaStorageKey,
  parseStoredZoom,
  parseStoredFontDelta,
  stepZoom,
  stepFontDelta,
  editorAppearance,
} from './rules.js';
import { invoke } from '../core/bridge.js';
import { byId, onShortcut } from '../core/dom.js';
import { session } from '../core/session.js';

export function setTheme(theme) {
  const dark = theme === 'dark';
  session.profileInfo.theme = theme;
  for (const el of [document.documentElement, document.body]) {
    el.classList.toggle('theme-dark', dark);
    el.classList.toggle('theme-light', !dark);
  }
  try {
    localStorage.setItem(THEME_STORAGE_KEY, dark ? 'dark' : 'light');
  } catch (err) {
    console.error('Theme storage error:', err);
  }
  if (session.currentProfile && invoke) {
    invoke('save_profile_info', { profile: session.currentProfile, info: session.profileInfo }).catch((err) =>
      console.error('Theme save error:', err),
    );
  }
}

function readStoredNumber(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStoredNumber(key, value) {
  try {
    localStorage.setItem(key, String(value));
  } catch (err) {
    console.error('Zoom storage error:', err);
  }
}

// The open profile's editor zoom and text-size offset, as last read.
let editorZoom = 1.0;

let editorFontDelta = 0;

export function updateEditorZoomAndFont() {
  if (!session.currentProfile) return;
  editorZoom = parseStoredZoom(readStoredNumber(zoomStorageKey(session.currentProfile)));
  editorFontDelta = parseStoredFontDelta(readStoredNumber(fontDeltaStorageKey(session.currentProfile)));
  const look = editorAppearance(editorZoom, editorFontDelta);
  const zoomIndicator = byId('zoom-indicator');
  const fontIndicator = byId('font-indicator');
  if (zoomIndicator) zoomIndicator.textContent = look.zoomText;
  if (fontIndicator) fontIndicator.textContent = look.fontText;
  const workspace = byId('editor-workspace');
  if (workspace) {
    workspace.style.setProperty('--editor-zoom', look.zoom);
    workspace.style.setProperty('--editor-font-size', look.fontSize);
    workspace.style.setProperty('--editor-html-font-size', look.htmlFontSize);
  }
}

function changeZoom(direction) {
  if (!session.currentProfile) return;
  const next = stepZoom(editorZoom, direction);
  if (next === null) return;
  writeStoredNumber(zoomStorageKey(session.currentProfile), next);
  updateEditorZoomAndFont();
}

function zoomIn() {
  changeZoom(+1);
}

function zoomOut() {
  changeZoom(-1);
}

function resetZoom() {
  if (!session.currentProfile) return;
  writeStoredNumber(zoomStorageKey(session.currentProfile), 1.0);
  updateEditorZoomAndFont();
}

function changeFontDelta(direction) {
  if (!session.currentProfile) return;
  const next = stepFontDelta(editorFontDelta, direction);
  if (next === null) return;
  writeStoredNumber(fontDeltaStorageKey(session.currentProfile), next);
  updateEditorZoomAndFont();
}

function fontUp() {
  changeFontDelta(+1);
}

function fontDown() {
  changeFontDelta(-1);
}

// The editor's zoom and text-size tools: the toolbar buttons, Ctrl with the
// mouse wheel, and Ctrl with "+" or "=", "-" and "0".
export function initAppearance() {
  for (const [id, fn] of [
    ['tb-zoom-in', zoomIn],
    ['tb-zoom-out', zoomOut],
    ['tb-font-up', fontUp],
    ['tb-font-down', fontDown],
  ]) {
    const btn = byId(id);
    if (btn) btn.addEventListener('click', fn);
  }
  const workspace = byId('editor-workspace');
  if (workspace) {
    workspace.addEventListener(
      'wheel',
      (event) => {
        if (!(event.ctrlKey || event.metaKey)) return;
        event.preventDefault();
        if (event.deltaY < 0) zoomIn();
        else if (event.deltaY > 0) zoomOut();
      },
      { passive: false },
    );
  }
  onShortcut(['+', '=', '-', '0'], (key) => {
    if (key === '-') zoomOut();
    else if (key === '0') resetZoom();
    else zoomIn();
  });
}
