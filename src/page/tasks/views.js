// The task screens: showing and leaving them, the create form, and their
// controls.

import {
  TASK_DEFAULT_COLOR,
  normalizeTaskTitle,
  newTaskGroup,
  nextSubtaskStatus,
  trashTaskGroup,
  TASK_STATUS_LOOK,
} from './rules.js';
import { byId, pageAll, isShown } from '../core/dom.js';
import { session } from '../core/session.js';
import { redrawSidebar, redrawTrashPage } from '../core/redraw.js';
import { showConfirm } from '../dialogs.js';
import { notesState } from '../notes/state.js';
import { tasksState, findTaskGroup } from './state.js';
import { loadTasks, saveTasks } from './store.js';
import { closeTaskEditDialog } from './edit-dialog.js';
import {
  scheduleTaskTitleCommit,
  cancelTaskTitleCommit,
  regrowTaskTextareas,
  isPlainEnter,
  renderTaskGroupDetails,
  commitDetailsTitle,
} from './details.js';
import { renderTaskTagFilters, renderTasksList } from './dashboard.js';

// A newly opened profile's lists replace whatever the task screens showed.
function refreshTaskScreensAfterLoad() {
  if (isShown('task-group-details-view')) {
    if (findTaskGroup(tasksState.activeTaskGroupId)) renderTaskGroupDetails(tasksState.activeTaskGroupId);
    else showTasksView();
  } else if (isShown('tasks-view')) {
    renderTasksList();
  }
  redrawSidebar();
}

// Reads the open profile's task lists and shows them on the task screens.
export async function loadTaskLists() {
  if (await loadTasks()) refreshTaskScreensAfterLoad();
}

export function showTasksView() {
  for (const id of ['active-note-view', 'no-note-view', 'settings-view', 'task-group-details-view']) {
    byId(id)?.classList.add('hidden');
  }
  byId('notes-list-pane')?.classList.add('hidden');
  const handle = byId('resizer-sidebar-2');
  if (handle) handle.style.display = 'none';
  byId('tasks-view')?.classList.remove('hidden');
  renderTasksList();
  redrawTrashPage();
}

export function hideTasksView() {
  if (!session.isAuthenticated) clearTaskScreens();
  byId('tasks-view')?.classList.add('hidden');
  byId('task-group-details-view')?.classList.add('hidden');
  const list = byId('notes-list-pane');
  list?.classList.remove('hidden');
  const handle = byId('resizer-sidebar-2');
  if (handle) handle.style.display = list?.classList.contains('collapsed') ? 'none' : 'block';
  if (notesState.activeNoteId) {
    byId('active-note-view')?.classList.remove('hidden');
    byId('no-note-view')?.classList.add('hidden');
  } else {
    byId('no-note-view')?.classList.remove('hidden');
    byId('active-note-view')?.classList.add('hidden');
  }
  redrawTrashPage();
}

// After a lock nothing of the closed profile's lists stays in the page: the
// task screens and dialogs are emptied and the filters start afresh.
function clearTaskScreens() {
  cancelTaskTitleCommit();
  closeTaskEditDialog();
  const area = byId('task-edit-textarea');
  if (area) area.value = '';
  byId('tasks-filter-modal')?.classList.add('hidden');
  for (const id of ['tasks-list-container', 'tasks-tag-filters-container', 'details-subtasks-list'])
    byId(id)?.replaceChildren();
  byId('task-details-card')
    ?.querySelectorAll('.new-subtask-row, .task-details-hints')
    .forEach((n) => n.remove());
  for (const id of ['details-group-title', 'details-group-tag']) {
    const el = byId(id);
    if (el) el.textContent = '';
  }
  for (const id of ['task-search-input', 'task-title-input', 'task-tag-input']) {
    const el = byId(id);
    if (el) el.value = '';
  }
  byId('create-task-container')?.classList.add('hidden');
  tasksState.taskSearchQuery = '';
  tasksState.taskTagFilter = '';
  tasksState.activeTaskFilter = 'all';
  tasksState.activeTaskGroupId = null;
  for (const btn of pageAll('.task-filter-btn[data-filter]', byId('tasks-filter-modal'))) {
    btn.classList.toggle('active', btn.dataset.filter === 'all');
  }
}

function cycleCreateStatusButton(btn, status) {
  const look = TASK_STATUS_LOOK[status];
  btn.dataset.status = status;
  btn.textContent = `Status: ${look.label}`;
  btn.classList.remove('status-badge-pending', 'status-badge-progress', 'status-badge-completed');
  btn.classList.add(look.badge);
}

async function createTaskGroupFromForm() {
  const titleField = byId('task-title-input');
  const tagField = byId('task-tag-input');
  const colorField = byId('task-color-input');
  const title = normalizeTaskTitle(titleField.value);
  if (title === null) return;
  tasksState.tasks.push(
    newTaskGroup({ title, tag: tagField.value, color: colorField.value }, Date.now(), Math.random()),
  );
  await saveTasks();
  titleField.value = '';
  tagField.value = '';
  const statusBtn = byId('btn-task-status-select');
  if (statusBtn) cycleCreateStatusButton(statusBtn, 'pending');
  colorField.value = TASK_DEFAULT_COLOR;
  byId('create-task-container')?.classList.add('hidden');
  renderTasksList();
}

// Binds the controls of the task screens and dialogs.
export function initTasks() {
  // The card's width decides how the items wrap; it changes with the window,
  // the columns and the layouts, and only after the page has laid out anew.
  const detailsCard = byId('task-details-card');
  if (detailsCard && typeof ResizeObserver === 'function') {
    let cardWidth = -1;
    new ResizeObserver((entries) => {
      const width = Math.round(entries[entries.length - 1].contentRect.width);
      if (width === cardWidth) return;
      cardWidth = width;
      regrowTaskTextareas();
      // A field shown again after being out of the layout reports its old
      // text height until the next frame.
      requestAnimationFrame(regrowTaskTextareas);
    }).observe(detailsCard);
  }
  byId('task-search-input')?.addEventListener('input', (event) => {
    tasksState.taskSearchQuery = event.target.value.toLowerCase();
    renderTasksList();
  });

  byId('btn-show-create-task')?.addEventListener('click', () => {
    const row = byId('create-task-container');
    if (!row) return;
    row.classList.toggle('hidden');
    if (!row.classList.contains('hidden')) byId('task-title-input')?.focus();
  });
  byId('btn-task-status-select')?.addEventListener('click', (event) => {
    const btn = event.currentTarget;
    cycleCreateStatusButton(btn, nextSubtaskStatus(btn.dataset.status || 'pending'));
  });
  byId('btn-add-task-submit')?.addEventListener('click', createTaskGroupFromForm);
  byId('task-title-input')?.addEventListener('keydown', (event) => {
    if (isPlainEnter(event)) {
      event.preventDefault();
      createTaskGroupFromForm();
    }
  });

  const filterModal = byId('tasks-filter-modal');
  byId('btn-tasks-filter-trigger')?.addEventListener('click', () => {
    renderTaskTagFilters();
    filterModal?.classList.remove('hidden');
  });
  for (const id of ['btn-close-tasks-filter', 'btn-apply-tasks-filter']) {
    byId(id)?.addEventListener('click', () => filterModal?.classList.add('hidden'));
  }
  const statusButtons = filterModal ? [...filterModal.querySelectorAll('.task-filter-btn[data-filter]')] : [];
  for (const btn of statusButtons) {
    btn.addEventListener('click', () => {
      for (const other of statusButtons) other.classList.toggle('active', other === btn);
      tasksState.activeTaskFilter = btn.dataset.filter;
      renderTasksList();
    });
  }

  byId('btn-back-to-tasks')?.addEventListener('click', () => {
    showTasksView();
    redrawSidebar();
  });
  const title = byId('details-group-title');
  title?.addEventListener('input', () => {
    const group = findTaskGroup(tasksState.activeTaskGroupId);
    scheduleTaskTitleCommit(() => commitDetailsTitle(group, false));
  });
  title?.addEventListener('blur', () => {
    cancelTaskTitleCommit();
    commitDetailsTitle(findTaskGroup(tasksState.activeTaskGroupId), true);
  });
  title?.addEventListener('keydown', (event) => {
    if (isPlainEnter(event)) {
      event.preventDefault();
      title.blur();
    }
  });
  byId('btn-delete-group-details')?.addEventListener('click', async () => {
    const group = findTaskGroup(tasksState.activeTaskGroupId);
    if (!group) return;
    const ok = await showConfirm(`Are you sure you want to move the task list "${group.title}" to the Trash?`);
    if (!ok) return;
    trashTaskGroup(group, Date.now());
    await saveTasks();
    showTasksView();
    redrawSidebar();
  });
}
