// The exported files: names, bytes and the documents each format writes.

// The suggested file name: the title exactly as the record holds it (the
// save dialog's filter follows the last suffix), or "note" when empty.
export function exportFileName(title, suffix) {
  return (title || 'note') + suffix;
}

// UTF-8 bytes of a text as a plain array of numbers, the form export_file
// takes. An unpaired surrogate becomes U+FFFD (EF BF BD).
export function utf8ByteArray(text) {
  return Array.from(new TextEncoder().encode(String(text)));
}

// Any export content as bytes: a text is UTF-8 encoded, anything else (the
// PDF's ArrayBuffer or typed array) is taken byte by byte.
export function exportContentBytes(content) {
  if (typeof content === 'string') return utf8ByteArray(content);
  if (content instanceof ArrayBuffer) return Array.from(new Uint8Array(content));
  return Array.from(content, (b) => b & 0xff);
}

const HTML_EXPORT_STYLE = [
  '      body {',
  "        font-family: system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, Ubuntu, Cantarell, 'Open Sans', 'Helvetica Neue', sans-serif;",
  '        max-width: 800px;',
  '        margin: 40px auto;',
  '        padding: 0 20px;',
  '        line-height: 1.6;',
  '        color: #1a1a1a;',
  '      }',
  '      h1 { border-bottom: 2px solid #eaecef; padding-bottom: 0.3em; margin-bottom: 20px; }',
  '      img { max-width: 100%; height: auto; border-radius: 6px; }',
  '      pre { background-color: #f6f8fa; padding: 16px; border-radius: 6px; overflow: auto; }',
  '      code { font-family: monospace; background-color: rgba(27,31,35,0.05); padding: .2em .4em; border-radius: 3px; }',
  '      pre code { background-color: transparent; padding: 0; }',
];

// The standalone HTML page: no script, no link to the app's style sheets;
// the editor's HTML goes in unchanged. `escape` is the page's escapeHTML.
export function buildHtmlExport(title, bodyHtml, escape) {
  return [
    '<!DOCTYPE html>',
    '<html>',
    '  <head>',
    '    <title>' + (escape(title) || 'Note') + '</title>',
    '    <meta charset="utf-8">',
    '    <style>',
    ...HTML_EXPORT_STYLE,
    '    </style>',
    '  </head>',
    '  <body>',
    '    <h1>' + (escape(title) || 'Untitled Note') + '</h1>',
    '    <div>' + bodyHtml + '</div>',
    '  </body>',
    '</html>',
  ].join('\n');
}

// HTML that word processors open as a document. The byte-order mark makes
// them read it as UTF-8.
export function buildWordExport(title, bodyHtml, escape) {
  return (
    '\uFEFF\n' +
    [
      "    <html xmlns:o='urn:schemas-microsoft-com:office:office' xmlns:w='urn:schemas-microsoft-com:office:word' xmlns='http://www.w3.org/TR/REC-html40'>",
      '      <head>',
      '        <title>' + (escape(title) || 'Note') + '</title>',
      '        <meta charset="utf-8">',
      '      </head>',
      '      <body>',
      '        <h1>' + (escape(title) || 'Untitled Note') + '</h1>',
      '        <div>' + bodyHtml + '</div>',
      '      </body>',
      '    </html>',
      '  ',
    ].join('\n')
  );
}

// The JSON export: the note's record as the page holds it, then its content.
export function buildJsonExport(metadata, content) {
  return JSON.stringify({ metadata, content }, null, 2);
}

// The PDF's line under its heading; `formatDateTime` turns a time in
// milliseconds into the locale's date and time.
export function pdfDatesLine(createdAt, updatedAt, formatDateTime) {
  return 'Created: ' + formatDateTime(createdAt) + ' | Updated: ' + formatDateTime(updatedAt);
}

export const PDF_EXPORT_OPTIONS = {
  margin: 10,
  image: { type: 'jpeg', quality: 0.98 },
  html2canvas: { scale: 2, useCORS: true },
  jsPDF: { unit: 'mm', format: 'a4', orientation: 'portrait' },
};
