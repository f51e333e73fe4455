// Steps a person takes in the profile screens and the notes workspace,
// shared by the profile, workspace and trash end-to-end tests.
import { readFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function shown(app, id) {
  return app.exec((i) => {
    const el = document.getElementById(i);
    return Boolean(el) && !el.classList.contains('hidden');
  }, [id]);
}

export function waitShown(app, id, timeout = 15000) {
  return app.waitFor((i) => {
    const el = document.getElementById(i);
    return Boolean(el) && !el.classList.contains('hidden');
  }, [id], { timeout, message: `#${id} was not shown` });
}

export function waitHidden(app, id, timeout = 15000) {
  return app.waitFor((i) => {
    const el = document.getElementById(i);
    return Boolean(el) && el.classList.contains('hidden');
  }, [id], { timeout, message: `#${id} stayed shown` });
}

export function authError(app) {
  return app.exec(() => {
    const el = document.getElementById('auth-error');
    return el.classList.contains('hidden') ? null : el.textContent;
  });
}

// The workspace is shown and the profile's documents are loaded (the
// pruning after them has finished when the list has been rendered once).
async function waitWorkspace(app) {
  await waitShown(app, 'app-screen', 30000);
  await waitHidden(app, 'auth-screen');
  // Opening ends with the unlock or create button restored.
  await app.waitFor(() => {
    const u = document.getElementById('btn-unlock');
    const c = document.getElementById('btn-create-profile');
    return !u.disabled && !c.disabled;
  }, [], { timeout: 30000 });
}

export async function createProfile(app, name, password) {
  await waitShown(app, 'auth-create-profile-view');
  await app.type('#create-profile-name', name);
  await app.type('#create-profile-password', password);
  await app.type('#create-profile-password-confirm', password);
  await app.click('#btn-create-profile');
  await waitWorkspace(app);
}

export async function unlock(app, password) {
  await waitShown(app, 'auth-unlock-view');
  await app.clear('#unlock-password');
  await app.type('#unlock-password', password);
  await app.click('#btn-unlock');
  await waitWorkspace(app);
}

export async function lock(app) {
  await app.click('#btn-lock-app');
  await waitShown(app, 'auth-screen');
  await app.waitFor(() => document.querySelector('#auth-screen .auth-view:not(.hidden)') !== null, [],
    { message: 'no auth view after the lock' });
}

export function saveStatus(app) {
  return app.exec(() => document.getElementById('note-save-status').textContent.trim());
}

export async function waitSaveStatus(app, text, timeout = 10000) {
  await app.waitFor((t) => document.getElementById('note-save-status').textContent.trim() === t, [text],
    { timeout, message: `the save indicator did not read ${text}` });
}

// A new note with a title and a body, typed like a person, then autosaved.
export async function newNote(app, title, body) {
  const before = await app.exec(() => document.querySelectorAll('#notes-list .note-card').length);
  await app.click('#btn-new-note');
  await app.waitFor((n) => document.querySelectorAll('#notes-list .note-card').length === n + 1 &&
    !document.getElementById('active-note-view').classList.contains('hidden'), [before], { timeout: 15000 });
  const id = await app.exec(() => document.querySelector('#notes-list .note-card.active').dataset.id);
  if (title) await app.type('#note-title-input', title);
  if (body) {
    await app.click('#rich-editor');
    await app.type('#rich-editor', body);
  }
  if (title || body) await waitSaveStatus(app, 'Saved');
  return id;
}

export async function openNote(app, id) {
  await app.click(`#notes-list .note-card[data-id="${id}"]`);
  await app.waitFor((i) => {
    const card = document.querySelector(`#notes-list .note-card[data-id="${i}"]`);
    return card && card.classList.contains('active') &&
      !document.getElementById('active-note-view').classList.contains('hidden');
  }, [id]);
  // The editor is filled once the indicator has been set for this opening.
  await sleep(300);
}

export async function indexOnDisk(app, profile) {
  const r = await app.invoke('load_index', { profile });
  if (!r.ok) throw new Error('load_index failed: ' + r.error);
  return JSON.parse(r.value);
}

export function profileDir(app, dirName) {
  return join(app.profilesDir, dirName);
}

export function noteFile(app, dirName, id) {
  return join(app.profilesDir, dirName, 'notes', id + '.enc');
}

export function fileBytes(path) {
  return existsSync(path) ? readFileSync(path) : null;
}

export function listNotes(app, dirName) {
  const dir = join(app.profilesDir, dirName, 'notes');
  return existsSync(dir) ? readdirSync(dir).sort() : [];
}

// The in-page dialog once it is open: its title and message.
export async function dialog(app, timeout = 10000) {
  await waitShown(app, 'global-dialog-modal', timeout);
  return app.exec(() => ({
    title: document.getElementById('global-dialog-title').textContent,
    message: document.getElementById('global-dialog-message').textContent,
    input: !document.getElementById('global-dialog-input-container').classList.contains('hidden'),
    cancel: !document.getElementById('btn-global-dialog-cancel').classList.contains('hidden'),
  }));
}

// Answers the open dialog; done when it has closed or a next one (with
// another message) has taken its place.
export async function answerDialog(app, which) {
  const id = which === 'ok' ? 'btn-global-dialog-ok' : which === 'cancel' ? 'btn-global-dialog-cancel' : 'btn-global-dialog-close';
  const message = await app.exec(() => document.getElementById('global-dialog-message').textContent);
  await app.click('#' + id);
  await app.waitFor((m) => document.getElementById('global-dialog-modal').classList.contains('hidden') ||
    document.getElementById('global-dialog-message').textContent !== m, [message],
  { message: 'the dialog did not answer' });
}

// The text content of the first element matching `css` (null when none).
export function textOf(app, css) {
  return app.exec((sel) => {
    const el = document.querySelector(sel);
    return el ? el.textContent : null;
  }, [css]);
}
