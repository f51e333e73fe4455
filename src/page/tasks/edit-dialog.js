// The dialog for one item's text.

import { normalizeTaskTitle } from './rules.js';
import { byId } from '../core/dom.js';

let closeTaskEditModal = null;

// The edit dialog for one item's text. Every handler it attaches belongs to
// this opening only and is removed when it closes, so a later opening for
// another item never acts on this one.
// Closes the item dialog when it is open.
export function closeTaskEditDialog() {
  if (closeTaskEditModal) closeTaskEditModal();
}

export function showTaskEditModal(sub, callback) {
  const modal = byId('task-edit-modal');
  const area = byId('task-edit-textarea');
  if (!modal || !area) return;
  if (closeTaskEditModal) closeTaskEditModal();
  const handlers = new AbortController();
  const { signal } = handlers;
  const close = () => {
    handlers.abort();
    if (closeTaskEditModal === close) closeTaskEditModal = null;
    modal.classList.add('hidden');
  };
  const save = () => {
    const text = normalizeTaskTitle(area.value);
    close();
    if (text !== null) callback(text);
  };
  closeTaskEditModal = close;
  area.value = sub.title ?? '';
  modal.classList.remove('hidden');
  area.focus();
  byId('btn-task-edit-save')?.addEventListener('click', save, { signal });
  byId('btn-task-edit-cancel')?.addEventListener('click', close, { signal });
  byId('btn-task-edit-close')?.addEventListener('click', close, { signal });
  area.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
        event.preventDefault();
        save();
      }
    },
    { signal },
  );
  modal.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        close();
      }
    },
    { signal },
  );
}
