// Task lists (`TaskGroups`) and their items: the seed lists, ids, new lists and
// items, statuses, progress, the dashboard's filters and the stored form.
// Time and random numbers come in as arguments.

import { makeId } from '../core/ids.js';
import { noteTime, newestFirst } from '../core/order.js';

// The newest live task lists by `created_at` (absent counts as 0).
export function recentTaskGroups(groups, limit) {
  const live = (Array.isArray(groups) ? groups : []).filter((g) => g && typeof g === 'object' && !g.is_trashed);
  return newestFirst(live, (g) => noteTime(g.created_at)).slice(0, limit);
}

export const TASK_DEFAULT_COLOR = '#10b981';

// The five lists a profile without task lists starts with. `created_at` is
// an offset back from the page's load time; the items carry only id, title
// and status (their `created_at` is filled in when the list is first shown).
export const DEFAULT_TASKS = Object.freeze(
  [
    {
      id: 'group_const_1',
      title: 'Security & Encryption',
      tag: 'Security',
      color: '#10b981',
      ageMs: 5000,
      subtasks: [
        [
          'sub_const_1_1',
          'Offline-only storage with highest security encryption (AES-256-GCM) using user-managed master keys',
          'completed',
        ],
        ['sub_const_1_2', 'Screen capture and recording protection enabled on the application window', 'completed'],
      ],
    },
    {
      id: 'group_const_2',
      title: 'WYSIWYG Editor Upgrades',
      tag: 'Editor',
      color: '#3b82f6',
      ageMs: 4000,
      subtasks: [
        [
          'sub_const_2_1',
          'Inline WYSIWYG Editor with direct formatting interface (no visible markdown elements while typing)',
          'pending',
        ],
        ['sub_const_2_2', 'Inline and block LaTeX rendering using KaTeX, editable on click', 'pending'],
        ['sub_const_2_3', 'Code block formatting using Prism.js', 'pending'],
      ],
    },
    {
      id: 'group_const_3',
      title: 'Tasks Vault Features',
      tag: 'Tasks',
      color: '#8b5cf6',
      ageMs: 3000,
      subtasks: [
        [
          'sub_const_3_1',
          'Encrypted tasks database supporting lists and subtasks with custom status cycle button',
          'pending',
        ],
      ],
    },
    {
      id: 'group_const_4',
      title: 'Distraction-Free UI/UX',
      tag: 'Design',
      color: '#f59e0b',
      ageMs: 2000,
      subtasks: [
        [
          'sub_const_4_1',
          'Manual Theme switcher (Light/Dark mode) and User Profile settings inside a dedicated settings page',
          'completed',
        ],
        [
          'sub_const_4_2',
          'Dual Resizing Sidebars with drag-to-resize handles and dedicated collapse/expand toggles',
          'completed',
        ],
      ],
    },
    {
      id: 'group_const_5',
      title: 'Branding & Package',
      tag: 'Distribution',
      color: '#ef4444',
      ageMs: 1000,
      subtasks: [['sub_const_5_1', 'Debian (.deb) package compilation for Ubuntu system targets', 'completed']],
    },
  ].map((g) => Object.freeze({ ...g, subtasks: Object.freeze(g.subtasks.map((s) => Object.freeze(s))) })),
);

// A fresh copy of the seed lists: new objects every time, so nothing changed
// in one profile's seeds can leak into the next profile's.
export function seedTaskGroups(loadTime) {
  return DEFAULT_TASKS.map((g) => ({
    id: g.id,
    title: g.title,
    tag: g.tag,
    color: g.color,
    created_at: loadTime - g.ageMs,
    subtasks: g.subtasks.map(([id, title, status]) => ({ id, title, status })),
  }));
}

export function makeTaskGroupId(now, random) {
  return makeId('group', now, random, 7);
}

export function makeSubtaskId(now, random) {
  return makeId('sub', now, random, 3);
}

// Titles typed by the user: trimmed, refused (null) when empty, first
// character upper-cased.
export function normalizeTaskTitle(text) {
  const t = String(text ?? '').trim();
  if (!t) return null;
  return t.charAt(0).toUpperCase() + t.slice(1);
}

export function newTaskGroup({ title, tag, color }, now, random) {
  return {
    id: makeTaskGroupId(now, random),
    title,
    tag: String(tag ?? '').trim(),
    color: isTaskColor(color) ? color.toLowerCase() : TASK_DEFAULT_COLOR,
    created_at: now,
    subtasks: [],
  };
}

export function newSubtask(title, now, random) {
  return { id: makeSubtaskId(now, random), title, status: 'pending', created_at: now, completed_at: null };
}

export function isTaskColor(color) {
  return typeof color === 'string' && /^#[0-9a-fA-F]{6}$/.test(color);
}

// The colour that may go into a style: a stored colour only when it is "#"
// and six hex digits; a missing one gives `fallback` (the accent colour), a
// malformed one the default list colour, so stored text never reaches CSS.
export function taskColorForStyle(color, fallback = 'var(--accent)') {
  if (color === undefined || color === null || color === '') return fallback;
  return isTaskColor(color) ? color : TASK_DEFAULT_COLOR;
}

export function taskSubtasks(group) {
  return Array.isArray(group?.subtasks) ? group.subtasks : [];
}

// pending -> in progress -> completed -> pending; an unknown status counts
// as pending.
export function nextSubtaskStatus(status) {
  if (status === 'in_progress') return 'completed';
  if (status === 'completed') return 'pending';
  return 'in_progress';
}

// Sets an item's status; `completed_at` is the time it became completed and
// null in every other status.
export function setSubtaskStatus(sub, status, now) {
  sub.status = status;
  sub.completed_at = status === 'completed' ? now : null;
  return sub;
}

export function cycleSubtaskStatus(sub, now) {
  return setSubtaskStatus(sub, nextSubtaskStatus(sub.status), now);
}

export function isTaskGroupCompleted(group) {
  const subs = taskSubtasks(group);
  return subs.length > 0 && subs.every((s) => s.status === 'completed');
}

export function isTaskGroupActive(group) {
  return !isTaskGroupCompleted(group);
}

export function taskGroupProgress(group) {
  const subs = taskSubtasks(group);
  const total = subs.length;
  const completed = subs.filter((s) => s.status === 'completed').length;
  const pct = total === 0 ? 0 : Math.round((completed / total) * 100);
  return { total, completed, pct };
}

// Item counts over every list not in the trash, whatever the filters.
export function countTaskItems(groups) {
  let total = 0;
  let completed = 0;
  for (const g of groups) {
    if (g.is_trashed) continue;
    const p = taskGroupProgress(g);
    total += p.total;
    completed += p.completed;
  }
  return { total, completed, pending: total - completed };
}

// The distinct tags of the lists not in the trash, in order of first use.
export function collectTaskTags(groups) {
  const seen = [];
  for (const g of groups) {
    if (g.is_trashed || !g.tag || seen.includes(g.tag)) continue;
    seen.push(g.tag);
  }
  return seen;
}

// The lists the dashboard shows for a status filter, search text and tag,
// newest first.
export function filterTaskGroups(groups, { filter = 'all', query = '', tag = '' } = {}) {
  let shown;
  if (filter === 'trash') shown = groups.filter((g) => g.is_trashed);
  else if (filter === 'completed') shown = groups.filter((g) => !g.is_trashed && isTaskGroupCompleted(g));
  else if (filter === 'pending') shown = groups.filter((g) => !g.is_trashed && isTaskGroupActive(g));
  else shown = groups.filter((g) => !g.is_trashed);
  if (query)
    shown = shown.filter((g) =>
      String(g.title ?? '')
        .toLowerCase()
        .includes(query),
    );
  if (tag) shown = shown.filter((g) => g.tag === tag);
  return shown
    .map((g, i) => ({ g, i }))
    .sort((a, b) => (b.g.created_at || 0) - (a.g.created_at || 0) || a.i - b.i)
    .map((x) => x.g);
}

// Detail view order: open items first, completed ones last, each in stored order.
export function orderSubtasksForDetails(subtasks) {
  return [...subtasks.filter((s) => s.status !== 'completed'), ...subtasks.filter((s) => s.status === 'completed')];
}

export function trashTaskGroup(group, now) {
  group.is_trashed = true;
  group.trashed_at = now;
  return group;
}

export function restoreTaskGroup(group) {
  group.is_trashed = false;
  delete group.trashed_at;
  return group;
}

export function formatDuration(ms) {
  if (!ms || !(ms > 0)) return '';
  const s = Math.floor(ms / 1000);
  const days = Math.floor(s / 86400);
  const hours = Math.floor((s % 86400) / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = s % 60;
  const parts = [];
  if (days > 0) parts.push(`${days}d`);
  if (hours > 0) parts.push(`${hours}h`);
  if (minutes > 0) parts.push(`${minutes}m`);
  if (seconds > 0 && days === 0 && hours === 0) parts.push(`${seconds}s`);
  return parts.length ? parts.join(' ') : '< 1s';
}

// Reads the stored `TaskGroups` text. An empty or null document answers an
// empty array (the caller seeds it); anything that is not an array of
// objects is refused, so a damaged document is never taken for "no lists".
export function parseTaskGroups(text) {
  const value = JSON.parse(text);
  if (value === null) return [];
  if (!Array.isArray(value) || value.some((g) => g === null || typeof g !== 'object' || Array.isArray(g))) {
    throw new Error('stored task lists are not a list of task lists');
  }
  return value;
}

export const TASK_STATUS_LOOK = {
  pending: { label: 'Pending', badge: 'status-badge-pending' },
  in_progress: { label: 'In Progress', badge: 'status-badge-progress' },
  completed: { label: 'Completed', badge: 'status-badge-completed' },
};
