// Tisko Notes page: one module. Pure logic (ids, excerpts, conversions,
// arithmetic, retention, export builders) lives in exported functions that
// take their inputs (time, random numbers, libraries) as arguments, so node's
// test runner imports this file without a DOM. Everything that touches the
// document runs only when a document exists (see the start section at the end).
//
// Each section below belongs to one concern; keep code inside its section.

// ===== core: state, bridge, shared helpers =====

// ===== dialogs =====

// ===== profiles and unlocking =====

// ===== notes workspace =====

// ===== trash and retention =====

// ===== note rendering and Markdown conversion =====

// ===== editor tools =====

// ===== task lists =====

// ===== settings and appearance =====

// Editor zoom and text size are per device and per profile name; they live
// in local storage, never in the profile record.
export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2.0;
export const FONT_DELTA_MIN = -5;
export const FONT_DELTA_MAX = 20;
export const EDITOR_BASE_FONT_PX = 15;
export const HTML_SOURCE_BASE_FONT_PX = 14;
export const THEME_STORAGE_KEY = "tisko-notes-theme";
export const DEFAULT_TRASH_RETENTION_DAYS = 90;

export function zoomStorageKey(profile) {
  return "tisko-notes-zoom-" + profile;
}

export function fontDeltaStorageKey(profile) {
  return "tisko-notes-font-delta-" + profile;
}

// A stored zoom that is missing or not a number reads as 1.0.
export function parseStoredZoom(text) {
  const z = parseFloat(text);
  return Number.isNaN(z) ? 1.0 : z;
}

// A stored text-size offset that is missing or not a number reads as 0.
export function parseStoredFontDelta(text) {
  const d = parseInt(text, 10);
  return Number.isNaN(d) ? 0 : d;
}

// One zoom step (+1 in, -1 out) from `current`; an unset or zero zoom counts
// as 1.0. Answers null when the step would pass a limit. Rounded to one
// decimal so that repeated steps land exactly on 0.5 ... 2.0.
export function stepZoom(current, direction) {
  const z = current || 1.0;
  if (direction > 0) {
    if (!(z < ZOOM_MAX)) return null;
    return Math.round((z + 0.1) * 10) / 10;
  }
  if (!(z > ZOOM_MIN)) return null;
  return Math.round((z - 0.1) * 10) / 10;
}

// One text-size step; null when it would pass -5 or 20.
export function stepFontDelta(current, direction) {
  const d = current || 0;
  if (direction > 0) return d < FONT_DELTA_MAX ? d + 1 : null;
  return d > FONT_DELTA_MIN ? d - 1 : null;
}

// What the editor shows for a zoom and offset: the two read-outs and the
// three style properties set on the editor workspace.
export function editorAppearance(zoom, fontDelta) {
  return {
    zoomText: Math.round(zoom * 100) + "%",
    fontText: EDITOR_BASE_FONT_PX + fontDelta + "px",
    zoom: String(zoom),
    fontSize: EDITOR_BASE_FONT_PX + fontDelta + "px",
    htmlFontSize: HTML_SOURCE_BASE_FONT_PX + fontDelta + "px",
  };
}

// The auto-lock choice of a button's data-value: its integer, 0 when none.
export function parseAutoLockChoice(dataValue) {
  const n = parseInt(dataValue, 10);
  return Number.isNaN(n) ? 0 : n;
}

// The retention field's leading integer, taken as typed; no number or 0
// gives the default of 90 days.
export function parseTrashRetention(text) {
  const n = parseInt(text, 10);
  return Number.isNaN(n) || n === 0 ? DEFAULT_TRASH_RETENTION_DAYS : n;
}

// Only a base64 image data URL is accepted as an avatar. Besides keeping
// other files out of the clear-text profile record, this alphabet cannot
// break out of the CSS url("...") the avatar is shown with.
export function isImageDataUrl(value) {
  return typeof value === "string" &&
    /^data:image\/[a-z0-9.+-]+;base64,[A-Za-z0-9+/]*={0,2}$/i.test(value);
}

// Which checks of the password form fail first, as the status text; null
// when the form may go on.
export function passwordFormError(current, next, confirm) {
  if (!current) return "Current password cannot be empty";
  if (!next) return "New password cannot be empty";
  if (next !== confirm) return "New passwords do not match";
  return null;
}

// ===== exports =====

// The menu's export formats, in menu order: element id, suffix, exporter.
export const EXPORT_SUFFIXES = [".md", ".txt", ".html", ".pdf", ".doc", ".json"];

// The suggested file name: the title exactly as the record holds it (the
// save dialog's filter follows the last suffix), or "note" when empty.
export function exportFileName(title, suffix) {
  return (title || "note") + suffix;
}

// UTF-8 bytes of a text as a plain array of numbers, the form export_file
// takes. An unpaired surrogate becomes U+FFFD (EF BF BD).
export function utf8ByteArray(text) {
  return Array.from(new TextEncoder().encode(String(text)));
}

// Any export content as bytes: a text is UTF-8 encoded, anything else (the
// PDF's ArrayBuffer or typed array) is taken byte by byte.
export function exportContentBytes(content) {
  if (typeof content === "string") return utf8ByteArray(content);
  if (content instanceof ArrayBuffer) return Array.from(new Uint8Array(content));
  return Array.from(content, (b) => b & 0xff);
}

const HTML_EXPORT_STYLE = [
  "      body {",
  "        font-family: system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, Ubuntu, Cantarell, 'Open Sans', 'Helvetica Neue', sans-serif;",
  "        max-width: 800px;",
  "        margin: 40px auto;",
  "        padding: 0 20px;",
  "        line-height: 1.6;",
  "        color: #1a1a1a;",
  "      }",
  "      h1 { border-bottom: 2px solid #eaecef; padding-bottom: 0.3em; margin-bottom: 20px; }",
  "      img { max-width: 100%; height: auto; border-radius: 6px; }",
  "      pre { background-color: #f6f8fa; padding: 16px; border-radius: 6px; overflow: auto; }",
  "      code { font-family: monospace; background-color: rgba(27,31,35,0.05); padding: .2em .4em; border-radius: 3px; }",
  "      pre code { background-color: transparent; padding: 0; }",
];

// The standalone HTML page: no script, no link to the app's style sheets;
// the editor's HTML goes in unchanged. `escape` is the page's escapeHTML.
export function buildHtmlExport(title, bodyHtml, escape) {
  return [
    "<!DOCTYPE html>",
    "<html>",
    "  <head>",
    "    <title>" + (escape(title) || "Note") + "</title>",
    '    <meta charset="utf-8">',
    "    <style>",
    ...HTML_EXPORT_STYLE,
    "    </style>",
    "  </head>",
    "  <body>",
    "    <h1>" + (escape(title) || "Untitled Note") + "</h1>",
    "    <div>" + bodyHtml + "</div>",
    "  </body>",
    "</html>",
  ].join("\n");
}

// HTML that word processors open as a document. The byte-order mark makes
// them read it as UTF-8.
export function buildWordExport(title, bodyHtml, escape) {
  return "\uFEFF\n" + [
    "    <html xmlns:o='urn:schemas-microsoft-com:office:office' xmlns:w='urn:schemas-microsoft-com:office:word' xmlns='http://www.w3.org/TR/REC-html40'>",
    "      <head>",
    "        <title>" + (escape(title) || "Note") + "</title>",
    '        <meta charset="utf-8">',
    "      </head>",
    "      <body>",
    "        <h1>" + (escape(title) || "Untitled Note") + "</h1>",
    "        <div>" + bodyHtml + "</div>",
    "      </body>",
    "    </html>",
    "  ",
  ].join("\n");
}

// The JSON export: the note's record as the page holds it, then its content.
export function buildJsonExport(metadata, content) {
  return JSON.stringify({ metadata, content }, null, 2);
}

// The PDF's line under its heading; `formatDateTime` turns a time in
// milliseconds into the locale's date and time.
export function pdfDatesLine(createdAt, updatedAt, formatDateTime) {
  return "Created: " + formatDateTime(createdAt) + " | Updated: " + formatDateTime(updatedAt);
}

export const PDF_EXPORT_OPTIONS = {
  margin: 10,
  image: { type: "jpeg", quality: 0.98 },
  html2canvas: { scale: 2, useCORS: true },
  jsPDF: { unit: "mm", format: "a4", orientation: "portrait" },
};

// ===== layout and picture-in-picture =====

export const SIDEBAR_WIDTH_PX = 260;
export const LIST_WIDTH_PX = 320;
export const SIDEBAR_RAIL_PX = 60;

// Width of the sidebar dragged to a pointer at `clientX`: under 120 it
// snaps to the icon rail, above 400 it stops.
export function sidebarDragWidth(clientX) {
  if (clientX < 120) return { width: SIDEBAR_RAIL_PX + "px", collapsed: true };
  return { width: Math.min(clientX, 400) + "px", collapsed: false };
}

// Width of the note list dragged to `clientX`, measured from the sidebar's
// rendered right edge: under 50 it collapses, above 500 it stops.
export function listDragWidth(clientX, sidebarWidth) {
  const w = clientX - sidebarWidth;
  if (w < 50) return { width: "0px", collapsed: true };
  return { width: Math.min(w, 500) + "px", collapsed: false };
}

// Which expand buttons show for the two columns' collapsed states.
export function expandButtonsVisibility(sidebarCollapsed, listCollapsed) {
  return {
    sidebarAlt: sidebarCollapsed && listCollapsed,
    sidebarInList: sidebarCollapsed && !listCollapsed,
    list: listCollapsed,
  };
}

// ===== auto-lock =====

export const AUTO_LOCK_CHECK_MS = 10000;

// Whether the periodic check locks: the limit (minutes, 0 or absent =
// never) is reached by the idle time or by the time without focus.
export function autoLockDue(now, lastActivity, focusLostAt, limitMinutes) {
  if (!(limitMinutes > 0)) return false;
  if ((now - lastActivity) / 60000 >= limitMinutes) return true;
  return focusLostAt != null && (now - focusLostAt) / 60000 >= limitMinutes;
}

// Whether getting the focus back locks at once.
export function focusReturnLocks(now, focusLostAt, limitMinutes) {
  return limitMinutes > 0 && focusLostAt != null &&
    (now - focusLostAt) / 60000 >= limitMinutes;
}

// ===== start =====
