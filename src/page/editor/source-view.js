// An HTML note's source view and the format label.

import { byId, isShown } from '../core/dom.js';
import { setEditorContent } from '../render/editor-content.js';

// While the source view is shown the textarea holds the truth; this puts it
// back into the editor (cleaned), as every save and switch needs first.
export function syncHtmlSourceToEditor() {
  if (isShown('html-source-editor')) setEditorContent(byId('html-source-editor').value);
}

// Shows the rich view: source textarea hidden, editor shown, toggle idle.
function closeHtmlSourceView() {
  byId('html-source-editor').classList.add('hidden');
  byId('rich-editor').classList.remove('hidden');
  byId('btn-toggle-html-source').classList.remove('active');
}

// The format label and the source toggle for a note of `format`, always in
// the rich view. Called whenever a note opens.
export function showNoteFormat(format) {
  const html = format === 'html';
  byId('btn-note-format').textContent = html ? 'Format: HTML Page' : 'Format: Markdown (WYSIWYG)';
  byId('btn-toggle-html-source').classList.toggle('hidden', !html);
  closeHtmlSourceView();
}

export function toggleHtmlSourceView() {
  const editor = byId('rich-editor');
  const source = byId('html-source-editor');
  const toggle = byId('btn-toggle-html-source');
  if (isShown('html-source-editor')) {
    setEditorContent(source.value);
    closeHtmlSourceView();
  } else {
    source.value = editor.innerHTML;
    editor.classList.add('hidden');
    source.classList.remove('hidden');
    toggle.classList.add('active');
  }
}
