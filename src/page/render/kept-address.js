// The address a link or picture was written with. One the cleaner refuses
// (a script address, a picture from a file or a scheme a note may not use)
// neither loads nor opens, but it is part of what was written: the cleaner
// keeps it with its element in an inert attribute, and the note is written
// back with it.

export const KEPT_ADDRESS = { a: ['href', 'data-stored-href'], img: ['src', 'data-stored-src'] };

// The element's address, live or kept; null when it has none.
export function addressOf(el) {
  const [live, stored] = KEPT_ADDRESS[el.localName] ?? [];
  if (!live) return null;
  return el.getAttribute(live) ?? el.getAttribute(stored);
}
