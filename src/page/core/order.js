// Ordering records by their stored times.

export function noteTime(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// Sorts newest first by `key`; equal times keep their order (Array sort is stable).
export function newestFirst(items, key) {
  return items.slice().sort((a, b) => key(b) - key(a));
}

// The first `limit` of newestFirst(items, key), found in one pass without
// sorting the rest: a list of thousands keeps only its few newest.
export function newestFew(items, key, limit) {
  const top = [];
  const times = [];
  if (!(limit > 0)) return top;
  for (const item of items) {
    const t = key(item);
    if (top.length === limit && !(t > times[limit - 1])) continue;
    // After every kept item at least as new: equal times keep their order.
    let at = top.length;
    while (at > 0 && t > times[at - 1]) at--;
    top.splice(at, 0, item);
    times.splice(at, 0, t);
    if (top.length > limit) {
      top.pop();
      times.pop();
    }
  }
  return top;
}
