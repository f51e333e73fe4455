// The auto-lock: idle time and time without focus.

import { AUTO_LOCK_CHECK_MS, autoLockDue, focusReturnLocks } from './rules.js';
import { session } from '../core/session.js';
import { handleLock } from '../profiles/workspace.js';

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
  Promise.resolve(handleLock()).catch((err) => console.error('Auto-lock error:', err));
}

export function startAutoLockMonitor() {
  if (autoLockTimerId !== null) clearInterval(autoLockTimerId);
  if (!autoLockListenersBound) {
    autoLockListenersBound = true;
    for (const type of ['mousemove', 'mousedown', 'keydown', 'scroll']) {
      window.addEventListener(type, resetActivityTimer, { passive: true });
    }
    window.addEventListener('blur', () => {
      appFocusLostTime = Date.now();
    });
    window.addEventListener('focus', () => {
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
