// The open note's save indicator.

import { byId, makeEl } from './dom.js';

const SAVE_STATUS_LOOK = {
  saving: {
    text: 'Saving...',
    icon: '<svg class="spinner" viewBox="0 0 24 24" width="14" height="14"><circle cx="12" cy="12" r="10" fill="none" stroke-width="3"/></svg>',
  },
  saved: {
    text: 'Saved',
    icon: '<span class="status-dot green"></span><svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"><polyline points="20 6 9 17 4 12"/></svg>',
  },
  failed: {
    text: 'Failed',
    icon: '<span class="status-dot red"></span><svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round"><circle cx="12" cy="12" r="10"/><line x1="12" y1="7" x2="12" y2="13"/><line x1="12" y1="17" x2="12" y2="17"/></svg>',
  },
};

// Whether `holder` already shows `status` with `text`, as this module drew it.
function shows(holder, status, text) {
  const indicator = holder.firstChild;
  return (
    holder.childNodes.length === 1 &&
    indicator.className === 'status-indicator ' + status &&
    indicator.lastChild?.className === 'status-text' &&
    indicator.lastChild.textContent === text
  );
}

// The note's save indicator: "saving", "saved" or "failed"; any other status
// changes nothing. A non-empty customText replaces the default text.
// Every keystroke asks for "saving": while that is already shown the DOM is
// left alone, so typing neither restarts the spinner nor lays the header out
// again. Every other status is drawn anew.
export function setSaveStatus(status, customText) {
  const look = SAVE_STATUS_LOOK[status];
  const holder = byId('note-save-status');
  if (!look || !holder) return;
  const text = customText ? customText : look.text;
  if (status === 'saving' && shows(holder, status, text)) return;
  const indicator = makeEl('span', 'status-indicator ' + status);
  indicator.innerHTML = look.icon; // fixed markup of this module
  indicator.append(makeEl('span', 'status-text', text));
  holder.replaceChildren(indicator);
}
