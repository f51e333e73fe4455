// Entering a profile's workspace and leaving it: create, unlock, lock, delete.

import { createProfileFormError, DELETE_PROFILE_WARNING } from './rules.js';
import { errorText, invoke } from '../core/bridge.js';
import { byId, onEnter, onClick } from '../core/dom.js';
import { blankProfileInfo, session, sessionToken, sessionActive, endSession } from '../core/session.js';
import { showAlert, showConfirm, showPrompt, cancelOpenDialog } from '../dialogs.js';
import { notesState } from '../notes/state.js';
import { markActiveNav } from '../layout/nav.js';
import { tasksState } from '../tasks/state.js';
import { applyAvatar, updateProfileDisplay } from './display.js';
import { setTheme, updateEditorZoomAndFont } from '../settings/appearance.js';
import { clearHistory } from '../editor/history.js';
import { loadAppIndex } from '../notes/store.js';
import { renderNotesList } from '../notes/list.js';
import { cancelAutosave, autosavePending, flushPendingSave } from '../notes/autosave.js';
import { loadTaskLists, hideTasksView } from '../tasks/views.js';
import { pruneExpiredTrashItems } from '../trash/page.js';
import {
  showAuthError,
  clearAuthError,
  showAuthView,
  loadProfilesList,
  showCreateProfileView,
  pickedAvatar,
  handleCreateAvatarChange,
} from './auth.js';

// Shows the workspace of the profile just opened and loads its documents.
async function enterWorkspace() {
  session.isAuthenticated = true;
  byId('auth-screen')?.classList.add('hidden');
  byId('app-screen')?.classList.remove('hidden');
  await loadAppIndex();
  await loadTaskLists();
  await pruneExpiredTrashItems();
}

async function handleCreateProfile() {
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

async function handleUnlock() {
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
      session.profileInfo =
        info && typeof info === 'object' ? info : { username: profile, avatar: null, theme: 'light' };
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
    lockInProgress = runLock().finally(() => {
      lockInProgress = null;
    });
  }
  return lockInProgress;
}

async function runLock() {
  session.isAuthenticated = false;
  // Nothing typed is lost: the pending autosave is written, and every queued
  // save has finished, before the key goes away.
  await flushPendingSave();
  if (autosavePending()) await flushPendingSave();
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
  cancelAutosave();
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

async function handleDeleteProfile() {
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
