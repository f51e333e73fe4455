// Pictures chosen through the file picker: stored encrypted before they are
// shown, kept inside the note once saved, shown again after a restart.
import { describe, test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync, writeFileSync, mkdtempSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWorkspace, newNote, openNote, saveAndLoad, activeNoteId, PROFILE } from './helpers.mjs';

// A real 7x5 red PNG, written the way any encoder does.
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = Buffer.concat(
    Array.from({ length: height }, () => Buffer.from([0, ...Array(width).fill([255, 0, 0]).flat()])),
  );
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const dir = mkdtempSync(join(tmpdir(), 'tisko-pictures-'));
const picture = png(7, 5);
const picturePath = join(dir, 'red <dot>.png');
writeFileSync(picturePath, picture);
after(() => rmSync(dir, { recursive: true, force: true }));

describe('pictures', () => {
  test('a picture from the file picker is stored encrypted, saved inside the note and shown after a restart', async () => {
    let app = await openWorkspace();
    let root;
    try {
      const mediaDir = join(app.profilesDir, PROFILE, 'media');
      await newNote(app);
      await app.type('#rich-editor', 'Look: ');
      await app.type('#file-uploader', picturePath);
      await app.waitFor(() =>
        (document.querySelector('#rich-editor img')?.getAttribute('src') || '').startsWith('data:image/png;base64,'),
      );
      const shown = await app.exec(() => {
        const i = document.querySelector('#rich-editor img');
        return [i.alt, i.getAttribute('src')];
      });
      assert.deepEqual(shown, ['red <dot>.png', 'data:image/png;base64,' + picture.toString('base64')]);

      // Stored first, encrypted: nonce + ciphertext + tag, none of the picture's bytes in the clear.
      const files = readdirSync(mediaDir);
      assert.equal(files.length, 1);
      assert.match(files[0], /^file_\d+_[0-9a-z]{1,3}\.enc$/);
      const blob = readFileSync(join(mediaDir, files[0]));
      assert.equal(blob.length, 12 + picture.length + 16);
      assert.equal(blob.includes(picture.subarray(12, 33)), false, 'the IHDR chunk is not in the file');
      const loaded = await app.invoke('load_media', { profile: PROFILE, mediaId: files[0].slice(0, -4) });
      assert.deepEqual(loaded, { ok: true, value: picture.toString('base64') });

      const saved = await saveAndLoad(app);
      assert.equal(
        saved.replace(/\u00a0/g, ' '),
        `Look: ![red <dot>.png](data:image/png;base64,${picture.toString('base64')})`,
      );
      const noteId = await activeNoteId(app);
      const noteFile = readFileSync(join(app.profilesDir, PROFILE, 'notes', `${noteId}.enc`));
      assert.equal(noteFile.includes(Buffer.from('data:image/png')), false, 'the note is stored encrypted');

      root = app.root;
      await app.stop({ keepData: true });
      app = await openWorkspace({ root });
      await openNote(app, noteId);
      await app.waitFor(() => {
        const i = document.querySelector('#rich-editor img');
        return i && i.complete && i.naturalWidth === 7 && i.naturalHeight === 5;
      });
      assert.equal(
        await app.exec(() => document.querySelector('#rich-editor img').getAttribute('src').slice(0, 22)),
        'data:image/png;base64,',
      );
    } finally {
      await app.stop();
      if (root) rmSync(root, { recursive: true, force: true });
    }
  });

  test('when storing the picture fails, the user is told and nothing is inserted', async () => {
    const app = await openWorkspace();
    try {
      await newNote(app);
      await app.type('#rich-editor', 'Text');
      rmSync(join(app.profilesDir, PROFILE, 'media'), { recursive: true, force: true });
      await app.type('#file-uploader', picturePath);
      await app.waitForSelector('#global-dialog-modal:not(.hidden)');
      const message = await app.exec(() => document.getElementById('global-dialog-message').textContent);
      assert.match(message, /^Failed to encrypt and save image: ./);
      await app.click('#btn-global-dialog-ok');
      assert.equal(await app.exec(() => document.querySelectorAll('#rich-editor img').length), 0);
      assert.equal(await saveAndLoad(app), 'Text');
    } finally {
      await app.stop();
    }
  });
});
