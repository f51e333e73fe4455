// The PDF export in the real program: the page pictures of the written file
// are read back and must show the whole note, picture by picture and line by
// line, however long it is and wherever its pictures stand, with its code
// as legible as the editor shows it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync } from 'node:fs';
import { startApp } from './harness.mjs';
import {
  createProfile,
  lock,
  unlock,
  openNote,
  openSettings,
  chooseTheme,
  zenityStandIn,
  exportOpenNote,
} from './helpers.mjs';
import { pdfPagePictures, stackPictures, rowRuns, colourPerRow } from './pdf-pages.mjs';

const PROFILE = 'pdf';
const PASSWORD = 'pw';
// html2canvas draws the document at twice its size.
const SCALE = 2;

// A solid picture as a PNG data URL, painted by the web view's own canvas.
function solidPicture(app, width, height, colour) {
  return app.exec(
    (w, h, c) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = c;
      ctx.fillRect(0, 0, w, h);
      return canvas.toDataURL('image/png');
    },
    [width, height, colour],
  );
}

const paragraphs = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `PARAGRAPH ${from + i}`);

describe('the PDF export', () => {
  let app;
  let outDir;
  const notes = {};
  const pictures = {};

  // Stores a note through the commands; the unlock below lists it.
  async function storeNote(id, title, markdown) {
    const now = Date.now();
    notes[id] = {
      id,
      title,
      excerpt: title,
      updated_at: now,
      created_at: now,
      tags: [],
      is_favorite: false,
      is_trashed: false,
      format: 'markdown',
    };
    assert.equal((await app.invoke('save_note', { profile: PROFILE, noteId: id, noteJson: markdown })).ok, true);
  }

  async function exportPdf(id) {
    await openNote(app, id);
    // The editor shows every picture before the export starts.
    await app.waitFor(
      () =>
        Array.from(document.querySelectorAll('#rich-editor img')).every((img) => img.complete && img.naturalHeight > 0),
      [],
      { timeout: 15000 },
    );
    const path = join(outDir, id + '.pdf');
    const bytes = await exportOpenNote(app, 'action-export-pdf', path);
    assert.equal(bytes.subarray(0, 4).toString('latin1'), '%PDF');
    return pdfPagePictures(path);
  }

  before(async () => {
    app = await startApp({ waitFor: '#auth-screen', standIns: { zenity: zenityStandIn } });
    outDir = join(app.root, 'out');
    mkdirSync(outDir);
    await createProfile(app, PROFILE, PASSWORD);
    pictures.tall = await solidPicture(app, 300, 500, '#ff0000');
    pictures.wide = await solidPicture(app, 1200, 600, '#00c000');
    pictures.small = await solidPicture(app, 120, 80, '#0000ff');
    const md = (parts) => parts.join('\n\n');
    // A picture kept in the vault, as a note that has not been opened since
    // it was inserted refers to it.
    await app.invoke('save_media', {
      profile: PROFILE,
      mediaId: 'file_1_tal',
      mediaBytesB64: pictures.tall.slice('data:image/png;base64,'.length),
    });

    await storeNote('note_1_start', 'PICTURE FIRST', md([`![tall](${pictures.tall})`, ...paragraphs(1, 5)]));
    await storeNote(
      'note_2_middle',
      'PICTURE BETWEEN',
      md(['BEFORE PICTURE', '![tall](media://file_1_tal)', 'AFTER PICTURE MARKER', ...paragraphs(1, 5)]),
    );
    await storeNote('note_3_end', 'PICTURE LAST', md([...paragraphs(1, 3), `![small](${pictures.small})`]));
    await storeNote(
      'note_4_long',
      'SEVERAL PAGES',
      md([
        ...paragraphs(1, 20),
        `![wide](${pictures.wide})`,
        ...paragraphs(21, 45),
        `![tall](${pictures.tall})`,
        ...paragraphs(46, 70),
      ]),
    );
    await storeNote(
      'note_5_code',
      'CODE',
      md([
        'BEFORE CODE',
        '```js\nconst answer = 42;\nconsole.log("legible");\n// ' + 'WRAP '.repeat(40) + '\n```',
        'AFTER CODE',
      ]),
    );
    await app.invoke('save_index', { profile: PROFILE, indexJson: JSON.stringify(Object.values(notes)) });
    await lock(app);
    await unlock(app, PASSWORD);
  });
  after(async () => {
    await app?.stop();
  });

  // What the stacked page pictures show, top to bottom: bands of text and
  // solid pictures (with their height in document pixels), and how much
  // blank space follows the last of them.
  function layout(pages) {
    const all = stackPictures(pages);
    const runs = rowRuns(all);
    const content = runs.filter((r) => r.kind !== 'blank');
    const last = content.at(-1);
    return {
      bands: content.map((r) => (r.kind === 'text' ? 'text' : `${r.kind} ${Math.round(r.length / SCALE)}`)),
      blankAfter: (all.height - (last.start + last.length)) / SCALE,
      height: all.height / SCALE,
    };
  }

  const text = (n) => Array(n).fill('text');
  // The page's width less the margins (190 mm) and the document's padding:
  // a wider picture is shrunk to it.
  const bodyWidth = (190 * 96) / 25.4 - 2 * 40;
  const wideHeight = Math.round((600 * bodyWidth) / 1200);
  // The title and the dates line come first in every PDF.
  const HEAD = text(2);
  const shapes = [
    ['a picture at the start', 'note_1_start', [...HEAD, 'red 500', ...text(5)]],
    ['a stored picture in the middle', 'note_2_middle', [...HEAD, 'text', 'red 500', 'text', ...text(5)]],
    ['a small picture at the end', 'note_3_end', [...HEAD, ...text(3), 'blue 80']],
    [
      'several pages with pictures between',
      'note_4_long',
      [...HEAD, ...text(20), `green ${wideHeight}`, ...text(25), 'red 500', ...text(25)],
    ],
  ];
  for (const [name, id, want] of shapes) {
    test(`the PDF holds the whole note: ${name}`, async () => {
      const pages = await exportPdf(id);
      const shown = layout(pages);
      // Each picture whole (JPEG may blur a row at its edges), every line of text.
      const fuzzy = shown.bands.map((b, i) => {
        const [kind, h] = b.split(' ');
        const [wantKind, wantH] = (want[i] || '').split(' ');
        return h && kind === wantKind && Math.abs(Number(h) - Number(wantH)) <= 2 ? want[i] : b;
      });
      assert.deepEqual(fuzzy, want);
      // The pages end with the note: after its last line or picture come
      // only the bottom padding and margin, never a cut.
      assert.ok(shown.blankAfter >= 20 && shown.blankAfter <= 80, `blank after the note: ${shown.blankAfter} px`);
      if (id === 'note_4_long') assert.ok(pages.length >= 3, `${pages.length} pages`);
    });
  }

  // The code block's background in the editor, and in the PDF: the rows
  // painted in it, and the light text on them.
  async function codeBlockInPdf() {
    await openNote(app, 'note_5_code');
    const editorLook = await app.exec(() => {
      const pre = document.querySelector('#rich-editor pre');
      return [getComputedStyle(pre).backgroundColor, getComputedStyle(pre.querySelector('code')).color];
    });
    const pages = await exportPdf('note_5_code');
    const all = stackPictures(pages);
    const rgb = editorLook[0].match(/\d+/g).slice(0, 3).map(Number);
    const perRow = colourPerRow(all, rgb);
    const blockRows = perRow.map((n, y) => (n > all.width / 2 ? y : -1)).filter((y) => y >= 0);
    // On the block's rows: light pixels inside the document's padding (the
    // code's text), and marks in its right-hand padding, where only a line
    // running past the block can be.
    const padding = 40 * SCALE;
    let lightOnBlock = 0;
    let marksPastBlock = 0;
    for (const y of blockRows) {
      for (let x = padding; x < all.width; x++) {
        const i = (y * all.width + x) * 3;
        const least = Math.min(all.data[i], all.data[i + 1], all.data[i + 2]);
        if (x >= all.width - padding + 8) marksPastBlock += least < 230 ? 1 : 0;
        else if (x < all.width - padding) lightOnBlock += least > 150 ? 1 : 0;
      }
    }
    return { editorLook, blockRows: blockRows.length, lightOnBlock, marksPastBlock };
  }

  for (const theme of ['light', 'dark']) {
    test(`code in the PDF is light on the editor's dark block, in the ${theme} theme`, async () => {
      await openSettings(app);
      await chooseTheme(app, theme);
      await app.click('#btn-close-settings');
      const { editorLook, blockRows, lightOnBlock, marksPastBlock } = await codeBlockInPdf();
      assert.deepEqual(editorLook, ['rgb(45, 45, 45)', 'rgb(204, 204, 204)'], "the editor's code block");
      // Three lines and more (the long one wraps) with the block's padding.
      assert.ok(blockRows >= SCALE * 4 * 16, `${blockRows} rows of the code block's colour`);
      assert.ok(lightOnBlock >= 300, `${lightOnBlock} light text pixels on the block`);
      assert.equal(marksPastBlock, 0, "no code runs past the block into the page's margin");
    });
  }
});
