// The auth screen: the profile list, creating a profile, unlocking one.

import { safeAvatarUrl, chooseAuthView } from './rules.js';
import { errorText, invoke } from '../core/bridge.js';
import { byId, makeEl } from '../core/dom.js';
import { session } from '../core/session.js';
import { applyAvatar } from './display.js';
import { latestRequest } from '../core/latest.js';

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

export function showAuthView(id) {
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

// Unlock-view openings: a late answer for an earlier profile never paints
// its avatar over the one shown now.
const unlockViews = latestRequest();

function showUnlockView(profileName) {
  const current = unlockViews.start();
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
      if (current()) applyAvatar(avatarEl, info && info.avatar, profileName);
    })
    .catch((err) => console.error('Load profile info error:', err));
}

// Card renderings: an older rendering still filling in stops as soon as a
// newer one has begun, so the grid never mixes the cards of two.
const cardRenderings = latestRequest();

async function showProfileSelectView(profiles) {
  const current = cardRenderings.start();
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
    if (!current()) return;
    card.append(makeEl('div', 'profile-card-name', name));
    const open = () => {
      session.currentProfile = name;
      clearAuthError();
      showUnlockView(name);
    };
    card.addEventListener('click', open);
    card.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') open();
    });
    grid.append(card);
  }
}

// The avatar picked for the profile being created: a data URL, or null.
export function pickedAvatar() {
  return createProfileAvatarB64;
}

export function handleCreateAvatarChange(event) {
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
