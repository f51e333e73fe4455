// Shared steps of the editor's end-to-end tests: a profile opened through the
// real screens, notes stored through the real commands and opened and saved
// through the page's own code paths.
import { startApp, Keys } from './harness.mjs';

export const PROFILE = 'alice';
export const PASSWORD = 'correct horse';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts the program and creates (or, on an existing root, unlocks) the profile. */
export async function openWorkspace(opts = {}) {
  const app = await startApp({ waitFor: '#auth-screen:not(.hidden) .auth-view:not(.hidden), #auth-create-profile-view:not(.hidden), #auth-unlock-view:not(.hidden)', ...opts });
  try {
    await app.waitFor(() => !document.getElementById('auth-create-profile-view').classList.contains('hidden')
      || !document.getElementById('auth-unlock-view').classList.contains('hidden'));
    const creating = await app.exec(() => !document.getElementById('auth-create-profile-view').classList.contains('hidden'));
    if (creating) {
      await app.type('#create-profile-name', PROFILE);
      await app.type('#create-profile-password', PASSWORD);
      await app.type('#create-profile-password-confirm', PASSWORD);
      await app.click('#btn-create-profile');
    } else {
      await app.type('#unlock-password', PASSWORD);
      await app.click('#btn-unlock');
    }
    await app.waitForSelector('#app-screen:not(.hidden)');
  } catch (e) {
    await app.stop();
    throw e;
  }
  return app;
}

/**
 * Runs an async page function that receives the module first; throws with the
 * page's error when it rejects.
 */
export async function page(app, fn, ...args) {
  const r = await app.execAsync(async (src, a) => {
    const m = await import('/main.js');
    // eslint-disable-next-line no-new-func
    const f = new Function('return (' + src + ')')();
    return f(m, ...a);
  }, [fn.toString(), args], 60000);
  if (!r.ok) throw new Error(`page function failed: ${r.error}`);
  return r.value;
}

/**
 * Stores a note with the given text and format through the commands, adds it
 * to the index and opens it the way a click on its card does.
 */
export async function openStoredNote(app, content, { format = 'markdown', title = 'Stored' } = {}) {
  return page(app, async (m, text, fmt, ttl) => {
    const now = Date.now();
    const id = 'note_' + now + '_' + Math.random().toString(36).substring(2, 9);
    await m.invoke('save_note', { profile: m.state.currentProfile, noteId: id, noteJson: text });
    m.state.notes.push({ id, title: ttl, excerpt: 'No content', updated_at: now, created_at: now, tags: [],
      is_favorite: false, is_trashed: false, format: fmt });
    await m.invoke('save_index', { profile: m.state.currentProfile, indexJson: JSON.stringify(m.state.notes) });
    m.renderNotesList();
    // Opening ends by starting a new undo history, after the pictures.
    const oldHistory = m.state.undoStack;
    document.querySelector(`.note-card[data-id="${id}"]`).click();
    for (let i = 0; i < 400 && !(m.state.activeNoteId === id && m.state.undoStack !== oldHistory); i++) {
      await new Promise((r) => setTimeout(r, 25));
    }
    return id;
  }, content, format, title);
}

/** Saves the open note at once (as Ctrl+S does) and answers its stored text. */
export async function saveAndLoad(app) {
  return page(app, async (m) => {
    await m.saveCurrentChangesImmediately();
    return m.invoke('load_note', { profile: m.state.currentProfile, noteId: m.state.activeNoteId });
  });
}

/** The stored text of the open note as it is now on disk. */
export async function storedText(app) {
  return page(app, (m) => m.invoke('load_note', { profile: m.state.currentProfile, noteId: m.state.activeNoteId }));
}

/** Waits until the autosave has written the open note (indicator "Saved"). */
export async function waitSaved(app) {
  await app.waitFor(() => !!document.querySelector('#note-save-status .status-indicator.saved'), [], { timeout: 10000 });
}

/** A new empty note, opened, with the caret in the editor. */
export async function newNote(app) {
  await page(app, (m) => { window.__historyBeforeNewNote = m.state.undoStack; });
  await app.click('#btn-new-note');
  await page(app, async (m) => {
    for (let i = 0; i < 400 && m.state.undoStack === window.__historyBeforeNewNote; i++) await new Promise((r) => setTimeout(r, 25));
  });
  await app.click('#rich-editor');
}

export const editorHTML = (app) => app.exec(() => document.getElementById('rich-editor').innerHTML);

/**
 * Opens a note by a click on its card, as a person does, and waits until the
 * opening has finished (its undo history starts last).
 */
export async function clickOpen(app, noteId) {
  await page(app, (m) => { window.__historyBeforeOpen = m.state.undoStack; });
  await app.click(`.note-card[data-id="${noteId}"]`);
  await page(app, async (m, id) => {
    for (let i = 0; i < 400 && !(m.state.activeNoteId === id && m.state.undoStack !== window.__historyBeforeOpen); i++) {
      await new Promise((r) => setTimeout(r, 25));
    }
  }, noteId);
}

/** Ctrl+S on the open note; answers its stored text once written. */
export async function pressSave(app) {
  await app.exec(() => document.getElementById('rich-editor').focus());
  await app.pressKeys(Keys.Control, 's');
  await waitSaved(app);
  return storedText(app);
}

/**
 * Puts `data` (type -> text) on the real clipboard: a copy in the search
 * field whose clipboard data the page sets. The field is left empty.
 */
export async function putOnClipboard(app, data) {
  await app.exec((d) => {
    const field = document.getElementById('search-input');
    field.value = 'x';
    field.focus();
    field.select();
    document.addEventListener('copy', (e) => {
      for (const [type, text] of Object.entries(d)) e.clipboardData.setData(type, text);
      e.preventDefault();
    }, { once: true });
  }, [data]);
  await app.pressKeys(Keys.Control, 'c');
  await app.exec(() => { document.getElementById('search-input').value = ''; });
}

/**
 * Clicks a toolbar tool as a person does: where the tools' row is too narrow
 * for all of them and the tool is not wholly in view, the row's scroll bar
 * brings it in first.
 */
export async function clickTool(app, id) {
  await app.exec((i) => {
    const tool = document.getElementById(i);
    const row = tool.closest('.tb-tools');
    if (!row) return;
    const t = tool.getBoundingClientRect();
    const r = row.getBoundingClientRect();
    if (t.left < r.left) row.scrollLeft -= r.left - t.left;
    else if (t.right > r.left + row.clientWidth) row.scrollLeft += t.right - (r.left + row.clientWidth);
  }, [id]);
  await app.click('#' + id);
}
