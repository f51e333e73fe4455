// The task dashboard: the cards of the lists and the tag filters.

import {
  taskColorForStyle,
  taskSubtasks,
  taskGroupProgress,
  countTaskItems,
  collectTaskTags,
  filterTaskGroups,
  trashTaskGroup,
  restoreTaskGroup,
  TASK_STATUS_LOOK,
} from './rules.js';
import { byId, makeEl } from '../core/dom.js';
import { showAlert, showConfirm } from '../dialogs.js';
import { tasksState } from './state.js';
import { saveTasks } from './store.js';
import { showTaskGroupDetailsView } from './details.js';

const DASHBOARD_ICONS = {
  trash:
    '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><polyline points="3 6 5 6 21 6"/><path d="M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6"/><path d="M10 11v6M14 11v6"/><path d="M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2"/></svg>',
  empty:
    '<svg viewBox="0 0 24 24" width="44" height="44" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"><rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 4V3h6v1"/><path d="M9 11l2 2 4-4"/><path d="M9 17h6"/></svg>',
};

export function renderTaskTagFilters() {
  const box = byId('tasks-tag-filters-container');
  if (!box) return;
  box.replaceChildren();
  const addButton = (label, tag) => {
    const btn = makeEl('button', 'task-filter-btn task-tag-filter-btn', label);
    btn.type = 'button';
    btn.dataset.tag = tag;
    if (tasksState.taskTagFilter === tag) btn.classList.add('active');
    btn.addEventListener('click', () => {
      tasksState.taskTagFilter = tag;
      renderTasksList();
    });
    box.append(btn);
  };
  addButton('All Tags', '');
  for (const tag of collectTaskTags(tasksState.tasks)) addButton(tag, tag);
}

export function renderTasksList() {
  const heading = byId('tasks-view-title');
  if (heading) heading.textContent = tasksState.activeTaskFilter === 'trash' ? 'Trash Vault' : 'Tasks Vault';
  renderTaskTagFilters();

  const counts = countTaskItems(tasksState.tasks);
  const total = byId('tasks-stats-total');
  if (total) total.textContent = `${counts.total} Items`;
  const done = byId('tasks-stats-completed');
  if (done) done.textContent = `${counts.completed} Completed`;
  const pending = byId('tasks-stats-pending');
  if (pending) pending.textContent = `${counts.pending} Pending`;

  const grid = byId('tasks-list-container');
  if (!grid) return;
  grid.replaceChildren();
  const shown = filterTaskGroups(tasksState.tasks, {
    filter: tasksState.activeTaskFilter,
    query: tasksState.taskSearchQuery,
    tag: tasksState.taskTagFilter,
  });
  if (shown.length === 0) {
    const empty = makeEl('div', 'empty-tasks-state');
    empty.innerHTML = DASHBOARD_ICONS.empty;
    empty.append(makeEl('p', '', 'No task lists found in this view.'));
    grid.append(empty);
    return;
  }
  const inTrash = tasksState.activeTaskFilter === 'trash';
  shown.forEach((group, i) => {
    grid.append(inTrash ? buildTrashedTaskCard(group, i) : buildTaskCard(group, i));
  });
}

function taskCardShell(group, position) {
  const card = makeEl('div', 'task-group-card dashboard-card');
  card.dataset.id = group.id;
  card.style.animationDelay = `${position * 0.05}s`;
  return card;
}

function buildTrashedTaskCard(group, position) {
  const card = taskCardShell(group, position);
  card.classList.add('trashed');
  card.append(makeEl('h3', 'task-group-title', group.title));
  const when = new Date(group.trashed_at ?? Date.now()).toLocaleDateString();
  card.append(makeEl('p', 'task-group-trashed-date', `Deleted on ${when}`));
  const actions = makeEl('div', 'task-card-trash-actions');
  const restore = makeEl('button', 'btn-restore-task', 'Restore');
  restore.type = 'button';
  restore.addEventListener('click', async () => {
    restoreTaskGroup(group);
    await saveTasks();
    renderTasksList();
    await showAlert(`Restored task list "${group.title}" successfully.`);
  });
  const remove = makeEl('button', 'btn-delete-task-perm', 'Delete Forever');
  remove.type = 'button';
  remove.addEventListener('click', async () => {
    const ok = await showConfirm(
      `Are you 100% sure you want to permanently delete task list "${group.title}"? This cannot be undone!`,
    );
    if (!ok) return;
    const at = tasksState.tasks.indexOf(group);
    if (at >= 0) tasksState.tasks.splice(at, 1);
    await saveTasks();
    renderTasksList();
  });
  actions.append(restore, remove);
  card.append(actions);
  return card;
}

function buildTaskCard(group, position) {
  const card = taskCardShell(group, position);
  const color = taskColorForStyle(group.color);

  const header = makeEl('div', 'task-card-header');
  header.append(makeEl('h3', 'task-group-title', group.title));
  const del = makeEl('button', 'btn-delete-group');
  del.type = 'button';
  del.title = 'Delete List';
  del.innerHTML = DASHBOARD_ICONS.trash;
  del.addEventListener('click', async (event) => {
    event.stopPropagation();
    const ok = await showConfirm(`Are you sure you want to move the task list "${group.title}" to the Trash?`);
    if (!ok) return;
    trashTaskGroup(group, Date.now());
    await saveTasks();
    renderTasksList();
  });
  header.append(del);
  card.append(header);

  const subs = taskSubtasks(group);
  const preview = makeEl('div', 'task-card-preview');
  for (const sub of subs.slice(0, 3)) {
    const status = TASK_STATUS_LOOK[sub.status] ? sub.status : 'pending';
    const row = makeEl('div', `preview-item${status === 'completed' ? ' completed' : ''}`);
    row.append(makeEl('span', `preview-dot ${status}`), makeEl('span', 'preview-text', sub.title));
    preview.append(row);
  }
  if (subs.length > 3) preview.append(makeEl('div', 'preview-more', `+ ${subs.length - 3} more tasks`));
  if (subs.length === 0) preview.append(makeEl('div', 'preview-empty', 'No tasks in this list yet'));
  card.append(preview);

  const { total, completed, pct } = taskGroupProgress(group);
  const progress = makeEl('div', 'task-card-progress');
  const bar = makeEl('div', 'task-progress-bar');
  const fill = makeEl('div', 'task-progress-fill');
  fill.style.width = `${pct}%`;
  fill.style.background = color;
  bar.append(fill);
  progress.append(bar, makeEl('span', 'task-progress-text', `${completed}/${total} Completed (${pct}%)`));
  card.append(progress);

  if (group.tag) {
    const badge = makeEl('span', 'task-card-tag', group.tag);
    badge.style.background = color;
    card.append(badge);
  }

  card.addEventListener('click', () => showTaskGroupDetailsView(group.id));
  return card;
}
