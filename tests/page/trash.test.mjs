import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  retentionDays,
  trashCutoff,
  planTrashPrune,
  trashMessages,
  quotedTitle,
  DAY_MS,
} from '../../src/page/trash/rules.js';

test('retention days: absent, unreadable or below 1 counts as 90', () => {
  for (const [value, want] of [
    [undefined, 90],
    [null, 90],
    [0, 90],
    [-5, 90],
    [0.5, 90],
    ['30', 90],
    [NaN, 90],
    [Infinity, 90],
    [1, 1],
    [30, 30],
    [365, 365],
  ]) {
    assert.equal(retentionDays(value), want, String(value));
  }
});

test('cut-off is now minus whole days of 86,400,000 ms', () => {
  assert.equal(DAY_MS, 86400000);
  assert.equal(trashCutoff(1000 * DAY_MS, 90), 910 * DAY_MS);
});

test('prune decision: notes by updated_at, task lists by trashed_at', () => {
  const now = 1000 * DAY_MS;
  const ago = (d) => now - d * DAY_MS;
  const notes = [
    { id: 'old', is_trashed: true, updated_at: ago(91), trashed_at: ago(91) },
    { id: 'young', is_trashed: true, updated_at: ago(89), trashed_at: ago(89) },
    { id: 'live-old', is_trashed: false, updated_at: ago(400) },
    { id: 'no-time', is_trashed: true },
    // Trashed long ago but changed since: judged by its last change.
    { id: 'touched', is_trashed: true, updated_at: ago(10), trashed_at: ago(200) },
    { id: 'exact', is_trashed: true, updated_at: ago(90) },
  ];
  const groups = [
    { id: 'g-old', is_trashed: true, trashed_at: ago(91) },
    { id: 'g-young', is_trashed: true, trashed_at: ago(89) },
    { id: 'g-live', trashed_at: ago(500) },
    { id: 'g-no-time', is_trashed: true, created_at: ago(500) },
  ];
  const plan = planTrashPrune(notes, groups, now, undefined);
  assert.deepEqual(
    plan.expiredNotes.map((n) => n.id),
    ['old'],
  );
  assert.deepEqual(
    plan.expiredGroups.map((g) => g.id),
    ['g-old'],
  );
  const week = planTrashPrune(notes, groups, now, 7);
  assert.deepEqual(
    week.expiredNotes.map((n) => n.id),
    ['old', 'young', 'touched', 'exact'],
  );
  assert.deepEqual(
    week.expiredGroups.map((g) => g.id),
    ['g-old', 'g-young'],
  );
  // A retention of 0 or less counts as 90, never as "delete everything".
  assert.deepEqual(
    planTrashPrune(notes, groups, now, 0).expiredNotes.map((n) => n.id),
    ['old'],
  );
  assert.deepEqual(
    planTrashPrune(notes, groups, now, -3).expiredGroups.map((g) => g.id),
    ['g-old'],
  );
});

test('trash messages quote the stored title and put counts in plainly', () => {
  assert.equal(quotedTitle(''), '""');
  assert.equal(trashMessages.restoredNote('Plan'), 'Restored note "Plan" successfully.');
  assert.equal(trashMessages.restoredNote(''), 'Restored note "" successfully.');
  assert.equal(
    trashMessages.confirmDeleteNote('Plan'),
    'Are you sure you want to permanently delete note "Plan"? This cannot be undone!',
  );
  assert.equal(trashMessages.deletedNote('Plan'), 'Permanently deleted note "Plan".');
  assert.equal(trashMessages.restoredTaskList('Chores'), 'Restored task list "Chores" successfully.');
  assert.equal(
    trashMessages.confirmDeleteTaskList('Chores'),
    'Are you sure you want to permanently delete task list "Chores"? This cannot be undone!',
  );
  assert.equal(trashMessages.deletedTaskList('Chores'), 'Permanently deleted task list "Chores".');
  assert.equal(
    trashMessages.confirmEmpty(2, 1),
    'Are you sure you want to permanently delete all items in the Trash? This includes 2 notes and 1 task lists. This action CANNOT be undone!',
  );
  assert.equal(trashMessages.emptyFailed('disk full'), 'Error emptying trash: disk full');
  assert.equal(trashMessages.failed('Note not found'), 'Error: Note not found');
});
