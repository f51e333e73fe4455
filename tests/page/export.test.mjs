import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  exportFileName,
  utf8ByteArray,
  exportContentBytes,
  buildHtmlExport,
  buildWordExport,
  buildJsonExport,
} from '../../src/page/export/build.js';

// The page's own escaping rule for text placed into markup.
const escape = (s) =>
  s
    ? String(s)
        .replace(/&/g, '&amp;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;')
        .replace(/'/g, '&#39;')
        .replace(/"/g, '&quot;')
    : '';

test('suggested file names keep the title as stored', () => {
  const cases = [
    ['Plan', '.md', 'Plan.md'],
    ['Plan', '.doc', 'Plan.doc'],
    ['', '.json', 'note.json'],
    [undefined, '.pdf', 'note.pdf'],
    ['report.md', '.txt', 'report.md.txt'],
    ['a/b', '.html', 'a/b.html'],
    ['  spaced  ', '.txt', '  spaced  .txt'],
  ];
  for (const [title, suffix, want] of cases) assert.equal(exportFileName(title, suffix), want);
});

test('UTF-8 bytes, with a lone surrogate as U+FFFD', () => {
  const cases = [
    ['', []],
    ['A', [0x41]],
    ['é', [0xc3, 0xa9]],
    ['€', [0xe2, 0x82, 0xac]],
    ['😀', [0xf0, 0x9f, 0x98, 0x80]],
    ['a\uD800b', [0x61, 0xef, 0xbf, 0xbd, 0x62]],
    ['\uDC00', [0xef, 0xbf, 0xbd]],
    ['\uFEFF', [0xef, 0xbb, 0xbf]],
  ];
  for (const [text, want] of cases) assert.deepEqual(utf8ByteArray(text), want, JSON.stringify(text));
  // Non-text content passes byte by byte as plain numbers.
  const pdf = new TextEncoder().encode('%PDF-1.3\n');
  assert.deepEqual(exportContentBytes(pdf.buffer), [...pdf]);
  assert.deepEqual(exportContentBytes(new Uint8Array([0, 255, 37])), [0, 255, 37]);
  assert.ok(Array.isArray(exportContentBytes('x')));
});

test('the HTML page, exactly', () => {
  const want = `<!DOCTYPE html>
<html>
  <head>
    <title>A &amp; B</title>
    <meta charset="utf-8">
    <style>
      body {
        font-family: system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, Ubuntu, Cantarell, 'Open Sans', 'Helvetica Neue', sans-serif;
        max-width: 800px;
        margin: 40px auto;
        padding: 0 20px;
        line-height: 1.6;
        color: #1a1a1a;
      }
      h1 { border-bottom: 2px solid #eaecef; padding-bottom: 0.3em; margin-bottom: 20px; }
      img { max-width: 100%; height: auto; border-radius: 6px; }
      pre { background-color: #f6f8fa; padding: 16px; border-radius: 6px; overflow: auto; }
      code { font-family: monospace; background-color: rgba(27,31,35,0.05); padding: .2em .4em; border-radius: 3px; }
      pre code { background-color: transparent; padding: 0; }
    </style>
  </head>
  <body>
    <h1>A &amp; B</h1>
    <div><p>x &lt; y</p>
<ul><li>one</li></ul></div>
  </body>
</html>`;
  assert.equal(buildHtmlExport('A & B', '<p>x &lt; y</p>\n<ul><li>one</li></ul>', escape), want);
  const untitled = buildHtmlExport('', '', escape);
  assert.match(untitled, /\n {4}<title>Note<\/title>\n/);
  assert.match(untitled, /\n {4}<h1>Untitled Note<\/h1>\n {4}<div><\/div>\n/);
  assert.ok(!untitled.endsWith('\n'));
  assert.ok(!/<script|<link/i.test(untitled));
});

test('the Word document, exactly, with its byte-order mark', () => {
  const want =
    '\uFEFF\n' +
    `    <html xmlns:o='urn:schemas-microsoft-com:office:office' xmlns:w='urn:schemas-microsoft-com:office:word' xmlns='http://www.w3.org/TR/REC-html40'>
      <head>
        <title>&quot;Q&quot; &lt;1&gt;</title>
        <meta charset="utf-8">
      </head>
      <body>
        <h1>&quot;Q&quot; &lt;1&gt;</h1>
        <div><b>bold</b></div>
      </body>
    </html>
  `;
  const doc = buildWordExport('"Q" <1>', '<b>bold</b>', escape);
  assert.equal(doc, want);
  assert.deepEqual(utf8ByteArray(doc).slice(0, 4), [0xef, 0xbb, 0xbf, 0x0a]);
  const untitled = buildWordExport(null, '', escape);
  assert.match(untitled, /<title>Note<\/title>/);
  assert.match(untitled, /<h1>Untitled Note<\/h1>/);
  // Only the Word document begins with a byte-order mark.
  assert.notEqual(utf8ByteArray(buildHtmlExport('x', '', escape))[0], 0xef);
  assert.notEqual(utf8ByteArray(buildJsonExport({ id: 'n' }, ''))[0], 0xef);
});

test("the JSON export keeps the record's keys in order and text unescaped", () => {
  const metadata = {
    id: 'note_1_abc',
    title: 'Café ☕',
    excerpt: 'No content',
    updated_at: 2,
    created_at: 1,
    tags: ['x'],
    is_favorite: false,
    is_trashed: true,
    format: 'html',
    trashed_at: 3,
  };
  const want = `{
  "metadata": {
    "id": "note_1_abc",
    "title": "Café ☕",
    "excerpt": "No content",
    "updated_at": 2,
    "created_at": 1,
    "tags": [
      "x"
    ],
    "is_favorite": false,
    "is_trashed": true,
    "format": "html",
    "trashed_at": 3
  },
  "content": "<p>\\"hi\\"</p>"
}`;
  assert.equal(buildJsonExport(metadata, '<p>"hi"</p>'), want);
  assert.deepEqual(JSON.parse(want), { metadata, content: '<p>"hi"</p>' });
});
