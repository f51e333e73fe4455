// The page's own elements, and the bindings of its controls.

// The page's own elements by id, taken once from the page as it was served,
// before any note is shown, so that no markup inside a note can answer the
// page's lookups. The page makes no element with an id of its own later.
let pageElements = null;

export function indexPageElements() {
  pageElements = new Map();
  for (const el of document.querySelectorAll('[id]')) {
    if (!pageElements.has(el.id)) pageElements.set(el.id, el);
  }
}

export function byId(id) {
  if (!pageElements) indexPageElements();
  return pageElements.get(id) ?? null;
}

// Whether the page's element `id` is there and not hidden.
export function isShown(id) {
  const el = byId(id);
  return Boolean(el) && !el.classList.contains('hidden');
}

// The page's own elements that match `selector` under `root`, never one
// inside the note being edited.
export function pageAll(selector, root = document) {
  const editor = byId('rich-editor');
  return Array.from(root.querySelectorAll(selector)).filter((el) => !editor || !editor.contains(el));
}

// Makes an element with a class and plain text (never markup).
export function makeEl(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined && text !== null) el.textContent = String(text);
  return el;
}

export function onEnter(id, handler) {
  const el = byId(id);
  if (!el) return;
  el.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      handler();
    }
  });
}

export function onClick(id, handler) {
  const el = byId(id);
  if (el) el.addEventListener('click', handler);
}

// Ctrl (or Meta) with one of `keys` (lower-case) anywhere in the page: the
// web view's own action for it is kept from it and `handler` gets the key.
// Every other key keeps its default action.
export function onShortcut(keys, handler) {
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || typeof e.key !== 'string') return;
    const key = e.key.toLowerCase();
    if (!keys.includes(key)) return;
    e.preventDefault();
    handler(key);
  });
}
