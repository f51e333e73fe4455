// The page's one id maker: notes, task lists, their items and pictures.

// Up to `max` random base-36 characters: those after the "0." of a random
// fraction written in base 36 (fewer when that form is shorter).
function randomIdPart(random, max) {
  const text = Number(random).toString(36);
  const dot = text.indexOf('.');
  return dot < 0 ? '' : text.slice(dot + 1, dot + 1 + max);
}

// `kind` + "_" + the time in ms + "_" + up to `length` random characters.
export function makeId(kind, now, random, length) {
  return kind + '_' + now + '_' + randomIdPart(random, length);
}
