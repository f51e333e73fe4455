// The alternative text of a stored picture that could not be shown.

// Fetches every stored picture ("media://" + id) under `container`, one after
// another, and shows it as a data URL. Never rejects; a picture that cannot be
// fetched keeps its reference and says so in its alternative text. Its own
// alternative text waits in data-stored-alt (which undo snapshots keep too),
// and the note is written with it: a missing file never costs the note the
// picture's name.
export const MEDIA_ERROR_ALT = 'Error loading encrypted image';

export const STORED_ALT = 'data-stored-alt';

// The alternative text a picture is written with: its own, also while the
// placeholder of a picture that could not be loaded stands in its place.
export function storedAlt(img) {
  const alt = img.getAttribute('alt');
  return alt === MEDIA_ERROR_ALT && img.hasAttribute(STORED_ALT) ? img.getAttribute(STORED_ALT) : alt;
}
