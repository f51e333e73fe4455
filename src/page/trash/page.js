// The trash page and its actions, and pruning what outlived the retention.

import { setNoteTrashed } from '../notes/rules.js';
import { planTrashPrune, trashMessages } from './rules.js';
import { errorText, invoke } from '../core/bridge.js';
import { byId, makeEl, isShown } from '../core/dom.js';
import { session, sessionToken, sessionActive } from '../core/session.js';
import { enqueueSave } from '../core/save-queue.js';
import { redrawSidebar } from '../core/redraw.js';
import { showAlert, showConfirm } from '../dialogs.js';
import { notesState } from '../notes/state.js';
import { navState } from '../layout/nav.js';
import { tasksState } from '../tasks/state.js';
import { writeIndex, saveIndex } from '../notes/store.js';
import { renderNotesList } from '../notes/list.js';
import { closeActiveNote } from '../notes/open-note.js';
import { saveTasks } from '../tasks/store.js';
import { renderTasksList } from '../tasks/dashboard.js';

const TASKS_NOT_SAVED = 'the task lists could not be saved';

function trashedNotes() {
  return notesState.notes.filter((n) => n && typeof n === 'object' && n.is_trashed);
}

function trashedGroups() {
  return (Array.isArray(tasksState.tasks) ? tasksState.tasks : []).filter(
    (g) => g && typeof g === 'object' && g.is_trashed,
  );
}

// Saves the task lists through their own save; true when written.
async function saveTaskGroups() {
  return (await saveTasks()) !== false;
}

function renderTaskDashboard() {
  if (!byId('tasks-view')?.classList.contains('hidden')) renderTasksList();
}

export function updateTrashPageVisibility() {
  const page = byId('trash-page-view');
  if (!page) return;
  const show =
    navState.activeNav === 'trash' &&
    !notesState.activeNoteId &&
    !isShown('settings-view') &&
    !isShown('tasks-view') &&
    !isShown('task-group-details-view');
  if (!show) {
    page.classList.add('hidden');
    return;
  }
  byId('no-note-view')?.classList.add('hidden');
  byId('active-note-view')?.classList.add('hidden');
  page.classList.remove('hidden');
  const stats = byId('trash-page-stats');
  if (stats) {
    const line = (label, count) => {
      const div = makeEl('div');
      div.append(makeEl('strong', '', label), document.createTextNode(' ' + count));
      return div;
    };
    stats.replaceChildren(
      line('Trashed Notes:', trashedNotes().length),
      line('Trashed Task Lists:', trashedGroups().length),
    );
  }
  populateTrashItemsList();
}

function trashDate(ms) {
  const d = typeof ms === 'number' && Number.isFinite(ms) ? new Date(ms) : new Date();
  return d.toLocaleDateString();
}

function populateTrashItemsList() {
  const list = byId('trash-items-list');
  if (!list) return;
  list.replaceChildren();
  const notes = trashedNotes();
  const groups = trashedGroups();
  if (!notes.length && !groups.length) {
    list.append(makeEl('div', 'trash-empty-line', 'Trash is empty'));
    return;
  }
  const row = (title, kind, when, restoreClass, deleteClass, onRestore, onDelete) => {
    const item = makeEl('div', 'trash-item-row');
    const info = makeEl('div', 'trash-item-info');
    info.append(
      makeEl('div', 'trash-item-title', title),
      makeEl('div', 'trash-item-meta', kind + ' \u2022 Deleted on ' + trashDate(when)),
    );
    const actions = makeEl('div', 'trash-item-actions');
    const restore = makeEl('button', restoreClass, 'Restore');
    restore.type = 'button';
    restore.addEventListener('click', onRestore);
    const del = makeEl('button', deleteClass, 'Delete');
    del.type = 'button';
    del.addEventListener('click', onDelete);
    actions.append(restore, del);
    item.append(info, actions);
    list.append(item);
  };
  for (const note of notes) {
    row(
      note.title || 'Untitled Note',
      'Note',
      note.trashed_at,
      'btn-restore-note',
      'btn-delete-note-perm',
      () => restoreTrashedNote(note),
      () => deleteTrashedNote(note),
    );
  }
  for (const group of groups) {
    row(
      group.title || 'Untitled Task List',
      'Task List',
      group.trashed_at,
      'btn-restore-task',
      'btn-delete-task-perm',
      () => restoreTrashedTaskList(group),
      () => deleteTrashedTaskList(group),
    );
  }
}

function refreshAfterTrashChange() {
  renderNotesList();
  renderTaskDashboard();
  redrawSidebar();
  updateTrashPageVisibility();
}

async function restoreTrashedNote(note) {
  const token = sessionToken();
  // Restoring keeps the last change time, so the note returns to its place.
  setNoteTrashed(note, false);
  const error = await writeIndex();
  if (!sessionActive(token)) return;
  refreshAfterTrashChange();
  await showAlert(error === null ? trashMessages.restoredNote(note.title) : trashMessages.failed(error));
}

async function deleteTrashedNote(note) {
  const token = sessionToken();
  if (!(await showConfirm(trashMessages.confirmDeleteNote(note.title))) || !sessionActive(token)) return;
  try {
    await enqueueSave(() => invoke('delete_note_file', { profile: session.currentProfile, noteId: note.id }));
  } catch (err) {
    console.error('Failed to delete note permanently:', err);
    if (sessionActive(token)) await showAlert(trashMessages.failed(errorText(err)));
    return;
  }
  notesState.notes = notesState.notes.filter((n) => n !== note);
  if (notesState.activeNoteId === note.id) closeActiveNote();
  const error = await writeIndex();
  if (!sessionActive(token)) return;
  refreshAfterTrashChange();
  await showAlert(error === null ? trashMessages.deletedNote(note.title) : trashMessages.failed(error));
}

async function restoreTrashedTaskList(group) {
  const token = sessionToken();
  group.is_trashed = false;
  delete group.trashed_at;
  const ok = await saveTaskGroups();
  if (!sessionActive(token)) return;
  refreshAfterTrashChange();
  await showAlert(ok ? trashMessages.restoredTaskList(group.title) : trashMessages.failed(TASKS_NOT_SAVED));
}

async function deleteTrashedTaskList(group) {
  const token = sessionToken();
  if (!(await showConfirm(trashMessages.confirmDeleteTaskList(group.title))) || !sessionActive(token)) return;
  tasksState.tasks = tasksState.tasks.filter((g) => g !== group);
  const ok = await saveTaskGroups();
  if (!sessionActive(token)) return;
  refreshAfterTrashChange();
  await showAlert(ok ? trashMessages.deletedTaskList(group.title) : trashMessages.failed(TASKS_NOT_SAVED));
}

async function emptyTrashPermanently() {
  const token = sessionToken();
  const notes = trashedNotes();
  const groups = trashedGroups();
  if (!notes.length && !groups.length) {
    await showAlert(trashMessages.alreadyEmpty);
    return;
  }
  if (!(await showConfirm(trashMessages.confirmEmpty(notes.length, groups.length))) || !sessionActive(token)) return;
  if (!(await showConfirm(trashMessages.confirmEmptyAgain)) || !sessionActive(token)) return;
  const profile = session.currentProfile;
  const gone = new Set();
  let failure = null;
  for (const note of notes) {
    try {
      await enqueueSave(() => invoke('delete_note_file', { profile, noteId: note.id }));
      gone.add(note);
    } catch (err) {
      console.error('Failed to empty trash:', err);
      failure = errorText(err);
      break;
    }
  }
  if (!sessionActive(token)) return;
  // Exactly the records whose files are gone leave the index; after a
  // failure the rest stay in the trash, as do the task lists.
  notesState.notes = notesState.notes.filter((n) => !gone.has(n));
  let indexError = null;
  if (gone.size) indexError = await writeIndex();
  let tasksOk = true;
  if (failure === null && groups.length) {
    tasksState.tasks = tasksState.tasks.filter((g) => !groups.includes(g));
    tasksOk = await saveTaskGroups();
  }
  if (!sessionActive(token)) return;
  if (notesState.activeNoteId && [...gone].some((n) => n.id === notesState.activeNoteId)) closeActiveNote();
  refreshAfterTrashChange();
  if (failure !== null) await showAlert(trashMessages.emptyFailed(failure));
  else if (indexError !== null) await showAlert(trashMessages.emptyFailed(indexError));
  else if (!tasksOk) await showAlert(trashMessages.emptyFailed(TASKS_NOT_SAVED));
  else await showAlert(trashMessages.emptied);
}

// Deletes trashed items older than the retention; runs when a profile opens.
export async function pruneExpiredTrashItems() {
  const token = sessionToken();
  const days = session.profileInfo ? session.profileInfo.trash_retention : undefined;
  const groupsNow = Array.isArray(tasksState.tasks) ? tasksState.tasks : [];
  const plan = planTrashPrune(notesState.notes, groupsNow, Date.now(), days);
  const profile = session.currentProfile;
  const dropped = new Set();
  for (const note of plan.expiredNotes) {
    try {
      await enqueueSave(() => invoke('delete_note_file', { profile, noteId: note.id }));
      dropped.add(note);
    } catch (err) {
      // The record stays while its file does: the next opening tries again.
      console.error('Prune note file error:', err);
    }
    if (token !== sessionToken()) return;
  }
  if (dropped.size) {
    notesState.notes = notesState.notes.filter((n) => !dropped.has(n));
    await saveIndex();
  }
  if (plan.expiredGroups.length) {
    tasksState.tasks = tasksState.tasks.filter((g) => !plan.expiredGroups.includes(g));
    await saveTaskGroups();
  }
  if (token !== sessionToken()) return;
  if (dropped.size || plan.expiredGroups.length) {
    renderNotesList();
    renderTaskDashboard();
    redrawSidebar();
  }
}

// The trash page's own button; its rows bind theirs as they are drawn.
export function initTrash() {
  byId('btn-empty-trash-page')?.addEventListener('click', () => emptyTrashPermanently());
}
