// Reads back what an exported PDF shows. The export draws the note as one
// tall picture and cuts it into one JPEG per page, so stacking the pages'
// pictures again gives that picture, whose rows can then be read as bands of
// text, coloured blocks and blank space.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A binary PPM (P6, 8 bits) as { width, height, data } with RGB bytes.
function readPpm(bytes) {
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[at]))) at++;
    if (bytes[at] === 0x23) {
      while (bytes[at] !== 0x0a) at++;
      continue;
    }
    const start = at;
    while (!/\s/.test(String.fromCharCode(bytes[at]))) at++;
    fields.push(bytes.subarray(start, at).toString('latin1'));
  }
  at++;
  const [magic, width, height, max] = fields;
  if (magic !== 'P6' || max !== '255') throw new Error(`not an 8-bit P6 picture: ${fields.join(' ')}`);
  const w = Number(width);
  const h = Number(height);
  return { width: w, height: h, data: bytes.subarray(at, at + w * h * 3) };
}

/** The pictures of a PDF's pages, in page order, through poppler's pdfimages. */
export function pdfPagePictures(pdfPath) {
  const dir = mkdtempSync(join(process.env.TISKO_E2E_TMP || tmpdir(), 'tisko-pdf-'));
  try {
    execFileSync('pdfimages', [pdfPath, join(dir, 'page')]);
    return readdirSync(dir)
      .filter((f) => f.endsWith('.ppm'))
      .sort()
      .map((f) => readPpm(readFileSync(join(dir, f))));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The page pictures stacked top to bottom into one (they share one width). */
export function stackPictures(pictures) {
  const width = pictures[0].width;
  for (const p of pictures) if (p.width !== width) throw new Error(`pages of widths ${width} and ${p.width}`);
  return {
    width,
    height: pictures.reduce((n, p) => n + p.height, 0),
    data: Buffer.concat(pictures.map((p) => p.data)),
  };
}

// Pixel kinds: the solid colours the tests paint their pictures with, and
// the dark grey of text. JPEG blurs edges, so each test is a wide band.
export const PIXEL = {
  red: (r, g, b) => r > 180 && g < 90 && b < 90,
  green: (r, g, b) => g > 140 && r < 90 && b < 90,
  blue: (r, g, b) => b > 180 && r < 90 && g < 90,
  text: (r, g, b) => Math.max(r, g, b) < 130 && Math.max(r, g, b) - Math.min(r, g, b) < 40,
};

/**
 * The picture's rows as runs: { kind, start, length }, kind being a colour of
 * PIXEL (at least `blockPixels` such pixels in the row), "text" (any dark
 * grey pixel) or "blank". Text rows closer than `textGap` rows are one band
 * (the lines of one paragraph are farther apart than that).
 */
export function rowRuns(picture, { blockPixels = 120, textGap = 8 } = {}) {
  const { width, height, data } = picture;
  const colours = ['red', 'green', 'blue'];
  const kinds = [];
  for (let y = 0; y < height; y++) {
    const counts = { red: 0, green: 0, blue: 0, text: 0 };
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const r = data[i],
        g = data[i + 1],
        b = data[i + 2];
      for (const k of colours) if (PIXEL[k](r, g, b)) counts[k]++;
      if (PIXEL.text(r, g, b)) counts.text++;
    }
    const colour = colours.find((k) => counts[k] >= blockPixels);
    kinds.push(colour || (counts.text > 0 ? 'text' : 'blank'));
  }
  const runs = [];
  for (let y = 0; y < height; y++) {
    const last = runs.at(-1);
    if (last && last.kind === kinds[y]) last.length++;
    else runs.push({ kind: kinds[y], start: y, length: 1 });
  }
  // A short blank between two text runs is the space inside one band.
  const merged = [];
  for (const run of runs) {
    const prev = merged.at(-1);
    const beforePrev = merged.at(-2);
    if (run.kind === 'text' && prev?.kind === 'blank' && prev.length < textGap && beforePrev?.kind === 'text') {
      merged.pop();
      beforePrev.length = run.start + run.length - beforePrev.start;
    } else {
      merged.push({ ...run });
    }
  }
  return merged;
}

/** How many pixels of the given RGB colour (within `tolerance`) each row holds. */
export function colourPerRow(picture, [r0, g0, b0], tolerance = 14) {
  const { width, height, data } = picture;
  const counts = new Array(height).fill(0);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      if (
        Math.abs(data[i] - r0) <= tolerance &&
        Math.abs(data[i + 1] - g0) <= tolerance &&
        Math.abs(data[i + 2] - b0) <= tolerance
      )
        counts[y]++;
    }
  }
  return counts;
}
