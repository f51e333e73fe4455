// How long the trash keeps items, and what the trash page says.

export const DAY_MS = 24 * 60 * 60 * 1000;

const DEFAULT_RETENTION_DAYS = 90;

// The retention in days: absent, not a number, or below 1 counts as 90.
export function retentionDays(value) {
  return typeof value === 'number' && Number.isFinite(value) && value >= 1 ? value : DEFAULT_RETENTION_DAYS;
}

export function trashCutoff(now, days) {
  return now - days * DAY_MS;
}

function timeBefore(value, cutoff) {
  return typeof value === 'number' && Number.isFinite(value) && value < cutoff;
}

// Which trashed items have outlived the retention: notes judged by their
// last change (`updated_at`), task lists by `trashed_at`; an item without
// that time is never pruned.
export function planTrashPrune(notes, groups, now, days) {
  const cutoff = trashCutoff(now, retentionDays(days));
  const expiredNotes = notes.filter((n) => n && n.is_trashed && timeBefore(n.updated_at, cutoff));
  const expiredGroups = groups.filter((g) => g && g.is_trashed && timeBefore(g.trashed_at, cutoff));
  return { cutoff, expiredNotes, expiredGroups };
}

export function quotedTitle(title) {
  return '"' + (title ?? '') + '"';
}

export const trashMessages = {
  restoredNote: (t) => 'Restored note ' + quotedTitle(t) + ' successfully.',
  confirmDeleteNote: (t) =>
    'Are you sure you want to permanently delete note ' + quotedTitle(t) + '? This cannot be undone!',
  deletedNote: (t) => 'Permanently deleted note ' + quotedTitle(t) + '.',
  restoredTaskList: (t) => 'Restored task list ' + quotedTitle(t) + ' successfully.',
  confirmDeleteTaskList: (t) =>
    'Are you sure you want to permanently delete task list ' + quotedTitle(t) + '? This cannot be undone!',
  deletedTaskList: (t) => 'Permanently deleted task list ' + quotedTitle(t) + '.',
  alreadyEmpty: 'Trash is already empty.',
  confirmEmpty: (notes, lists) =>
    'Are you sure you want to permanently delete all items in the Trash? This includes ' +
    notes +
    ' notes and ' +
    lists +
    ' task lists. This action CANNOT be undone!',
  confirmEmptyAgain: 'Confirm again: All deleted files will be permanently wiped out. Continue?',
  emptied: 'All items in Trash have been permanently deleted.',
  emptyFailed: (err) => 'Error emptying trash: ' + err,
  failed: (err) => 'Error: ' + err,
};
