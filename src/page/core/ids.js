// The random part of the ids the page makes.

// Up to `max` random base-36 characters: those after the "0." of a random
// fraction written in base 36 (fewer when that form is shorter).
export function randomIdPart(random, max) {
  const text = Number(random).toString(36);
  const dot = text.indexOf('.');
  return dot < 0 ? '' : text.slice(dot + 1, dot + 1 + max);
}
