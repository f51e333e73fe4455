// The export menu.

import { escapeHTML } from '../core/text.js';
import { htmlToMarkdown } from '../render/writer.js';
import {
  exportFileName,
  exportContentBytes,
  buildHtmlExport,
  buildWordExport,
  buildJsonExport,
  pdfDatesLine,
  PDF_EXPORT_OPTIONS,
} from './build.js';
import { invoke } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { setSaveStatus } from '../core/save-status.js';
import { showAlert } from '../dialogs.js';
import { renderedText } from '../render/plain-text.js';
import { notesState } from '../notes/state.js';

// The open note's index record, or null when no note is open.
function exportableNote() {
  if (!notesState.activeNoteId) return null;
  return notesState.notes.find((n) => n.id === notesState.activeNoteId) || null;
}

async function exportFileToDisk(defaultFilename, contentBytesOrString) {
  if (!invoke) {
    console.error("Export: the desktop bridge's invoke is not available");
    return;
  }
  const content = exportContentBytes(contentBytesOrString);
  try {
    const path = await invoke('export_file', { defaultFilename, content });
    if (path) console.log('File exported successfully to:', path);
  } catch (err) {
    console.error('Failed to export file:', err);
    await showAlert('Failed to export file: ' + err, 'Alert');
  }
}

function exportMarkdown() {
  const note = exportableNote();
  if (!note) return;
  const editor = byId('rich-editor');
  exportFileToDisk(exportFileName(note.title, '.md'), htmlToMarkdown(editor));
}

function exportTXT() {
  const note = exportableNote();
  if (!note) return;
  const editor = byId('rich-editor');
  exportFileToDisk(exportFileName(note.title, '.txt'), renderedText(editor));
}

function exportHTML() {
  const note = exportableNote();
  if (!note) return;
  const editor = byId('rich-editor');
  exportFileToDisk(exportFileName(note.title, '.html'), buildHtmlExport(note.title, editor.innerHTML, escapeHTML));
}

function exportWord() {
  const note = exportableNote();
  if (!note) return;
  const editor = byId('rich-editor');
  exportFileToDisk(exportFileName(note.title, '.doc'), buildWordExport(note.title, editor.innerHTML, escapeHTML));
}

function exportJSON() {
  const note = exportableNote();
  if (!note) return;
  const editor = byId('rich-editor');
  const content = note.format === 'html' ? editor.innerHTML : htmlToMarkdown(editor);
  exportFileToDisk(exportFileName(note.title, '.json'), buildJsonExport(note, content));
}

function formatExportDateTime(ms) {
  return new Date(ms).toLocaleString();
}

// The PDF's source document. The note's body is a deep clone of the
// editor's nodes: parsing its HTML again into an element of this document
// would load pictures and could run handlers on the way.
function buildPdfDocument(note, editor) {
  const root = document.createElement('div');
  Object.assign(root.style, {
    fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif",
    padding: '40px',
    color: '#333',
    lineHeight: '1.6',
  });
  const heading = document.createElement('h1');
  heading.style.fontSize = '28px';
  heading.style.marginBottom = '10px';
  heading.textContent = note.title || 'Untitled Note';
  const dates = document.createElement('div');
  Object.assign(dates.style, {
    color: '#666',
    fontSize: '13px',
    marginBottom: '30px',
    borderBottom: '1px solid #eee',
    paddingBottom: '10px',
  });
  dates.textContent = pdfDatesLine(note.created_at, note.updated_at, formatExportDateTime);
  const body = document.createElement('div');
  body.className = 'pdf-note-body';
  for (const node of editor.childNodes) body.appendChild(node.cloneNode(true));
  root.append(heading, dates, body);
  return root;
}

// html2pdf renders a copy of the document that it puts into a container of
// its own, and html2canvas fixes the drawing's size from that copy as it
// stands when it starts. The copy's pictures are new elements that the web
// view decodes later, data URLs too, and until then they have no height: the
// drawing would end short and cut the note off there. So the pictures of the
// copy are waited for; one that cannot be shown is no reason to wait longer.
function picturesDecoded(container) {
  return Promise.all(Array.from(container.querySelectorAll('img'), (img) => img.decode().catch(() => {})));
}

async function exportPDF() {
  const note = exportableNote();
  if (!note) return;
  const editor = byId('rich-editor');
  const pdfSource = buildPdfDocument(note, editor);

  // The indicator belongs to the note's saves: show the work while it runs,
  // then put back what it said, unless a save has changed it meanwhile.
  const statusEl = byId('note-save-status');
  const before = Array.from(statusEl.childNodes);
  setSaveStatus('saving', 'Generating PDF...');
  const ours = statusEl.firstChild;
  const restoreIndicator = () => {
    if (statusEl.firstChild === ours) statusEl.replaceChildren(...before);
  };

  let bytes;
  try {
    const buffer = await window
      .html2pdf()
      .set(PDF_EXPORT_OPTIONS)
      .from(pdfSource)
      .toContainer()
      .get('container', picturesDecoded)
      .outputPdf('arraybuffer');
    bytes = new Uint8Array(buffer);
  } catch (err) {
    console.error('PDF generation failed:', err);
    restoreIndicator();
    await showAlert('Failed to generate PDF: ' + (err && err.message ? err.message : err));
    return;
  }
  restoreIndicator();
  await exportFileToDisk(exportFileName(note.title, '.pdf'), bytes);
}

// The export menu's items.
export function initExport() {
  const items = [
    ['action-export-md', exportMarkdown],
    ['action-export-txt', exportTXT],
    ['action-export-html', exportHTML],
    ['action-export-pdf', exportPDF],
    ['action-export-word', exportWord],
    ['action-export-json', exportJSON],
  ];
  for (const [id, exporter] of items) {
    byId(id).addEventListener('click', () => {
      exporter();
    });
  }
}
