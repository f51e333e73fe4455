// Ordering records by their stored times.

export function noteTime(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// Sorts newest first by `key`; equal times keep their order (Array sort is stable).
export function newestFirst(items, key) {
  return items.slice().sort((a, b) => key(b) - key(a));
}
