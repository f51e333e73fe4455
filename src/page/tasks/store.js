// The task lists on disk, and the two save read-outs.

import { seedTaskGroups, parseTaskGroups } from './rules.js';
import { errorText, invoke } from '../core/bridge.js';
import { byId, makeEl } from '../core/dom.js';
import { session, sessionToken } from '../core/session.js';
import { enqueueSave } from '../core/save-queue.js';
import { redrawSidebar } from '../core/redraw.js';
import { tasksState } from './state.js';
import { latestRequest } from '../core/latest.js';

// The seed lists' creation times count back from the moment the page loaded.
const TASKS_PAGE_LOAD_TIME = Date.now();

// The session whose stored task lists were read successfully and may be
// written. Until `loadTasks` has read them (or when reading failed) this is
// null, and `saveTasks` refuses to write: the page then holds only seed lists,
// and writing them would replace the stored lists that could not be read.
let tasksWritableSession = null;

// Saves of the task lists: only the latest sets the read-outs' final state.
const taskSaves = latestRequest();

const TASK_READOUT_LOOK = {
  saving: { dot: 'orange', text: ' Saving...' },
  saved: { dot: 'var(--accent)', text: ' Saved' },
  failed: { dot: 'var(--error)', text: ' Save Failed' },
};

// Both save read-outs: a dot and the text node that follows it.
function setTasksSaveReadout(kind, detail = '') {
  const look = TASK_READOUT_LOOK[kind];
  for (const id of ['tasks-save-status', 'details-save-status']) {
    const el = byId(id);
    if (!el) continue;
    let dot = el.querySelector('.save-dot');
    if (!dot) {
      dot = makeEl('span', 'save-dot');
      el.prepend(dot);
    }
    let text = dot.nextSibling;
    if (!text || text.nodeType !== Node.TEXT_NODE) {
      text = document.createTextNode('');
      dot.after(text);
    }
    dot.style.background = look.dot;
    text.nodeValue = look.text;
    el.dataset.state = kind;
    el.title = kind === 'failed' && detail ? detail : '';
  }
}

// Reads the open profile's task lists (the seed lists when it has none, or
// when they cannot be read); answers false when the profile was left
// meanwhile and nothing was taken in.
export async function loadTasks() {
  const token = sessionToken();
  const profile = session.currentProfile;
  tasksWritableSession = null;
  let stored;
  try {
    stored = parseTaskGroups(await invoke('load_tasks', { profile }));
  } catch (err) {
    console.error('Load tasks error:', err);
    if (token !== sessionToken()) return false;
    tasksState.tasks = seedTaskGroups(TASKS_PAGE_LOAD_TIME);
    setTasksSaveReadout('failed', `Task lists could not be read (${errorText(err)}); changes are not saved.`);
    return true;
  }
  if (token !== sessionToken()) return false;
  tasksWritableSession = token;
  tasksState.tasks = stored;
  setTasksSaveReadout('saved');
  if (tasksState.tasks.length === 0) {
    tasksState.tasks = seedTaskGroups(TASKS_PAGE_LOAD_TIME);
    await saveTasks();
  }
  return true;
}

// Writes the whole of `tasksState.tasks` through the save queue; answers whether
// it was written. Only the latest save sets the read-outs' final state.
export async function saveTasks() {
  const latest = taskSaves.start();
  setTasksSaveReadout('saving');
  const profile = session.currentProfile;
  if (tasksWritableSession === null || tasksWritableSession !== sessionToken()) {
    const why = 'the stored task lists could not be read, so they are not written over';
    console.error('Save tasks error:', why);
    if (latest()) setTasksSaveReadout('failed', `Not saved: ${why}.`);
    return false;
  }
  // The text is taken now: a change made while this save waits in the queue
  // is written by its own, later save.
  const tasksJson = JSON.stringify(tasksState.tasks);
  try {
    await enqueueSave(() => invoke('save_tasks', { profile, tasksJson }));
  } catch (err) {
    console.error('Save tasks error:', err);
    if (latest()) setTasksSaveReadout('failed', `Not saved: ${errorText(err)}`);
    return false;
  }
  if (latest()) setTasksSaveReadout('saved');
  redrawSidebar();
  return true;
}
