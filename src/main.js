// Tisko Notes page: one module. Pure logic (ids, excerpts, conversions,
// arithmetic, retention, export builders) lives in exported functions that
// take their inputs (time, random numbers, libraries) as arguments, so node's
// test runner imports this file without a DOM. Everything that touches the
// document runs only when a document exists (see the start section at the end).
//
// Each section below belongs to one concern; keep code inside its section.

import { safeAvatarUrl, createProfileFormError, chooseAuthView, DELETE_PROFILE_WARNING } from './page/profiles/rules.js';
import { recentNotes } from './page/notes/rules.js';
import { recentTaskGroups } from './page/tasks/rules.js';
import { SIDEBAR_WIDTH_PX, LIST_WIDTH_PX, SIDEBAR_RAIL_PX, sidebarDragWidth, listDragWidth, expandButtonsVisibility, NARROW_LAYOUT_QUERY } from './page/layout/rules.js';
import { AUTO_LOCK_CHECK_MS, autoLockDue, focusReturnLocks } from './page/autolock/rules.js';
import { errorText, invoke } from './page/core/bridge.js';
import { HAS_DOM, indexPageElements, byId, pageAll, makeEl, onEnter, onClick } from './page/core/dom.js';
import { blankProfileInfo, session, sessionToken, sessionActive, endSession } from './page/core/session.js';
import { setSaveStatus } from './page/core/save-status.js';
import { setRedraws } from './page/core/redraw.js';
import { showAlert, showConfirm, showPrompt, cancelOpenDialog } from './page/dialogs.js';
import { cleanHTML } from './page/render/cleaner.js';
import { renderMathAndMarkdown } from './page/render/editor-content.js';
import { notesState } from './page/notes/state.js';
import { navState, markActiveNav } from './page/layout/nav.js';
import { tasksState } from './page/tasks/state.js';
import { applyAvatar, updateProfileDisplay } from './page/profiles/display.js';
import { setTheme, updateEditorZoomAndFont, initAppearance } from './page/settings/appearance.js';
import { editHistory, clearHistory } from './page/editor/history.js';
import { closeOutline } from './page/editor/outline.js';
import { loadAppIndex } from './page/notes/store.js';
import { renderNotesList } from './page/notes/list.js';
import { saveCurrentChangesImmediately, flushPendingSave } from './page/notes/autosave.js';
import { selectNote } from './page/notes/open-note.js';
import { initEditor } from './page/editor/toolbar.js';
import { showTaskGroupDetailsView, regrowTaskTextareas } from './page/tasks/details.js';
import { loadTaskLists, showTasksView, hideTasksView, initTasks } from './page/tasks/views.js';
import { openSettingsView, closeSettingsView, initSettings } from './page/settings/view.js';
import { updateTrashPageVisibility, pruneExpiredTrashItems, initTrash } from './page/trash/page.js';
import { initNotes } from './page/notes/actions.js';
import { initExport } from './page/export/actions.js';

export function showAuthError(msg) {
  const el = byId('auth-error');
  if (!el) return;
  el.textContent = String(msg ?? '');
  el.classList.remove('hidden');
}

export function clearAuthError() {
  const el = byId('auth-error');
  if (!el) return;
  el.textContent = '';
  el.classList.add('hidden');
}

// The avatar picked in the create view and not saved yet (a data URL or null).
let createProfileAvatarB64 = null;

const AUTH_VIEWS = ['auth-profile-select-view', 'auth-create-profile-view', 'auth-unlock-view'];

function showAuthView(id) {
  for (const viewId of AUTH_VIEWS) byId(viewId)?.classList.toggle('hidden', viewId !== id);
}

export async function loadProfilesList(forceListShow = false) {
  clearAuthError();
  let profiles;
  try {
    profiles = await invoke('list_profiles', {});
  } catch (err) {
    showAuthError('Failed to load profiles: ' + errorText(err));
    return;
  }
  if (!Array.isArray(profiles)) profiles = [];
  profiles = profiles.map((p) => String(p));
  byId('auth-screen')?.classList.remove('hidden');
  const view = chooseAuthView(profiles, forceListShow);
  if (view === 'create') {
    showCreateProfileView();
  } else if (view === 'unlock') {
    session.currentProfile = profiles[0];
    showUnlockView(profiles[0]);
  } else {
    showProfileSelectView(profiles);
  }
}

export function showCreateProfileView() {
  showAuthView('auth-create-profile-view');
  for (const id of ['create-profile-name', 'create-profile-password', 'create-profile-password-confirm']) {
    const el = byId(id);
    if (el) el.value = '';
  }
  const file = byId('create-profile-avatar');
  if (file) file.value = '';
  createProfileAvatarB64 = null;
  const preview = byId('create-profile-avatar-preview');
  if (preview) {
    preview.style.backgroundImage = '';
    preview.textContent = 'Upload Photo';
  }
  byId('create-profile-name')?.focus();
}

// Counts unlock-view openings, so a late answer for an earlier profile never
// paints its avatar over the one shown now.
let unlockViewGeneration = 0;

export function showUnlockView(profileName) {
  const generation = ++unlockViewGeneration;
  showAuthView('auth-unlock-view');
  const nameEl = byId('unlock-profile-name');
  if (nameEl) nameEl.textContent = profileName;
  const avatarEl = byId('unlock-profile-avatar');
  applyAvatar(avatarEl, null, profileName);
  const pw = byId('unlock-password');
  if (pw) {
    pw.value = '';
    pw.focus();
  }
  invoke('load_profile_info', { profile: profileName })
    .then((info) => {
      if (generation === unlockViewGeneration) applyAvatar(avatarEl, info && info.avatar, profileName);
    })
    .catch((err) => console.error('Load profile info error:', err));
}

// Counts card renderings: an older rendering still filling in stops as soon
// as a newer one has begun, so the grid never mixes the cards of two.
let profileCardsGeneration = 0;

export async function showProfileSelectView(profiles) {
  const generation = ++profileCardsGeneration;
  showAuthView('auth-profile-select-view');
  const grid = byId('profile-list');
  if (!grid) return;
  grid.replaceChildren();
  for (const name of profiles) {
    const card = makeEl('div', 'profile-card');
    card.tabIndex = 0;
    const avatar = makeEl('div', 'avatar-preview-circle');
    applyAvatar(avatar, null, name);
    card.append(avatar);
    try {
      const info = await invoke('load_profile_info', { profile: name });
      applyAvatar(avatar, info && info.avatar, name);
    } catch (err) {
      console.error('Load profile info error:', err);
    }
    if (generation !== profileCardsGeneration) return;
    card.append(makeEl('div', 'profile-card-name', name));
    const open = () => {
      session.currentProfile = name;
      clearAuthError();
      showUnlockView(name);
    };
    card.addEventListener('click', open);
    card.addEventListener('keydown', (e) => { if (e.key === 'Enter') open(); });
    grid.append(card);
  }
}

// The avatar picked for the profile being created: a data URL, or null.
function pickedAvatar() {
  return createProfileAvatarB64;
}

function handleCreateAvatarChange(event) {
  const file = event.target.files && event.target.files[0];
  if (!file) return;
  const reader = new FileReader();
  reader.onload = () => {
    const url = safeAvatarUrl(reader.result);
    const preview = byId('create-profile-avatar-preview');
    if (!url) {
      showAuthError('Error: the chosen file is not a picture.');
      return;
    }
    createProfileAvatarB64 = url;
    if (preview) applyAvatar(preview, url, '');
  };
  reader.onerror = () => console.error('Avatar read error:', reader.error);
  reader.readAsDataURL(file);
}

// Shows the workspace of the profile just opened and loads its documents.
async function enterWorkspace() {
  session.isAuthenticated = true;
  byId('auth-screen')?.classList.add('hidden');
  byId('app-screen')?.classList.remove('hidden');
  await loadAppIndex();
  await loadTaskLists();
  await pruneExpiredTrashItems();
}

export async function handleCreateProfile() {
  clearAuthError();
  const name = (byId('create-profile-name')?.value ?? '').trim();
  const password = byId('create-profile-password')?.value ?? '';
  const confirm = byId('create-profile-password-confirm')?.value ?? '';
  const problem = createProfileFormError(name, password, confirm);
  if (problem) {
    showAuthError(problem);
    return;
  }
  const btn = byId('btn-create-profile');
  if (btn) {
    btn.disabled = true;
    btn.textContent = 'Creating...';
  }
  try {
    await invoke('init_keys', { profile: name, password });
    session.currentProfile = name;
    const info = { username: name, avatar: pickedAvatar() || null, theme: 'light' };
    await invoke('save_profile_info', { profile: name, info });
    session.profileInfo = info;
    setTheme('light');
    updateProfileDisplay();
    // The new profile's editor zoom and text size apply from the start, as
    // after an unlock.
    updateEditorZoomAndFont();
    await enterWorkspace();
  } catch (err) {
    showAuthError('Error: ' + errorText(err));
  } finally {
    if (btn) {
      btn.disabled = false;
      btn.textContent = 'Create Vault';
    }
  }
}

export async function handleUnlock() {
  clearAuthError();
  const password = byId('unlock-password')?.value ?? '';
  const profile = session.currentProfile;
  if (!password) {
    showAuthError('Password cannot be empty.');
    return;
  }
  const btn = byId('btn-unlock');
  if (btn) {
    btn.disabled = true;
    btn.textContent = 'Decrypting...';
  }
  try {
    const ok = await invoke('unlock', { profile, password });
    if (ok === true) {
      const info = await invoke('load_profile_info', { profile });
      session.profileInfo = (info && typeof info === 'object') ? info : { username: profile, avatar: null, theme: 'light' };
      setTheme(session.profileInfo.theme || 'light');
      updateProfileDisplay();
      updateEditorZoomAndFont();
      await enterWorkspace();
    } else {
      showAuthError('Verification failed.');
    }
  } catch (err) {
    showAuthError(errorText(err));
  } finally {
    if (btn) {
      btn.disabled = false;
      btn.textContent = 'Unlock Vault';
    }
  }
}

// One lock at a time: a second request (the button while auto-lock runs)
// joins the one under way.
let lockInProgress = null;

export function handleLock() {
  if (!lockInProgress) {
    lockInProgress = runLock().finally(() => { lockInProgress = null; });
  }
  return lockInProgress;
}

async function runLock() {
  session.isAuthenticated = false;
  // Nothing typed is lost: the pending autosave is written, and every queued
  // save has finished, before the key goes away.
  await flushPendingSave();
  if (notesState.autosaveTimer) await flushPendingSave();
  endSession();
  try {
    await invoke('lock', {});
  } catch (err) {
    console.error('Lock error:', err);
    // The key is still held and the workspace stays: it keeps working (and
    // saving) under a fresh session, and the auto-lock may try again.
    session.isAuthenticated = true;
    return;
  }
  cancelOpenDialog();
  byId('tags-dialog')?.classList.add('hidden');
  byId('actions-dropdown')?.classList.add('hidden');
  clearWorkspace();
  byId('app-screen')?.classList.add('hidden');
  showAuthView('auth-profile-select-view');
  byId('auth-screen')?.classList.remove('hidden');
  const pw = byId('unlock-password');
  if (pw) pw.value = '';
  byId('active-note-view')?.classList.add('hidden');
  byId('settings-view')?.classList.add('hidden');
  byId('no-note-view')?.classList.remove('hidden');
  await loadProfilesList();
}

// Forgets the closed profile: its documents leave memory and the page, so
// nothing decrypted stays behind the lock screen.
function clearWorkspace() {
  if (notesState.autosaveTimer) clearTimeout(notesState.autosaveTimer);
  notesState.autosaveTimer = null;
  notesState.notes = [];
  notesState.allTags = [];
  notesState.activeNoteId = null;
  session.currentProfile = '';
  notesState.noteDirty = false;
  notesState.noteReady = false;
  notesState.activeNoteLoadFailed = false;
  notesState.indexLoadFailed = false;
  notesState.indexLoadError = '';
  tasksState.tasks = [];
  clearHistory();
  notesState.searchQuery = '';
  session.profileInfo = blankProfileInfo();
  const search = byId('search-input');
  if (search) search.value = '';
  const title = byId('note-title-input');
  if (title) title.value = '';
  byId('rich-editor')?.replaceChildren();
  const source = byId('html-source-editor');
  if (source) source.value = '';
  byId('note-tags-container')?.replaceChildren();
  hideTasksView();
  byId('tasks-view')?.classList.add('hidden');
  byId('task-group-details-view')?.classList.add('hidden');
  markActiveNav('notes');
  renderNotesList();
  const nameEl = byId('active-profile-name');
  if (nameEl) nameEl.textContent = 'Profile';
  applyAvatar(byId('active-profile-avatar'), null, '');
}

export async function handleDeleteProfile() {
  const token = sessionToken();
  if (!(await showConfirm(DELETE_PROFILE_WARNING)) || !sessionActive(token)) return;
  if (!(await showConfirm("Type 'DELETE' to confirm:")) || !sessionActive(token)) return;
  const answer = await showPrompt('Type DELETE:', '');
  if (answer !== 'DELETE' || !sessionActive(token)) return;
  const profile = session.currentProfile;
  // Every save under way ends before the files go, so none lands after.
  await flushPendingSave();
  if (!sessionActive(token)) return;
  try {
    await invoke('delete_profile', { profile });
  } catch (err) {
    await showAlert('Failed to delete profile: ' + errorText(err));
    return;
  }
  handleLock();
}

// Binds the auth screen's controls and the account buttons of the settings.
export function initProfiles() {
  onClick('btn-show-create-profile', () => showCreateProfileView());
  onClick('btn-cancel-create-profile', () => loadProfilesList());
  const avatarInput = byId('create-profile-avatar');
  if (avatarInput) avatarInput.addEventListener('change', handleCreateAvatarChange);
  onClick('btn-create-profile', () => handleCreateProfile());
  for (const id of ['create-profile-name', 'create-profile-password', 'create-profile-password-confirm']) {
    onEnter(id, () => handleCreateProfile());
  }
  onClick('btn-unlock', () => handleUnlock());
  onEnter('unlock-password', () => handleUnlock());
  onClick('btn-unlock-back', () => loadProfilesList(true));
  onClick('btn-lock-app', () => handleLock());
  onClick('btn-settings-switch-user', () => handleLock());
  onClick('btn-settings-delete-account', () => handleDeleteProfile());
}

export function activateNav(nav) {
  markActiveNav(nav);
  closeSettingsView();
  if (nav === 'tasks') {
    showTasksView();
  } else {
    hideTasksView();
    renderNotesList();
  }
  renderSidebarSubmenus();
}

export function renderSidebarSubmenus() {
  const notesMenu = byId('sidebar-notes-submenu');
  const tasksMenu = byId('sidebar-tasks-submenu');
  if (!notesMenu || !tasksMenu) return;
  notesMenu.replaceChildren();
  for (const note of recentNotes(notesState.notes, 5)) {
    const link = makeEl('div', 'submenu-link' + (note.id === notesState.activeNoteId ? ' active' : ''), note.title || 'Untitled Note');
    link.dataset.id = note.id;
    link.addEventListener('click', (e) => {
      e.stopPropagation();
      activateNav('notes');
      selectNote(note.id);
    });
    notesMenu.append(link);
  }
  tasksMenu.replaceChildren();
  for (const group of (Array.isArray(tasksState.tasks) ? tasksState.tasks : []).filter((g) => g && !g.is_trashed)) {
    const link = makeEl('div', 'submenu-link' + (group.id === tasksState.activeTaskGroupId ? ' active' : ''), group.title || 'Untitled List');
    link.dataset.id = group.id;
    link.addEventListener('click', (e) => {
      e.stopPropagation();
      activateNav('tasks');
      showTaskGroupDetailsView(group.id);
    });
    tasksMenu.append(link);
  }
  const tasksNav = navState.activeNav === 'tasks';
  notesMenu.classList.toggle('expanded', !tasksNav);
  tasksMenu.classList.toggle('expanded', tasksNav);
  renderRecentItems();
}

const RECENT_ICONS = {
  note: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><polyline points="14 3 14 9 20 9"/></svg>',
  clipboard: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="8" y="2" width="8" height="4" rx="1"/><path d="M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2"/></svg>',
};

export function renderRecentItems() {
  const list = byId('recent-list');
  if (!list) return;
  list.replaceChildren();
  const notes = recentNotes(notesState.notes, 3);
  const groups = recentTaskGroups(tasksState.tasks, 3);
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
  }
}

// Whether the editor fills the window.
let isFullscreen = false;

export function toggleFullscreen() {
  isFullscreen = !isFullscreen;
  byId('app-screen').classList.toggle('fullscreen-editor', isFullscreen);
  byId('btn-fullscreen-toggle').classList.toggle('active', isFullscreen);
}

function setColumn(el, width, collapsed) {
  el.style.width = width;
  el.classList.toggle("collapsed", collapsed);
}

function setHandleShown(id, shown) {
  byId(id).style.display = shown ? "block" : "none";
}

function syncAltExpandVisibility() {
  const show = expandButtonsVisibility(
    byId("sidebar").classList.contains("collapsed"),
    byId("notes-list-pane").classList.contains("collapsed"));
  for (const b of pageAll(".expand-sidebar-1-alt")) b.classList.toggle("hidden", !show.sidebarAlt);
  byId("btn-expand-sidebar-1").classList.toggle("hidden", !show.sidebarInList);
  for (const b of pageAll(".expand-sidebar-2")) b.classList.toggle("hidden", !show.list);
}

function expandSidebar() {
  setColumn(byId("sidebar"), SIDEBAR_WIDTH_PX + "px", false);
  setHandleShown("resizer-sidebar-1", true);
  syncAltExpandVisibility();
}

function expandNotesList() {
  setColumn(byId("notes-list-pane"), LIST_WIDTH_PX + "px", false);
  setHandleShown("resizer-sidebar-2", true);
  syncAltExpandVisibility();
}

function isNarrowLayout() {
  return window.matchMedia(NARROW_LAYOUT_QUERY).matches;
}

// In a narrow window the sidebar is out of view; the hamburger then brings
// it in over the page, and choosing something in it puts it away again.
function toggleNarrowSidebar() {
  byId("sidebar").classList.toggle("show-sidebar");
}

function handleNarrowSidebarClick(event) {
  const sidebar = byId("sidebar");
  if (!sidebar.classList.contains("show-sidebar")) return;
  if (!sidebar.contains(event.target)) {
    if (!event.target.closest(".btn-hamburger-toggle, .narrow-sidebar-toggle")) sidebar.classList.remove("show-sidebar");
    return;
  }
  const chosen = event.target.closest(".nav-item, .submenu-link, .recent-item, #btn-settings-toggle, #active-profile-avatar, #btn-lock-app");
  if (!chosen) return;
  sidebar.classList.remove("show-sidebar");
  // The note list and the editor panel take turns here: the task views and
  // the settings live in the editor panel, the notes and the trash in the list.
  const app = byId("app-screen");
  const nav = chosen.dataset.nav;
  if (nav === "notes" || nav === "trash") app.classList.remove("show-editor");
  else if (chosen.id !== "btn-lock-app") app.classList.add("show-editor");
}

// The hamburger of every view header: opens both columns when either is
// collapsed, else collapses both (the sidebar then shows as its rail).
function toggleBothSidebars() {
  if (isNarrowLayout()) {
    toggleNarrowSidebar();
    return;
  }
  const sidebar = byId("sidebar");
  const list = byId("notes-list-pane");
  const open = sidebar.classList.contains("collapsed") || list.classList.contains("collapsed");
  setColumn(sidebar, open ? SIDEBAR_WIDTH_PX + "px" : "0px", !open);
  setColumn(list, open ? LIST_WIDTH_PX + "px" : "0px", !open);
  setHandleShown("resizer-sidebar-1", open);
  setHandleShown("resizer-sidebar-2", open);
  syncAltExpandVisibility();
}

// A drag handle: while the mouse is held, the column follows the pointer.
function bindResizer(handleId, columnId, widthAt) {
  const handle = byId(handleId);
  const column = byId(columnId);
  handle.addEventListener("mousedown", (down) => {
    down.preventDefault();
    column.classList.add("dragging-active");
    handle.classList.add("dragging");
    const onMove = (move) => {
      const { width, collapsed } = widthAt(move.clientX);
      setColumn(column, width, collapsed);
    };
    const onUp = () => {
      column.classList.remove("dragging-active");
      handle.classList.remove("dragging");
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
  });
}

// The drag handles, the collapse and expand buttons, the hamburgers and the
// narrow layout's sidebar.
export function initColumns() {
  bindResizer("resizer-sidebar-1", "sidebar", sidebarDragWidth);
  bindResizer("resizer-sidebar-2", "notes-list-pane",
    (x) => listDragWidth(x, byId("sidebar").offsetWidth));
  byId("btn-collapse-sidebar-1").addEventListener("click", () => {
    const sidebar = byId("sidebar");
    if (sidebar.classList.contains("collapsed")) {
      expandSidebar();
      return;
    }
    setColumn(sidebar, SIDEBAR_RAIL_PX + "px", true);
    setHandleShown("resizer-sidebar-1", false);
    syncAltExpandVisibility();
  });
  byId("btn-expand-sidebar-1").addEventListener("click", expandSidebar);
  byId("btn-collapse-sidebar-2").addEventListener("click", () => {
    setColumn(byId("notes-list-pane"), "0px", true);
    setHandleShown("resizer-sidebar-2", false);
    syncAltExpandVisibility();
  });
  for (const b of pageAll(".expand-sidebar-1-alt")) b.addEventListener("click", expandSidebar);
  for (const b of pageAll(".expand-sidebar-2")) b.addEventListener("click", expandNotesList);
  // In the icon rail the footer avatar is the way into the settings.
  byId("active-profile-avatar").addEventListener("click", openSettingsView);
  for (const b of pageAll(".btn-hamburger-toggle")) b.addEventListener("click", toggleBothSidebars);
  for (const b of pageAll(".narrow-sidebar-toggle")) b.addEventListener("click", toggleNarrowSidebar);
  document.addEventListener("click", handleNarrowSidebarClick, true);
  const back = byId("btn-sidebar-toggle");
  if (back) back.addEventListener("click", () => byId("app-screen").classList.remove("show-editor"));
}

async function togglePictureInPicture() {
  const enable = !document.body.classList.contains("pip-mode");
  if (enable && isFullscreen) {
    isFullscreen = false;
    byId("app-screen").classList.remove("fullscreen-editor");
    const fsBtn = byId("btn-fullscreen-toggle");
    if (fsBtn) fsBtn.classList.remove("active");
  }
  if (invoke) {
    try {
      await invoke("toggle_pip", { enable });
    } catch (err) {
      console.error("Picture-in-picture error:", err);
    }
  }
  if (enable) {
    document.body.classList.add("pip-mode");
    closeOutline();
  } else {
    document.body.classList.remove("pip-mode");
  }
  regrowTaskTextareas();
}

// The full-screen editor's button and the picture-in-picture buttons.
export function initWindowModes() {
  byId("btn-fullscreen-toggle").addEventListener("click", toggleFullscreen);
  for (const id of ["btn-pip-toggle", "btn-pip-tasks-toggle", "btn-pip-details-toggle"]) {
    const btn = byId(id);
    if (btn) btn.addEventListener("click", togglePictureInPicture);
  }
}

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
