// Work over many items that may wait: done a batch at a time in tasks of
// their own, so that no frame of the window waits for all of it.

const BATCH = 250;

// Runs `work(item)` for each of `items` from `delayMs` on, a batch per task,
// while `current()` answers true.
export function eachInBackground(items, work, current, delayMs = 0) {
  const step = (from) => {
    if (!current() || from >= items.length) return;
    const end = Math.min(items.length, from + BATCH);
    for (let i = from; i < end; i++) work(items[i]);
    setTimeout(() => step(end), 0);
  };
  setTimeout(() => step(0), delayMs);
}
