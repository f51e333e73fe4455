// What a profile shows and what its forms accept.

// An avatar is shown only when it is a base64 data URL of an image type: the
// record lives in the clear on disk, and this alphabet cannot leave the CSS
// url("...") it is painted with.
const AVATAR_DATA_URL_RE = /^data:image\/[a-z0-9.+-]+;base64,[A-Za-z0-9+/]*={0,2}$/i;

export function safeAvatarUrl(value) {
  return typeof value === 'string' && AVATAR_DATA_URL_RE.test(value) ? value : null;
}

// The first two characters of a name, upper-cased (whole characters, so a
// name in any script keeps readable initials).
export function profileInitials(name) {
  return Array.from(String(name ?? ''))
    .slice(0, 2)
    .join('')
    .toUpperCase();
}

// What the create form says is wrong, in the order the checks run; null when
// the form may go on. The name is taken trimmed, the passwords as typed.
export function createProfileFormError(name, password, confirm) {
  if (!String(name ?? '').trim()) return 'Profile Name cannot be empty.';
  if (!password) return 'Password cannot be empty.';
  if (password !== confirm) return 'Passwords do not match.';
  return null;
}

// Which auth view fits a profile listing: "create", "unlock" or "select".
export function chooseAuthView(profiles, forceListShow) {
  if (!profiles.length) return 'create';
  if (profiles.length === 1 && !forceListShow) return 'unlock';
  return 'select';
}

export const DELETE_PROFILE_WARNING =
  'WARNING: Are you 100% sure you want to DELETE this user profile? All notes and encrypted files will be permanently wiped out!';
