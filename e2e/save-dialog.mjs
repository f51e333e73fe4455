// The desktop's save dialog in the end-to-end tests: a recording stand-in
// zenity (the test's session bus has no portal) that answers the path the
// test has put in <data root>/zenity-answer, or cancels when there is none.
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// Every call's arguments go to zenity.log, one call per line.
export const zenityStandIn = `
log="$XDG_RUNTIME_DIR/zenity.log"
printf '%s\\t' "$@" >> "$log"; printf '\\n' >> "$log"
answer=$(cat "$XDG_RUNTIME_DIR/zenity-answer" 2>/dev/null)
[ -n "$answer" ] || exit 1
printf '%s\\n' "$answer"`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The next save dialog answers `path` (an empty text cancels it). */
export function answerSaveDialog(app, path) {
  writeFileSync(join(app.root, 'zenity-answer'), path);
}

/**
 * Exports the open note through a more-actions menu item into `path`, the
 * way a person does, and answers the written file's bytes.
 */
export async function exportOpenNote(app, itemId, path, timeout = 60000) {
  answerSaveDialog(app, path);
  await app.click('#btn-more-actions');
  await app.waitForSelector('#' + itemId, { visible: true });
  await app.click('#' + itemId);
  const end = Date.now() + timeout;
  while (!existsSync(path) && Date.now() < end) await sleep(50);
  if (!existsSync(path)) throw new Error(`${itemId}: nothing was written to ${path}`);
  // The file is written in place: done once its size holds still.
  let size = -1;
  while (statSync(path).size !== size && Date.now() < end) {
    size = statSync(path).size;
    await sleep(200);
  }
  return readFileSync(path);
}
