// When the auto-lock locks.

export const AUTO_LOCK_CHECK_MS = 10000;

// Whether the periodic check locks: the limit (minutes, 0 or absent =
// never) is reached by the idle time or by the time without focus.
export function autoLockDue(now, lastActivity, focusLostAt, limitMinutes) {
  if (!(limitMinutes > 0)) return false;
  if ((now - lastActivity) / 60000 >= limitMinutes) return true;
  return focusLostAt != null && (now - focusLostAt) / 60000 >= limitMinutes;
}

// Whether getting the focus back locks at once.
export function focusReturnLocks(now, focusLostAt, limitMinutes) {
  return limitMinutes > 0 && focusLostAt != null && (now - focusLostAt) / 60000 >= limitMinutes;
}
