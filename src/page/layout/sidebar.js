// The sidebar: navigation, the sub-menus and RECENT.

import { recentNotes } from '../notes/rules.js';
import { recentTaskGroups } from '../tasks/rules.js';
import { byId, pageAll, makeEl, isShown } from '../core/dom.js';
import { notesState } from '../notes/state.js';
import { navState, markActiveNav } from './nav.js';
import { tasksState } from '../tasks/state.js';
import { renderNotesList } from '../notes/list.js';
import { selectNote } from '../notes/open-note.js';
import { showTaskGroupDetailsView } from '../tasks/details.js';
import { showTasksView, hideTasksView } from '../tasks/views.js';
import { closeSettingsView } from '../settings/view.js';

function activateNav(nav) {
  markActiveNav(nav);
  closeSettingsView();
  if (nav === 'tasks') {
    showTasksView();
  } else {
    hideTasksView();
    renderNotesList();
  }
  renderSidebarSubmenus();
  // What a narrow window shows: Notes the note list; Tasks their view;
  // Trash the trash page, or with a note open the list of trashed notes.
  byId('app-screen').classList.toggle('show-editor', nav === 'tasks' || isShown('trash-page-view'));
}

// Sets a sub-menu's links to `items`, in order, reusing the link of each item
// still there: a save changes one entry, and redraws no other.
const linkItems = new WeakMap();

function setSubmenuLinks(menu, items, activeId, untitled, open) {
  const had = new Map();
  for (const link of menu.children) had.set(link.dataset.id, link);
  const links = items.map((item) => {
    const text = String(item.title || untitled);
    let link = had.get(String(item.id));
    if (!link || linkItems.get(link) !== item) {
      link = makeEl('div', 'submenu-link', text);
      link.dataset.id = item.id;
      linkItems.set(link, item);
      link.addEventListener('click', (e) => {
        e.stopPropagation();
        open(item);
      });
    } else if (link.textContent !== text) {
      link.textContent = text;
    }
    link.classList.toggle('active', item.id === activeId);
    return link;
  });
  const now = menu.children;
  if (now.length !== links.length || links.some((l, i) => now[i] !== l)) menu.replaceChildren(...links);
}

export function renderSidebarSubmenus() {
  const notesMenu = byId('sidebar-notes-submenu');
  const tasksMenu = byId('sidebar-tasks-submenu');
  if (!notesMenu || !tasksMenu) return;
  setSubmenuLinks(notesMenu, recentNotes(notesState.notes, 5), notesState.activeNoteId, 'Untitled Note', (note) => {
    activateNav('notes');
    selectNote(note.id);
  });
  const groups = (Array.isArray(tasksState.tasks) ? tasksState.tasks : []).filter((g) => g && !g.is_trashed);
  setSubmenuLinks(tasksMenu, groups, tasksState.activeTaskGroupId, 'Untitled List', (group) => {
    activateNav('tasks');
    showTaskGroupDetailsView(group.id);
  });
  const tasksNav = navState.activeNav === 'tasks';
  notesMenu.classList.toggle('expanded', !tasksNav);
  tasksMenu.classList.toggle('expanded', tasksNav);
  renderRecentItems();
}

const RECENT_ICONS = {
  note: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><polyline points="14 3 14 9 20 9"/></svg>',
  clipboard:
    '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="8" y="2" width="8" height="4" rx="1"/><path d="M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2"/></svg>',
};

// What RECENT shows: its records and their titles, as last drawn.
let recentShown = [];

function renderRecentItems() {
  const list = byId('recent-list');
  if (!list) return;
  const notes = recentNotes(notesState.notes, 3);
  const groups = recentTaskGroups(tasksState.tasks, 3);
  const shown = [...notes, ...groups].flatMap((r) => [r, r.title]);
  if (shown.length === recentShown.length && shown.every((v, i) => v === recentShown[i]) && list.firstChild) return;
  recentShown = shown;
  list.replaceChildren();
  if (!notes.length && !groups.length) {
    list.append(makeEl('div', 'sidebar-empty-msg', 'No recent items'));
    return;
  }
  const row = (icon, text, onClick) => {
    const item = makeEl('div', 'recent-item');
    const pic = makeEl('span', 'recent-item-icon');
    pic.innerHTML = icon;
    item.append(pic, makeEl('span', 'recent-item-text', text));
    item.addEventListener('click', onClick);
    list.append(item);
  };
  for (const note of notes) {
    row(RECENT_ICONS.note, note.title || 'Untitled Note', () => {
      activateNav('notes');
      selectNote(note.id);
    });
  }
  for (const group of groups) {
    row(RECENT_ICONS.clipboard, group.title || 'Untitled List', () => {
      activateNav('tasks');
      showTaskGroupDetailsView(group.id);
    });
  }
}

// The sidebar's navigation items.
export function initSidebar() {
  for (const item of pageAll('.nav-item', byId('sidebar'))) {
    item.addEventListener('click', () => activateNav(item.dataset.nav));
    // Enter or Space on a focused item chooses it, as a click does.
    item.addEventListener('keydown', (event) => {
      if ((event.key !== 'Enter' && event.key !== ' ') || event.isComposing || event.repeat) return;
      event.preventDefault();
      item.click();
    });
  }
}
