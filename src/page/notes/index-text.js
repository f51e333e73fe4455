// The note index as JSON text, made without writing every record anew.
//
// JSON.stringify of ten thousand records holds the window for longer than a
// frame, on every save, while a save changes one record. Each record's text
// is kept beside the values it was made of, and made again only when one of
// those values differs, so the text is always the one JSON.stringify gives
// for the records as they are now.

// record -> { keys, values, text }
const texts = new WeakMap();

function isPlainRecord(v) {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

function primitive(v) {
  return v === null || (typeof v !== 'object' && typeof v !== 'function');
}

// A value the kept text can stand for while it compares equal: a primitive,
// or an array of primitives (the tags).
function comparable(v) {
  return primitive(v) || (Array.isArray(v) && v.every(primitive));
}

function sameValue(now, then) {
  if (now === then) return primitive(now);
  if (!Array.isArray(now) || !Array.isArray(then) || now.length !== then.length) return false;
  for (let i = 0; i < now.length; i++) if (now[i] !== then[i]) return false;
  return true;
}

function unchanged(record, kept) {
  let i = 0;
  for (const key in record) {
    if (key !== kept.keys[i] || !sameValue(record[key], kept.values[i])) return false;
    i++;
  }
  return i === kept.keys.length;
}

// A record's text, from what was kept when its values are the same.
export function recordText(record) {
  if (!isPlainRecord(record)) return JSON.stringify(record) ?? 'null';
  const kept = texts.get(record);
  if (kept && unchanged(record, kept)) return kept.text;
  const text = JSON.stringify(record);
  const keys = [];
  const values = [];
  let keep = true;
  for (const key in record) {
    const v = record[key];
    if (!comparable(v)) keep = false;
    keys.push(key);
    // Arrays are kept as copies: a tag pushed onto the record's own array
    // must show as a change.
    values.push(Array.isArray(v) ? v.slice() : v);
  }
  if (keep) texts.set(record, { keys, values, text });
  else texts.delete(record);
  return text;
}

// JSON.stringify(notes), for an array of records.
export function indexText(notes) {
  const parts = new Array(notes.length);
  for (let i = 0; i < notes.length; i++) parts[i] = recordText(notes[i]);
  return '[' + parts.join(',') + ']';
}
