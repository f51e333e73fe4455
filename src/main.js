// Tisko Notes page: one module. Pure logic (ids, excerpts, conversions,
// arithmetic, retention, export builders) lives in exported functions that
// take their inputs (time, random numbers, libraries) as arguments, so node's
// test runner imports this file without a DOM. Everything that touches the
// document runs only when a document exists (see the start section at the end).
//
// Each section below belongs to one concern; keep code inside its section.

import { AUTO_LOCK_CHECK_MS, autoLockDue, focusReturnLocks } from './page/autolock/rules.js';
import { invoke } from './page/core/bridge.js';
import { HAS_DOM, indexPageElements, byId } from './page/core/dom.js';
import { session } from './page/core/session.js';
import { setSaveStatus } from './page/core/save-status.js';
import { setRedraws } from './page/core/redraw.js';
import { showAlert, showConfirm, showPrompt } from './page/dialogs.js';
import { cleanHTML } from './page/render/cleaner.js';
import { renderMathAndMarkdown } from './page/render/editor-content.js';
import { notesState } from './page/notes/state.js';
import { initAppearance } from './page/settings/appearance.js';
import { editHistory } from './page/editor/history.js';
import { renderNotesList } from './page/notes/list.js';
import { saveCurrentChangesImmediately } from './page/notes/autosave.js';
import { selectNote } from './page/notes/open-note.js';
import { initEditor } from './page/editor/toolbar.js';
import { initTasks } from './page/tasks/views.js';
import { initSettings } from './page/settings/view.js';
import { updateTrashPageVisibility, initTrash } from './page/trash/page.js';
import { initNotes } from './page/notes/actions.js';
import { initExport } from './page/export/actions.js';
import { renderSidebarSubmenus, initSidebar } from './page/layout/sidebar.js';
import { initWindowModes } from './page/layout/window-modes.js';
import { initColumns } from './page/layout/columns.js';
import { showAuthError, loadProfilesList } from './page/profiles/auth.js';
import { handleLock, initProfiles } from './page/profiles/workspace.js';

let lastActivityTime = Date.now();

let appFocusLostTime = null;

let autoLockTimerId = null;

let autoLockListenersBound = false;

function resetActivityTimer() {
  lastActivityTime = Date.now();
}

function autoLockLimit() {
  return (session.profileInfo && session.profileInfo.auto_lock_time) || 0;
}

// The lock flow clears session.isAuthenticated first, so no second lock
// starts while this one waits; it also writes pending edits before locking.
function autoLock() {
  if (!session.isAuthenticated) return;
  Promise.resolve(handleLock()).catch((err) => console.error("Auto-lock error:", err));
}

function startAutoLockMonitor() {
  if (autoLockTimerId !== null) clearInterval(autoLockTimerId);
  if (!autoLockListenersBound) {
    autoLockListenersBound = true;
    for (const type of ["mousemove", "mousedown", "keydown", "scroll"]) {
      window.addEventListener(type, resetActivityTimer, { passive: true });
    }
    window.addEventListener("blur", () => {
      appFocusLostTime = Date.now();
    });
    window.addEventListener("focus", () => {
      const now = Date.now();
      if (session.isAuthenticated && focusReturnLocks(now, appFocusLostTime, autoLockLimit())) autoLock();
      appFocusLostTime = null;
      lastActivityTime = now;
    });
  }
  autoLockTimerId = setInterval(() => {
    if (!session.isAuthenticated) return;
    if (autoLockDue(Date.now(), lastActivityTime, appFocusLostTime, autoLockLimit())) autoLock();
  }, AUTO_LOCK_CHECK_MS);
}

export const NO_BRIDGE_MESSAGE =
  'The desktop shell was not detected: this page runs in a browser-only demo mode, and no vault can be opened.';

// What the end-to-end tests read of the page's state, by the names they use.
export const state = {
  get currentProfile() { return session.currentProfile; },
  get notes() { return notesState.notes; },
  get activeNoteId() { return notesState.activeNoteId; },
  get undoStack() { return editHistory.undoStack; },
  get redoStack() { return editHistory.redoStack; },
};

// One init that fails is reported and the rest still bind, so the vault can
// always be opened.
const inits = [
  initProfiles,
  initNotes,
  initSidebar,
  initEditor,
  initTasks,
  initSettings,
  initAppearance,
  initExport,
  initColumns,
  initWindowModes,
  initTrash,
];

if (HAS_DOM) {
  // The document is whole when this module runs, and holds no note yet.
  indexPageElements();
  document.addEventListener('DOMContentLoaded', async () => {
    setSaveStatus('saved');
    if (!invoke) {
      showAuthError(NO_BRIDGE_MESSAGE);
      byId('auth-screen')?.classList.remove('hidden');
      return;
    }
    setRedraws({ sidebar: renderSidebarSubmenus, trashPage: updateTrashPageVisibility });
    for (const init of inits) {
      try {
        init();
      } catch (err) {
        console.error('Control binding error:', init.name, err);
      }
    }
    await loadProfilesList();
    startAutoLockMonitor();
  });
}

export { invoke, renderNotesList, saveCurrentChangesImmediately, selectNote, cleanHTML, renderMathAndMarkdown, showConfirm, showAlert, showPrompt, setSaveStatus };
