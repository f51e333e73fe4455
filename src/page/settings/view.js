// The settings view: the profile, the preferences, the password, the credits.

import {
  DEFAULT_TRASH_RETENTION_DAYS,
  parseAutoLockChoice,
  parseTrashRetention,
  isImageDataUrl,
  passwordFormError,
  MAKER_WEB_PAGE,
} from './rules.js';
import { invoke } from '../core/bridge.js';
import { byId, pageAll, isShown } from '../core/dom.js';
import { session } from '../core/session.js';
import { redrawTrashPage } from '../core/redraw.js';
import { showAlert } from '../dialogs.js';
import { notesState } from '../notes/state.js';
import { updateProfileDisplay } from '../profiles/display.js';
import { setTheme } from './appearance.js';
import { saveIfEdited } from '../notes/autosave.js';

// The avatar chosen in the settings and not saved yet (a data URL or null).
let settingsProfileAvatarB64 = null;

function showAvatarPreview(el, dataUrl, emptyText) {
  if (dataUrl && isImageDataUrl(dataUrl)) {
    el.style.backgroundImage = 'url("' + dataUrl + '")';
    el.textContent = '';
  } else {
    el.style.backgroundImage = '';
    el.textContent = emptyText;
  }
}

export function openSettingsView() {
  // Only an edited note is written: looking at the settings never rewrites
  // an unchanged note or moves its updated_at.
  saveIfEdited();
  const info = session.profileInfo || {};
  byId('settings-username').value = info.username || session.currentProfile;

  // A record whose avatar is not an image data URL keeps no avatar here, so
  // saving the profile never writes anything else back.
  settingsProfileAvatarB64 = isImageDataUrl(info.avatar) ? info.avatar : null;
  showAvatarPreview(byId('settings-profile-avatar-preview'), settingsProfileAvatarB64, 'Upload Image');
  byId('settings-profile-avatar').value = '';

  const lockMinutes = info.auto_lock_time || 0;
  for (const btn of pageAll('.auto-lock-opt', byId('settings-view'))) {
    btn.classList.toggle('active', parseAutoLockChoice(btn.dataset.value) === lockMinutes);
  }
  byId('settings-trash-retention-input').value =
    info.trash_retention == null ? DEFAULT_TRASH_RETENTION_DAYS : info.trash_retention;

  const dark = info.theme === 'dark';
  byId('theme-btn-dark').classList.toggle('active', dark);
  byId('theme-btn-light').classList.toggle('active', !dark);

  for (const id of ['change-password-current', 'change-password-input', 'change-password-confirm']) {
    byId(id).value = '';
  }
  hidePasswordStatus();

  for (const id of ['no-note-view', 'active-note-view', 'tasks-view', 'task-group-details-view']) {
    byId(id).classList.add('hidden');
  }
  byId('settings-view').classList.remove('hidden');
  redrawTrashPage();
  // A narrow window shows the view chosen, as it does an opened note.
  byId('app-screen').classList.add('show-editor');
}

export function closeSettingsView() {
  byId('settings-view').classList.add('hidden');
  byId(notesState.activeNoteId ? 'active-note-view' : 'no-note-view').classList.remove('hidden');
  redrawTrashPage();
}

// The close button: a narrow window goes back to the note list unless a
// note or the trash page takes the settings' place.
function leaveSettingsView() {
  closeSettingsView();
  byId('app-screen').classList.toggle('show-editor', Boolean(notesState.activeNoteId) || isShown('trash-page-view'));
}

function handleSettingsAvatarChange(event) {
  const file = event.target.files && event.target.files[0];
  if (!file) return;
  const reader = new FileReader();
  reader.onload = () => {
    const url = reader.result;
    // The chooser's "image/*" filter can be bypassed; only pictures may
    // become the avatar stored in the clear profile record.
    if (!isImageDataUrl(url)) {
      event.target.value = '';
      showAlert('The chosen file is not a picture.');
      return;
    }
    settingsProfileAvatarB64 = url;
    showAvatarPreview(byId('settings-profile-avatar-preview'), url, 'Upload Image');
  };
  reader.onerror = () => console.error('Avatar read error:', reader.error);
  reader.readAsDataURL(file);
}

async function saveProfileSettings() {
  const name = byId('settings-username').value.trim();
  if (!name) {
    await showAlert('Username cannot be empty');
    return;
  }
  session.profileInfo.username = name;
  session.profileInfo.avatar = settingsProfileAvatarB64 || null;
  try {
    await invoke('save_profile_info', { profile: session.currentProfile, info: session.profileInfo });
  } catch (err) {
    await showAlert('Failed to save profile: ' + err);
    return;
  }
  updateProfileDisplay();
  await showAlert('Profile settings saved successfully!');
}

async function saveAppPreferences() {
  const marked = pageAll('.auto-lock-opt.active', byId('settings-view'))[0];
  session.profileInfo.auto_lock_time = marked ? parseAutoLockChoice(marked.dataset.value) : 0;
  session.profileInfo.trash_retention = parseTrashRetention(byId('settings-trash-retention-input').value);
  try {
    await invoke('save_profile_info', { profile: session.currentProfile, info: session.profileInfo });
  } catch (err) {
    await showAlert('Failed to save preferences: ' + err);
    return;
  }
  await showAlert('App preferences saved successfully!');
}

function showPasswordStatus(msg, type) {
  const el = byId('change-password-status');
  el.textContent = msg;
  el.className = 'settings-status ' + type;
}

function hidePasswordStatus() {
  const el = byId('change-password-status');
  el.textContent = '';
  el.className = 'settings-status hidden';
}

async function handlePasswordRotation() {
  hidePasswordStatus();
  const currentField = byId('change-password-current');
  const newField = byId('change-password-input');
  const confirmField = byId('change-password-confirm');
  const formError = passwordFormError(currentField.value, newField.value, confirmField.value);
  if (formError) {
    showPasswordStatus(formError, 'error');
    return;
  }
  const btn = byId('btn-change-password');
  btn.disabled = true;
  btn.textContent = 'Verifying Current Password...';
  try {
    let verified = false;
    try {
      verified = (await invoke('unlock', { profile: session.currentProfile, password: currentField.value })) === true;
    } catch {
      verified = false;
    }
    if (!verified) {
      showPasswordStatus('Incorrect current password', 'error');
      return;
    }
    btn.textContent = 'Re-encrypting Vault...';
    try {
      await invoke('change_password', { profile: session.currentProfile, newPassword: newField.value });
      showPasswordStatus('Master password changed and vault re-encrypted successfully!', 'success');
      currentField.value = '';
      newField.value = '';
      confirmField.value = '';
    } catch (err) {
      showPasswordStatus('Error: ' + err, 'error');
    }
  } finally {
    btn.disabled = false;
    btn.textContent = 'Change Password';
  }
}

function openCreditsLink(event) {
  event.preventDefault();
  if (invoke) {
    invoke('open_browser', { url: MAKER_WEB_PAGE }).catch((err) => console.error('Failed to open browser:', err));
  } else {
    window.open(MAKER_WEB_PAGE, '_blank');
  }
}

// Binds the settings view's own controls.
export function initSettings() {
  byId('btn-settings-toggle').addEventListener('click', openSettingsView);
  byId('btn-close-settings').addEventListener('click', leaveSettingsView);
  byId('settings-profile-avatar').addEventListener('change', handleSettingsAvatarChange);
  byId('btn-save-profile').addEventListener('click', saveProfileSettings);
  byId('btn-save-preferences').addEventListener('click', saveAppPreferences);
  byId('btn-change-password').addEventListener('click', handlePasswordRotation);
  for (const [id, theme, other] of [
    ['theme-btn-light', 'light', 'theme-btn-dark'],
    ['theme-btn-dark', 'dark', 'theme-btn-light'],
  ]) {
    byId(id).addEventListener('click', () => {
      byId(id).classList.add('active');
      byId(other).classList.remove('active');
      setTheme(theme);
    });
  }
  const options = pageAll('.auto-lock-opt', byId('settings-view'));
  for (const opt of options) {
    opt.addEventListener('click', () => {
      for (const o of options) o.classList.toggle('active', o === opt);
    });
  }
  const credits = byId('credits-link');
  if (credits) credits.addEventListener('click', openCreditsLink);
}
