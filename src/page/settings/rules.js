// Settings: editor zoom and text size, the preferences' fields, the password
// form, the credits link.

// Editor zoom and text size are per device and per profile name; they live
// in local storage, never in the profile record.
const ZOOM_MIN = 0.5;

const ZOOM_MAX = 2.0;

const FONT_DELTA_MIN = -5;

const FONT_DELTA_MAX = 20;

const EDITOR_BASE_FONT_PX = 15;

const HTML_SOURCE_BASE_FONT_PX = 14;

export const THEME_STORAGE_KEY = 'tisko-notes-theme';

export const DEFAULT_TRASH_RETENTION_DAYS = 90;

export function zoomStorageKey(profile) {
  return 'tisko-notes-zoom-' + profile;
}

export function fontDeltaStorageKey(profile) {
  return 'tisko-notes-font-delta-' + profile;
}

// A stored zoom that is missing or not a number reads as 1.0.
export function parseStoredZoom(text) {
  const z = parseFloat(text);
  return Number.isNaN(z) ? 1.0 : z;
}

// A stored text-size offset that is missing or not a number reads as 0.
export function parseStoredFontDelta(text) {
  const d = parseInt(text, 10);
  return Number.isNaN(d) ? 0 : d;
}

// One zoom step (+1 in, -1 out) from `current`; an unset or zero zoom counts
// as 1.0. Answers null when the step would pass a limit. Rounded to one
// decimal so that repeated steps land exactly on 0.5 ... 2.0.
export function stepZoom(current, direction) {
  const z = current || 1.0;
  if (direction > 0) {
    if (!(z < ZOOM_MAX)) return null;
    return Math.round((z + 0.1) * 10) / 10;
  }
  if (!(z > ZOOM_MIN)) return null;
  return Math.round((z - 0.1) * 10) / 10;
}

// One text-size step; null when it would pass -5 or 20.
export function stepFontDelta(current, direction) {
  const d = current || 0;
  if (direction > 0) return d < FONT_DELTA_MAX ? d + 1 : null;
  return d > FONT_DELTA_MIN ? d - 1 : null;
}

// What the editor shows for a zoom and offset: the two read-outs and the
// three style properties set on the editor workspace.
export function editorAppearance(zoom, fontDelta) {
  return {
    zoomText: Math.round(zoom * 100) + '%',
    fontText: EDITOR_BASE_FONT_PX + fontDelta + 'px',
    zoom: String(zoom),
    fontSize: EDITOR_BASE_FONT_PX + fontDelta + 'px',
    htmlFontSize: HTML_SOURCE_BASE_FONT_PX + fontDelta + 'px',
  };
}

// The auto-lock choice of a button's data-value: its integer, 0 when none.
export function parseAutoLockChoice(dataValue) {
  const n = parseInt(dataValue, 10);
  return Number.isNaN(n) ? 0 : n;
}

// The retention field's leading integer, taken as typed; no number or 0
// gives the default of 90 days.
export function parseTrashRetention(text) {
  const n = parseInt(text, 10);
  return Number.isNaN(n) || n === 0 ? DEFAULT_TRASH_RETENTION_DAYS : n;
}

// Only a base64 image data URL is accepted as an avatar. Besides keeping
// other files out of the clear-text profile record, this alphabet cannot
// break out of the CSS url("...") the avatar is shown with.
export function isImageDataUrl(value) {
  return typeof value === 'string' && /^data:image\/[a-z0-9.+-]+;base64,[A-Za-z0-9+/]*={0,2}$/i.test(value);
}

// Which checks of the password form fail first, as the status text; null
// when the form may go on.
export function passwordFormError(current, next, confirm) {
  if (!current) return 'Current password cannot be empty';
  if (!next) return 'New password cannot be empty';
  if (next !== confirm) return 'New passwords do not match';
  return null;
}

// The address the credits link opens.
export const MAKER_WEB_PAGE = 'https://tisko.app/';
