// Tisko Notes page: boot. The libraries ran before this module (deferred
// scripts in document order), and DOMContentLoaded fires after it, so the
// handler sees the whole document. Each concern of the page binds its own
// controls in its init; the auto-lock starts last.

import { invoke } from './core/bridge.js';
import { indexPageElements, byId } from './core/dom.js';
import { setSaveStatus } from './core/save-status.js';
import { setRedraws } from './core/redraw.js';
import { initAppearance } from './settings/appearance.js';
import { initEditor } from './editor/toolbar.js';
import { initTasks } from './tasks/views.js';
import { initSettings } from './settings/view.js';
import { updateTrashPageVisibility, initTrash } from './trash/page.js';
import { initNotes } from './notes/actions.js';
import { initExport } from './export/actions.js';
import { renderSidebarSubmenus, initSidebar } from './layout/sidebar.js';
import { initWindowModes } from './layout/window-modes.js';
import { initColumns } from './layout/columns.js';
import { showAuthError, loadProfilesList } from './profiles/auth.js';
import { initProfiles } from './profiles/workspace.js';
import { startAutoLockMonitor } from './autolock/monitor.js';

const NO_BRIDGE_MESSAGE =
  'The desktop shell was not detected: this page runs in a browser-only demo mode, and no vault can be opened.';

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
