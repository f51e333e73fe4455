// One task list's detail view.

import {
  normalizeTaskTitle,
  newSubtask,
  taskColorForStyle,
  taskSubtasks,
  setSubtaskStatus,
  cycleSubtaskStatus,
  orderSubtasksForDetails,
  formatDuration,
  TASK_STATUS_LOOK,
} from './rules.js';
import { byId, makeEl, isShown } from '../core/dom.js';
import { redrawSidebar } from '../core/redraw.js';
import { tasksState, findTaskGroup } from './state.js';
import { saveTasks } from './store.js';
import { showTaskEditModal } from './edit-dialog.js';

// A title being edited in place is stored a second after the last keystroke
// as well as on leaving the field, so closing the window or an auto-lock
// while the field still has the focus loses nothing.
let pendingTaskTitleCommit = null;

export function scheduleTaskTitleCommit(commit) {
  cancelTaskTitleCommit();
  pendingTaskTitleCommit = setTimeout(() => {
    pendingTaskTitleCommit = null;
    commit();
  }, 1000);
}

export function cancelTaskTitleCommit() {
  if (pendingTaskTitleCommit) clearTimeout(pendingTaskTitleCommit);
  pendingTaskTitleCommit = null;
}

const DETAILS_ICONS = {
  edit: '<svg viewBox="0 0 24 24" width="15" height="15" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M12 20h9"/><path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"/></svg>',
  close:
    '<svg viewBox="0 0 24 24" width="15" height="15" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><line x1="18" y1="6" x2="6" y2="18"/><line x1="6" y1="6" x2="18" y2="18"/></svg>',
};

export function showTaskGroupDetailsView(groupId) {
  for (const id of ['active-note-view', 'no-note-view', 'settings-view', 'tasks-view', 'trash-page-view']) {
    byId(id)?.classList.add('hidden');
  }
  byId('notes-list-pane')?.classList.add('hidden');
  const handle = byId('resizer-sidebar-2');
  if (handle) handle.style.display = 'none';
  tasksState.activeTaskGroupId = groupId;
  byId('task-group-details-view')?.classList.remove('hidden');
  renderTaskGroupDetails(groupId);
  redrawSidebar();
}

// Re-renders the detail view after a change, unless the user has moved on
// to another list or screen meanwhile.
function refreshTaskDetails(groupId) {
  if (tasksState.activeTaskGroupId === groupId && isShown('task-group-details-view')) {
    renderTaskGroupDetails(groupId);
  }
}

function growTaskTextarea(field) {
  field.style.height = 'auto';
  // The height set includes the borders (border-box); the text's own height
  // does not.
  const borders = field.offsetHeight - field.clientHeight;
  field.style.height = `${Math.max(64, field.scrollHeight + borders)}px`;
}

// The item fields' lines wrap anew when the window or the layout changes
// width (picture-in-picture does both), so their heights are grown again;
// otherwise the end of a long item would be cut off.
export function regrowTaskTextareas() {
  if (!isShown('task-group-details-view')) return;
  byId('task-details-card')?.querySelectorAll('textarea').forEach(growTaskTextarea);
}

function focusNextTaskField(field) {
  const card = byId('task-details-card');
  if (!card) return;
  const fields = [...card.querySelectorAll('.subtask-title-textarea, .new-item-input')];
  const next = fields[fields.indexOf(field) + 1];
  field.blur();
  next?.focus();
}

export function isPlainEnter(event) {
  return event.key === 'Enter' && !event.isComposing;
}

export function renderTaskGroupDetails(groupId) {
  const group = findTaskGroup(groupId);
  if (!group) return;

  const title = byId('details-group-title');
  if (title) title.textContent = group.title;
  const tag = byId('details-group-tag');
  if (tag) {
    tag.textContent = group.tag || '';
    tag.style.background = taskColorForStyle(group.color);
    tag.classList.toggle('hidden', !group.tag);
  }

  // Items stored without a creation time (the seed items) take the moment
  // their list is first shown; the next save stores it.
  const subs = taskSubtasks(group);
  const shownAt = Date.now();
  for (const sub of subs) {
    if (sub.created_at === undefined || sub.created_at === null) sub.created_at = shownAt;
  }

  const list = byId('details-subtasks-list');
  const card = byId('task-details-card');
  if (!list || !card) return;
  list.replaceChildren();
  if (subs.length === 0) {
    list.append(makeEl('div', 'no-subtasks-msg', 'No tasks in this list yet. Type below to add one!'));
  }
  for (const sub of orderSubtasksForDetails(subs)) list.append(buildSubtaskRow(group, sub));

  card.querySelectorAll('.new-subtask-row, .task-details-hints').forEach((n) => n.remove());
  card.append(buildNewSubtaskRow(group), buildTaskHints());
  card.querySelectorAll('textarea').forEach(growTaskTextarea);
}

function buildSubtaskRow(group, sub) {
  const status = TASK_STATUS_LOOK[sub.status] ? sub.status : 'pending';
  const row = makeEl('div', `subtask-row${status === 'completed' ? ' completed' : ''}`);
  row.dataset.subId = sub.id;

  const check = makeEl('input', 'subtask-checkbox');
  check.type = 'checkbox';
  check.checked = status === 'completed';
  check.addEventListener('change', async () => {
    setSubtaskStatus(sub, check.checked ? 'completed' : 'pending', Date.now());
    await saveTasks();
    refreshTaskDetails(group.id);
  });

  const main = makeEl('div', 'subtask-main subtask-title-col');
  const field = makeEl('textarea', 'subtask-title-input-field subtask-title-textarea');
  field.rows = 1;
  field.value = sub.title ?? '';
  field.addEventListener('input', () => {
    growTaskTextarea(field);
    scheduleTaskTitleCommit(() => commitSubtaskTitle(sub, field, false));
  });
  field.addEventListener('blur', () => {
    cancelTaskTitleCommit();
    commitSubtaskTitle(sub, field, true);
  });
  field.addEventListener('keydown', (event) => {
    if (!isPlainEnter(event)) return;
    event.preventDefault();
    focusNextTaskField(field);
  });
  field.addEventListener('dblclick', () => openSubtaskEditor(group, sub));

  let meta = `Created: ${new Date(sub.created_at).toLocaleString()}`;
  if (sub.completed_at !== undefined && sub.completed_at !== null) {
    meta += ` | Completed in: ${formatDuration(sub.completed_at - sub.created_at)}`;
  }
  main.append(field, makeEl('div', 'subtask-meta', meta));

  const look = TASK_STATUS_LOOK[status];
  const statusBtn = makeEl('button', `task-status-btn ${look.badge}`, look.label);
  statusBtn.type = 'button';
  statusBtn.addEventListener('click', async () => {
    cycleSubtaskStatus(sub, Date.now());
    await saveTasks();
    refreshTaskDetails(group.id);
  });

  const actions = makeEl('div', 'subtask-actions');
  const edit = makeEl('button', 'btn-edit-subtask-modal');
  edit.type = 'button';
  edit.title = 'Edit in Modal';
  edit.innerHTML = DETAILS_ICONS.edit;
  edit.addEventListener('click', () => openSubtaskEditor(group, sub));
  const del = makeEl('button', 'btn-delete-subtask-details');
  del.type = 'button';
  del.title = 'Delete Task';
  del.innerHTML = DETAILS_ICONS.close;
  del.addEventListener('click', async () => {
    const at = taskSubtasks(group).indexOf(sub);
    if (at >= 0) group.subtasks.splice(at, 1);
    await saveTasks();
    refreshTaskDetails(group.id);
  });
  actions.append(edit, del);

  row.append(check, main, statusBtn, actions);
  return row;
}

// An item's title as typed: stored when it is not empty and differs. On
// leaving the field its text is also shown as stored (or put back when empty).
function commitSubtaskTitle(sub, field, leaving) {
  const text = normalizeTaskTitle(field.value);
  if (text === null) {
    if (leaving) {
      field.value = sub.title ?? '';
      growTaskTextarea(field);
    }
    return;
  }
  if (leaving && field.value !== text) field.value = text;
  if (text === sub.title) return;
  sub.title = text;
  saveTasks();
}

function openSubtaskEditor(group, sub) {
  showTaskEditModal(sub, async (text) => {
    sub.title = text;
    await saveTasks();
    refreshTaskDetails(group.id);
  });
}

function buildNewSubtaskRow(group) {
  const row = makeEl('div', 'subtask-row new-subtask-row');
  const check = makeEl('input', 'subtask-checkbox');
  check.type = 'checkbox';
  check.disabled = true;
  const main = makeEl('div', 'subtask-main subtask-title-col');
  const field = makeEl('textarea', 'new-item-input');
  field.rows = 1;
  field.placeholder = 'Type a task and press Enter...';
  field.addEventListener('input', () => growTaskTextarea(field));
  field.addEventListener('keydown', async (event) => {
    if (!isPlainEnter(event)) return;
    event.preventDefault();
    const text = normalizeTaskTitle(field.value);
    if (text === null) return;
    if (!Array.isArray(group.subtasks)) group.subtasks = [];
    group.subtasks.push(newSubtask(text, Date.now(), Math.random()));
    field.value = '';
    await saveTasks();
    refreshTaskDetails(group.id);
    setTimeout(() => byId('task-details-card')?.querySelector('.new-item-input')?.focus(), 50);
  });
  main.append(field);
  const statusBtn = makeEl('button', 'task-status-btn status-badge-pending', 'Pending');
  statusBtn.type = 'button';
  statusBtn.disabled = true;
  row.append(check, main, statusBtn);
  return row;
}

function buildTaskHints() {
  const box = makeEl('div', 'task-details-hints');
  box.append(
    makeEl('span', 'task-hint-icon', '💡'),
    ' ',
    makeEl('b', '', 'Tip:'),
    ' Press ',
    makeEl('b', '', 'Enter'),
    ' to save a task and start typing a new one instantly. Double-click the task title or click the edit icon to edit long descriptions. Press ',
    makeEl('b', '', 'Tab'),
    ' to cycle focus between checkboxes, inputs, and buttons.',
  );
  return box;
}

export function commitDetailsTitle(group, leaving) {
  const el = byId('details-group-title');
  if (!el || !group) return;
  const text = normalizeTaskTitle(el.textContent);
  if (text === null) {
    if (leaving) el.textContent = group.title;
    return;
  }
  if (leaving && el.textContent !== text) el.textContent = text;
  if (text === group.title) return;
  group.title = text;
  saveTasks();
}
