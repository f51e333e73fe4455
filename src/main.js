// Tisko Notes page: one module. Pure logic (ids, excerpts, conversions,
// arithmetic, retention, export builders) lives in exported functions that
// take their inputs (time, random numbers, libraries) as arguments, so node's
// test runner imports this file without a DOM. Everything that touches the
// document runs only when a document exists (see the start section at the end).
//
// Each section below belongs to one concern; keep code inside its section.

import { safeAvatarUrl, createProfileFormError, chooseAuthView, DELETE_PROFILE_WARNING } from './page/profiles/rules.js';
import { AUTO_LOCK_CHECK_MS, autoLockDue, focusReturnLocks } from './page/autolock/rules.js';
import { errorText, invoke } from './page/core/bridge.js';
import { HAS_DOM, indexPageElements, byId, makeEl, onEnter, onClick } from './page/core/dom.js';
import { blankProfileInfo, session, sessionToken, sessionActive, endSession } from './page/core/session.js';
import { setSaveStatus } from './page/core/save-status.js';
import { setRedraws } from './page/core/redraw.js';
import { showAlert, showConfirm, showPrompt, cancelOpenDialog } from './page/dialogs.js';
import { cleanHTML } from './page/render/cleaner.js';
import { renderMathAndMarkdown } from './page/render/editor-content.js';
import { notesState } from './page/notes/state.js';
import { markActiveNav } from './page/layout/nav.js';
import { tasksState } from './page/tasks/state.js';
import { applyAvatar, updateProfileDisplay } from './page/profiles/display.js';
import { setTheme, updateEditorZoomAndFont, initAppearance } from './page/settings/appearance.js';
import { editHistory, clearHistory } from './page/editor/history.js';
import { loadAppIndex } from './page/notes/store.js';
import { renderNotesList } from './page/notes/list.js';
import { saveCurrentChangesImmediately, flushPendingSave } from './page/notes/autosave.js';
import { selectNote } from './page/notes/open-note.js';
import { initEditor } from './page/editor/toolbar.js';
import { loadTaskLists, hideTasksView, initTasks } from './page/tasks/views.js';
import { initSettings } from './page/settings/view.js';
import { updateTrashPageVisibility, pruneExpiredTrashItems, initTrash } from './page/trash/page.js';
import { initNotes } from './page/notes/actions.js';
import { initExport } from './page/export/actions.js';
import { renderSidebarSubmenus, initSidebar } from './page/layout/sidebar.js';
import { initWindowModes } from './page/layout/window-modes.js';
import { initColumns } from './page/layout/columns.js';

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
