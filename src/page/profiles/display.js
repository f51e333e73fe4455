// The open profile's name and avatar in the sidebar.

import { safeAvatarUrl, profileInitials } from './rules.js';
import { byId } from '../core/dom.js';
import { session } from '../core/session.js';

// The avatar rule: a picture covers the circle and there is no text, or no
// picture and the initials of the name.
export function applyAvatar(el, avatar, name) {
  if (!el) return;
  const url = safeAvatarUrl(avatar);
  if (url) {
    el.style.backgroundImage = 'url("' + url + '")';
    el.textContent = '';
  } else {
    el.style.backgroundImage = '';
    el.textContent = profileInitials(name);
  }
}

export function updateProfileDisplay() {
  const nameEl = byId('active-profile-name');
  if (nameEl) nameEl.textContent = (session.profileInfo && session.profileInfo.username) || session.currentProfile;
  applyAvatar(byId('active-profile-avatar'), session.profileInfo && session.profileInfo.avatar, session.currentProfile);
}
