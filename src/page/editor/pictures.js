// A picture chosen in the file picker.

import { escapeHTML } from '../core/text.js';
import { makeMediaId } from './rules.js';
import { invoke } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { session, sessionToken } from '../core/session.js';
import { setSaveStatus } from '../core/save-status.js';
import { readFileAsDataURL } from '../core/files.js';
import { showAlert } from '../dialogs.js';
import { loadAndInjectMedia } from '../render/pictures.js';
import { editorEl, editorWritable, insertEditorHTML } from './editing.js';
import { handleNoteInput } from '../notes/autosave.js';

// A picture chosen in the file picker is stored encrypted first and only then
// put into the note, as a reference that is shown at once.
export async function handleFileUpload() {
  const input = byId('file-uploader');
  const file = input.files && input.files[0];
  // Choosing the same file again must report a change again.
  input.value = '';
  if (!file || !editorWritable()) return;
  let dataUrl;
  try {
    dataUrl = await readFileAsDataURL(file);
  } catch (err) {
    console.error('Save media error:', err);
    await showAlert('Failed to encrypt and save image: ' + err);
    return;
  }
  const b64 = dataUrl.slice(dataUrl.indexOf(',') + 1);
  const mediaId = makeMediaId(Date.now(), Math.random());
  const token = sessionToken();
  setSaveStatus('saving', 'Encrypting image...');
  try {
    await invoke('save_media', { profile: session.currentProfile, mediaId, mediaBytesB64: b64 });
  } catch (err) {
    console.error('Save media error:', err);
    await showAlert('Failed to encrypt and save image: ' + err);
    return;
  }
  // The profile was locked or switched while the picture was being stored.
  if (token !== sessionToken() || !editorWritable()) return;
  const editor = editorEl();
  editor.focus();
  insertEditorHTML(`<img src="media://${mediaId}" alt="${escapeHTML(file.name)}">`);
  await loadAndInjectMedia(editor);
  handleNoteInput();
}
