// Ordinary generated Markdown of a given size, the same for every run:
// sections of headings, paragraphs with inline styles, links and formulas,
// lists and checklists, quotes, and now and then a code fence, a display
// formula or a table, as a long note of a person's would hold.
//
//   markdownNote(bytes, title) -> text; its first line is "# title" and its
//   last paragraph holds endMarker(title).

const WORDS = (
  'the of and to in is that for it as with was on be by this are from at or an which have not had ' +
  'were their one all would there been has more when will who out so can about some what up into than them ' +
  'these only other new time could two may first then do any like my now over such our man me even most made ' +
  'after also did many before must through back years where much your way well down should because each just ' +
  'those people how too little state good very make world still own see men work long get here between both ' +
  'life being under never day same another know while last might us great old year off come since against go ' +
  'came right used take three states himself few house use during without again place around however home small ' +
  'found thought went say part once general high upon school every'
).split(' ');

// A small seeded generator (mulberry32), so every run sees the same note.
export function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const endMarker = (title) => `End of ${title}.`;

export function markdownNote(bytes, title, seed = 18) {
  const rnd = generator(seed);
  const pick = (xs) => xs[Math.floor(rnd() * xs.length)];
  const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
  const words = (n) => Array.from({ length: n }, () => pick(WORDS)).join(' ');
  const sentence = () => {
    let s = words(int(6, 16));
    const r = rnd();
    if (r < 0.15) s += ` **${words(2)}** ${words(3)}`;
    else if (r < 0.28) s += ` *${words(2)}* ${words(2)}`;
    else if (r < 0.38) s += ` \`${pick(WORDS)}_${pick(WORDS)}()\``;
    else if (r < 0.45) s += ` [${words(2)}](https://example.org/${pick(WORDS)})`;
    else if (r < 0.52) s += ` $x_${int(1, 9)}^${int(2, 4)} + ${int(1, 99)}$`;
    return s[0].toUpperCase() + s.slice(1) + '.';
  };
  const paragraph = () => Array.from({ length: int(2, 6) }, sentence).join(' ');
  const list = () => Array.from({ length: int(3, 7) }, () => `- ${words(int(3, 10))}`).join('\n');
  const numbered = () => Array.from({ length: int(3, 6) }, (_, i) => `${i + 1}. ${words(int(3, 10))}`).join('\n');
  const tasks = () =>
    Array.from({ length: int(2, 5) }, () => `- [${rnd() < 0.4 ? 'x' : ' '}] ${words(int(2, 6))}`).join('\n');
  const quote = () => `> ${sentence()}`;
  const code = () =>
    '```js\n' +
    Array.from(
      { length: int(4, 10) },
      (_, i) => `${'  '.repeat(i % 3)}const ${pick(WORDS)}${i} = ${pick(WORDS)}(${int(0, 999)});`,
    ).join('\n') +
    '\n```';
  const formula = () => `$$\n\\int_0^{${int(1, 9)}} x^{${int(2, 5)}} \\, dx = \\frac{${int(1, 99)}}{${int(2, 9)}}\n$$`;
  const table = () => {
    const cols = int(3, 5);
    const row = () => '| ' + Array.from({ length: cols }, () => words(int(1, 3))).join(' | ') + ' |';
    return [row(), '|' + ' --- |'.repeat(cols), ...Array.from({ length: int(3, 8) }, row)].join('\n');
  };

  const blocks = [`# ${title}`, paragraph()];
  let size = blocks.join('\n\n').length;
  const tail = endMarker(title);
  let section = 0;
  const add = (b) => {
    blocks.push(b);
    size += b.length + 2;
  };
  while (size + tail.length + 2 < bytes) {
    // A section every few blocks; the rare blocks about once in 4 KB each.
    if (blocks.length % 8 === 2) add(`${pick(['##', '##', '###'])} ${++section}. ${words(int(2, 6))}`);
    const r = rnd();
    if (r < 0.55) add(paragraph());
    else if (r < 0.67) add(list());
    else if (r < 0.75) add(numbered());
    else if (r < 0.81) add(tasks());
    else if (r < 0.87) add(quote());
    else if (r < 0.91) add(code());
    else if (r < 0.95) add(formula());
    else add(table());
  }
  // Trim the last blocks to land on the size, then the end marker.
  let text = blocks.join('\n\n');
  if (text.length + tail.length + 2 > bytes) {
    text = text.slice(0, Math.max(0, bytes - tail.length - 2));
    text = text.slice(0, text.lastIndexOf('\n\n'));
  }
  return `${text}\n\n${tail}\n`;
}
