// The columns: drag handles, collapse and expand, and the narrow layout.

import {
  SIDEBAR_WIDTH_PX,
  LIST_WIDTH_PX,
  SIDEBAR_RAIL_PX,
  sidebarDragWidth,
  listDragWidth,
  expandButtonsVisibility,
  NARROW_LAYOUT_QUERY,
} from './rules.js';
import { byId, pageAll } from '../core/dom.js';
import { openSettingsView } from '../settings/view.js';

function setColumn(el, width, collapsed) {
  el.style.width = width;
  el.classList.toggle('collapsed', collapsed);
}

function setHandleShown(id, shown) {
  byId(id).style.display = shown ? 'block' : 'none';
}

function syncAltExpandVisibility() {
  const show = expandButtonsVisibility(
    byId('sidebar').classList.contains('collapsed'),
    byId('notes-list-pane').classList.contains('collapsed'),
  );
  for (const b of pageAll('.expand-sidebar-1-alt')) b.classList.toggle('hidden', !show.sidebarAlt);
  byId('btn-expand-sidebar-1').classList.toggle('hidden', !show.sidebarInList);
  for (const b of pageAll('.expand-sidebar-2')) b.classList.toggle('hidden', !show.list);
}

function expandSidebar() {
  setColumn(byId('sidebar'), SIDEBAR_WIDTH_PX + 'px', false);
  setHandleShown('resizer-sidebar-1', true);
  syncAltExpandVisibility();
}

function expandNotesList() {
  setColumn(byId('notes-list-pane'), LIST_WIDTH_PX + 'px', false);
  setHandleShown('resizer-sidebar-2', true);
  syncAltExpandVisibility();
}

function isNarrowLayout() {
  return window.matchMedia(NARROW_LAYOUT_QUERY).matches;
}

// In a narrow window the sidebar is out of view; the hamburger then brings
// it in over the page, and choosing something in it puts it away again.
function toggleNarrowSidebar() {
  byId('sidebar').classList.toggle('show-sidebar');
}

function handleNarrowSidebarClick(event) {
  const sidebar = byId('sidebar');
  if (!sidebar.classList.contains('show-sidebar')) return;
  if (!sidebar.contains(event.target)) {
    if (!event.target.closest('.btn-hamburger-toggle, .narrow-sidebar-toggle'))
      sidebar.classList.remove('show-sidebar');
    return;
  }
  // Whatever is chosen decides itself whether the note list or the editor
  // panel takes the window.
  const chosen = event.target.closest(
    '.nav-item, .submenu-link, .recent-item, #btn-settings-toggle, #active-profile-avatar, #btn-lock-app',
  );
  if (chosen) sidebar.classList.remove('show-sidebar');
}

// The hamburger of every view header: opens both columns when either is
// collapsed, else collapses both (the sidebar then shows as its rail).
function toggleBothSidebars() {
  if (isNarrowLayout()) {
    toggleNarrowSidebar();
    return;
  }
  const sidebar = byId('sidebar');
  const list = byId('notes-list-pane');
  const open = sidebar.classList.contains('collapsed') || list.classList.contains('collapsed');
  setColumn(sidebar, open ? SIDEBAR_WIDTH_PX + 'px' : '0px', !open);
  setColumn(list, open ? LIST_WIDTH_PX + 'px' : '0px', !open);
  setHandleShown('resizer-sidebar-1', open);
  setHandleShown('resizer-sidebar-2', open);
  syncAltExpandVisibility();
}

// A drag handle: while the mouse is held, the column follows the pointer.
function bindResizer(handleId, columnId, widthAt) {
  const handle = byId(handleId);
  const column = byId(columnId);
  handle.addEventListener('mousedown', (down) => {
    down.preventDefault();
    column.classList.add('dragging-active');
    handle.classList.add('dragging');
    const onMove = (move) => {
      const { width, collapsed } = widthAt(move.clientX);
      setColumn(column, width, collapsed);
    };
    const onUp = () => {
      column.classList.remove('dragging-active');
      handle.classList.remove('dragging');
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
  });
}

// The drag handles, the collapse and expand buttons, the hamburgers and the
// narrow layout's sidebar.
export function initColumns() {
  bindResizer('resizer-sidebar-1', 'sidebar', sidebarDragWidth);
  bindResizer('resizer-sidebar-2', 'notes-list-pane', (x) => listDragWidth(x, byId('sidebar').offsetWidth));
  byId('btn-collapse-sidebar-1').addEventListener('click', () => {
    const sidebar = byId('sidebar');
    if (sidebar.classList.contains('collapsed')) {
      expandSidebar();
      return;
    }
    setColumn(sidebar, SIDEBAR_RAIL_PX + 'px', true);
    setHandleShown('resizer-sidebar-1', false);
    syncAltExpandVisibility();
  });
  byId('btn-expand-sidebar-1').addEventListener('click', expandSidebar);
  byId('btn-collapse-sidebar-2').addEventListener('click', () => {
    setColumn(byId('notes-list-pane'), '0px', true);
    setHandleShown('resizer-sidebar-2', false);
    syncAltExpandVisibility();
  });
  for (const b of pageAll('.expand-sidebar-1-alt')) b.addEventListener('click', expandSidebar);
  for (const b of pageAll('.expand-sidebar-2')) b.addEventListener('click', expandNotesList);
  // In the icon rail the footer avatar is the way into the settings.
  byId('active-profile-avatar').addEventListener('click', openSettingsView);
  for (const b of pageAll('.btn-hamburger-toggle')) b.addEventListener('click', toggleBothSidebars);
  for (const b of pageAll('.narrow-sidebar-toggle')) b.addEventListener('click', toggleNarrowSidebar);
  document.addEventListener('click', handleNarrowSidebarClick, true);
  // The back buttons of the open note and of the trash page.
  for (const b of pageAll('.mobile-back-button'))
    b.addEventListener('click', () => byId('app-screen').classList.remove('show-editor'));
}
