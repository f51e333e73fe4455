// The page's one dialog: alerts, confirmations and prompts.

import { byId } from './core/dom.js';

// The dialog open now: `cancel` answers it negatively. One set of elements
// serves every call, so a call that finds another dialog still open answers
// that one negatively first: no promise is ever left waiting.
let openDialog = null;

function runDialog(kind, message, title, defaultValue) {
  if (openDialog) openDialog.cancel();
  return new Promise((resolve) => {
    const modal = byId('global-dialog-modal');
    const titleEl = byId('global-dialog-title');
    const messageEl = byId('global-dialog-message');
    const inputBox = byId('global-dialog-input-container');
    const input = byId('global-dialog-input');
    const okBtn = byId('btn-global-dialog-ok');
    const cancelBtn = byId('btn-global-dialog-cancel');
    const closeBtn = byId('btn-global-dialog-close');
    if (!modal || !okBtn) {
      resolve(kind === 'confirm' ? false : kind === 'prompt' ? null : undefined);
      return;
    }
    titleEl.textContent = String(title ?? '');
    messageEl.textContent = String(message ?? '');
    inputBox.classList.toggle('hidden', kind !== 'prompt');
    cancelBtn.classList.toggle('hidden', kind === 'alert');
    okBtn.classList.remove('hidden');
    if (kind === 'prompt') input.value = String(defaultValue ?? '');

    const negative = kind === 'confirm' ? false : kind === 'prompt' ? null : undefined;
    let settled = false;
    const finish = (value) => {
      if (settled) return;
      settled = true;
      modal.classList.add('hidden');
      okBtn.removeEventListener('click', onOk);
      cancelBtn.removeEventListener('click', onCancel);
      closeBtn.removeEventListener('click', onCancel);
      input.removeEventListener('keydown', onKey);
      if (openDialog === handle) openDialog = null;
      resolve(value);
    };
    const onOk = () => finish(kind === 'confirm' ? true : kind === 'prompt' ? input.value : undefined);
    const onCancel = () => finish(negative);
    const onKey = (e) => {
      if (e.isComposing) return;
      if (e.key === 'Enter') {
        e.preventDefault();
        onOk();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        onCancel();
      }
    };
    const handle = { cancel: onCancel };
    openDialog = handle;
    okBtn.addEventListener('click', onOk);
    cancelBtn.addEventListener('click', onCancel);
    closeBtn.addEventListener('click', onCancel);
    if (kind === 'prompt') input.addEventListener('keydown', onKey);
    modal.classList.remove('hidden');
    // A prompt takes its keys in the field. An alert or a confirmation takes
    // none: the focus leaves whatever button held it, so a held or repeated
    // Enter cannot answer a question the user has not read.
    if (kind === 'prompt') input.focus();
    else modal.querySelector('.modal-card')?.focus();
  });
}

export function showAlert(message, title = 'Alert') {
  return runDialog('alert', message, title);
}

export function showConfirm(message, title = 'Confirm') {
  return runDialog('confirm', message, title);
}

export function showPrompt(message, defaultValue = '', title = 'Prompt') {
  return runDialog('prompt', message, title, defaultValue);
}

// Closes an open dialog with its negative answer (used when the profile locks,
// so no question of the old profile stays over the lock screen).
export function cancelOpenDialog() {
  if (openDialog) openDialog.cancel();
}
