// The cleaner every HTML goes through before it reaches the editor, run in
// the real window: markup typed into an HTML note's source view and shown
// again in the rich view keeps what notes hold and drops whatever could run
// script, load something, or reach another element; and what the editor
// then holds reads back as itself.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Keys } from './harness.mjs';
import { openWorkspace, openStoredNote, saveAndLoad } from './helpers.mjs';

// [markup, what the editor holds once it is cleaned]
const CASES = [
  // Addresses: script schemes in any spelling go, links and pictures stay.
  ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="JaVaScRiPt:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="  java\tscript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="java&#x0A;scr&#x0D;ipt:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="&#x00A0;javascript:alert(1)">x</a>', '<a>x</a>'],
  ['<a href="vbscript:msgbox">x</a>', '<a>x</a>'],
  ['<a href="data:text/html,<script>alert(1)</script>">x</a>', '<a>x</a>'],
  ['<a href="https://example.com/a?b=javascript:">x</a>', '<a href="https://example.com/a?b=javascript:">x</a>'],
  [
    '<a href="mailto:a@example.com">m</a> <a href="#heading">h</a> <a href="notes/a.html">r</a>',
    '<a href="mailto:a@example.com">m</a> <a href="#heading">h</a> <a href="notes/a.html">r</a>',
  ],
  ['<img src="data:text/html,x" alt="a">', '<img alt="a">'],
  ['<img src=" DATA:text/html;base64,PHNjcmlwdD4=" alt="a">', '<img alt="a">'],
  ['<img src="data:image/png;base64,iVBORw0KGgo=" alt="a">', '<img src="data:image/png;base64,iVBORw0KGgo=" alt="a">'],
  ['<img src="media://file_1700000000000_abc" alt="m">', '<img src="media://file_1700000000000_abc" alt="m">'],
  ['<img src="https://example.com/p.png" alt="w">', '<img src="https://example.com/p.png" alt="w">'],
  // A picture from a file is not shown, nor is a link to another scheme
  // opened; their addresses stay with them, inert, for the note to keep.
  ['<img src="notes/a.png" srcset="a.png 1x, b.png 2x" alt="r">', '<img alt="r" data-stored-src="notes/a.png">'],
  ['<a href="irc://example.net/room">c</a>', '<a data-stored-href="irc://example.net/room">c</a>'],
  // A kept address never holds what the live one may not.
  [
    '<a data-stored-href="javascript:alert(1)">s</a><a data-stored-href=" java\tscript:x">t</a><a data-stored-href="vbscript:x">v</a>',
    '<a>s</a><a>t</a><a>v</a>',
  ],
  [
    '<img data-stored-src="javascript:alert(1)" alt="i"><img data-stored-src="data:text/html,x" alt="d"><a data-stored-href="data:text/html,x">h</a>',
    '<img alt="i"><img alt="d"><a>h</a>',
  ],
  // Only a link carries an address: MathML with one is a live link.
  ['<math href="/"><mtext href="#x">m</mtext></math>', '<math><mtext>m</mtext></math>'],
  // Handlers and the elements that run script or load documents.
  ['<img src="x" alt="k" onerror="alert(1)">', '<img alt="k" data-stored-src="x">'],
  ['<svg ONLOAD="alert(1)"><path d="M0 0"></path></svg>', '<svg><path d="M0 0"></path></svg>'],
  ['<svg><a xlink:href="javascript:alert(1)"><text>t</text></a></svg>', '<svg><a><text>t</text></a></svg>'],
  ['a<script>alert(1)</script>b<iframe srcdoc="<script></script>"></iframe>c', 'abc'],
  [
    '<object data="x"></object><embed src="x"><frameset></frameset><base href="x"><meta http-equiv="refresh" content="0"><link rel="stylesheet" href="x">t',
    't',
  ],
  ['<noscript><p title="</noscript><img src=x onerror=alert(1)>"></p></noscript>', '<p></p>'],
  [
    '<svg><animate attributeName="href" values="javascript:x"></animate><animateMotion></animateMotion><animateTransform></animateTransform><set attributeName="href" to="x"></set></svg>',
    '<svg></svg>',
  ],
  ['<template><img src=x onerror="alert(1)"></template>t', 't'],
  // Nothing that names or targets another element, and no style sheet.
  ['<style>label { position: fixed }</style>t', 't'],
  ['<label for="btn-lock-app">lock</label>', 'lock'],
  [
    '<form action="x" name="getElementById"><button formaction="x" form="f" popovertarget="p" popovertargetaction="show" commandfor="c" command="show-modal" accesskey="l">go</button></form>',
    'go',
  ],
  ['<textarea id="html-source-editor">gone</textarea><select name="n"><option>o</option></select>', 'goneo'],
  [
    '<span accesskey="l" tabindex="0" popover="" id="btn-lock-app" name="x" data-nav="trash" aria-controls="sidebar">s</span>',
    '<span>s</span>',
  ],
  ['<img name="getElementById" alt="n"><a name="anchor">a</a>', '<img alt="n"><a>a</a>'],
  [
    '<video poster="x" src="y"><source src="z">v</video><audio src="a">a</audio><picture><source srcset="b"></picture>',
    'va',
  ],
  [
    '<input type="image" src="x"><input value="t"><input type="checkbox" checked="checked" form="f" name="n">',
    '<input type="checkbox" checked="checked">',
  ],
  // What notes hold stays as it is.
  ['<h2 id="heading-ref-3">H</h2><p id="x">p</p>', '<h2 id="heading-ref-3">H</h2><p>p</p>'],
  [
    '<span class="math-inline" data-latex="x^2" contenteditable="false">x</span>',
    '<span class="math-inline" data-latex="x^2" contenteditable="false">x</span>',
  ],
  // A formula's source and a picture's name, byte for byte.
  // (The editor keeps every formula non-editable.)
  [
    '<div class="math-block" data-latex="\n P[X]>0 --> a<b \n">f</div><img alt=" holiday ]> photo " title=" t ">',
    '<div class="math-block" data-latex="\n P[X]&gt;0 --&gt; a&lt;b \n" contenteditable="false">f</div><img title="t" alt=" holiday ]&gt; photo ">',
  ],
  [
    '<div style="color: green">g</div><u>u</u><s>s</s><del>d</del><details open=""><summary>s</summary>d</details>',
    '<div style="color: green">g</div><u>u</u><s>s</s><del>d</del><details open=""><summary>s</summary>d</details>',
  ],
  [
    '<ul class="contains-task-list"><li class="task-list-item checked"><input type="checkbox" checked=""> done</li></ul>',
    '<ul class="contains-task-list"><li class="task-list-item checked"><input type="checkbox" checked=""> done</li></ul>',
  ],
  [
    '<table class="wysiwyg-table"><thead><tr><th align="center">h</th></tr></thead><tbody><tr><td>c</td></tr></tbody></table>',
    '<table class="wysiwyg-table"><thead><tr><th align="center">h</th></tr></thead><tbody><tr><td>c</td></tr></tbody></table>',
  ],
  ['<pre><code class="language-js">a &lt; b</code></pre>', '<pre><code class="language-js">a &lt; b</code></pre>'],
];

// Markup made to parse differently the second time: cleaned once, the
// output must be what cleaning it again gives.
const REPARSE = [
  '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>',
  '<svg></p><style><a id="</style><img src=1 onerror=alert(1)>">',
  '<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>',
  '<math><mi><mglyph><svg><mtext><textarea><path id="</textarea><img onerror=alert(1) src=1>">',
  '<noscript><p title="</noscript><img src=x onerror=alert(1)>">',
  '<svg><style><img src=x onerror=alert(1)></style></svg>',
  '<table><tr><td><a href="javascript:x"><img src=x onerror=alert(1)></a>',
  '<svg><style><img title="</style><img src=x onerror=alert(1)>"></style></svg>',
  '<math><mtext><img alt="</textarea><img src=x onerror=alert(1)>"></mtext></math>',
  '<p title="--><img src=x onerror=alert(1)>">t</p>',
];

describe('the note cleaner', () => {
  let app;
  before(async () => {
    app = await openWorkspace();
  });
  after(async () => {
    await app?.stop();
  });

  // Types each markup into the source view of the open HTML note and goes
  // back to the rich view, which takes it in cleaned; answers what the
  // editor holds then, for each.
  const throughSourceView = (list) =>
    app.exec(
      (items) => {
        const toggle = document.getElementById('btn-toggle-html-source');
        const source = document.getElementById('html-source-editor');
        const editor = document.getElementById('rich-editor');
        return items.map((html) => {
          toggle.click();
          source.value = html;
          toggle.click();
          return editor.innerHTML;
        });
      },
      [list],
    );

  test('keeps what notes hold and drops what runs, loads or targets', async () => {
    await openStoredNote(app, '<p>start</p>', { format: 'html' });
    const got = await throughSourceView(CASES.map(([html]) => html));
    CASES.forEach(([html, want], i) => assert.equal(got[i], want, html));
  });

  test('KaTeX output passes whole, SVG and MathML included', async () => {
    const latex =
      '\\sqrt{x}\\overrightarrow{AB}\\cancel{x}\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}' +
      '\\color{red}{x}\\xrightarrow{f}\\underbrace{abc}\\widehat{xy}\\boxed{z}\\mathbb{R}';
    await openStoredNote(app, `$$${latex}$$`);
    const r = await app.exec(
      (tex) => {
        // Every element and attribute, counted: in what KaTeX itself renders,
        // and in the formula the editor shows.
        const census = (markup) => {
          const t = document.createElement('template');
          t.innerHTML = markup;
          const seen = {};
          for (const el of t.content.querySelectorAll('*')) {
            for (const key of [el.localName, ...el.getAttributeNames().map((a) => '@' + a)])
              seen[key] = (seen[key] || 0) + 1;
          }
          return seen;
        };
        const shown = document.querySelector('#rich-editor .math-block');
        return {
          before: census(window.katex.renderToString(tex, { displayMode: true, throwOnError: false })),
          after: shown ? census(shown.innerHTML) : null,
        };
      },
      [latex],
    );
    for (const kind of ['svg', 'path', 'line', 'math', 'semantics', 'annotation', 'mtable'])
      assert.ok(r.before[kind] > 0, kind);
    assert.deepEqual(r.after, r.before);
  });

  test('a formula or picture name that looks like the end of a tag is stored as it was', async () => {
    const text = 'Odds $P[X]>0$ here.\n\n$$\n a-->b \n$$\n\n![ old ]> scan ](media://file_0_qqq)';
    await openStoredNote(app, text);
    await app.type('#rich-editor', ' ');
    assert.equal((await saveAndLoad(app)).replace(/\s+$/, ''), text);
  });

  test('a script address kept in raw HTML is not written into the note', async () => {
    await openStoredNote(
      app,
      'A <a data-stored-href="javascript:alert(1)">s</a> and <img data-stored-src="javascript:alert(2)" alt="i"> end',
    );
    assert.doesNotMatch(await saveAndLoad(app), /script/i);
  });

  test('a picture that could not be loaded keeps its own alternative text through undo', async () => {
    await openStoredNote(app, 'Before ![holiday photo](media://file_0_zzz) after');
    await app.type('#rich-editor', ' more words');
    await app.pressKeys(Keys.Control, 'z');
    await app.waitFor(() => !document.getElementById('rich-editor').textContent.includes('words'));
    assert.match(await saveAndLoad(app), /^Before !\[holiday photo\]\(media:\/\/file_0_zzz\) after/);
  });

  test('what it gives back reads back as itself', async () => {
    const all = [...REPARSE, ...CASES.map(([html]) => html)];
    await openStoredNote(app, '<p>start</p>', { format: 'html' });
    const onceList = await throughSourceView(all);
    // The editor's HTML, shown in the source view and taken back, is cleaned again.
    const twiceList = await throughSourceView(onceList);
    // What the editor's HTML turns into when it is parsed again, and that
    // tree written out with each element's attributes in name order (their
    // order means nothing, and cleaning may change it).
    const parsed = await app.exec(
      (lists) =>
        lists.map((list) =>
          list.map((html) => {
            const t = document.createElement('template');
            t.innerHTML = html;
            const all = [...t.content.querySelectorAll('*')];
            const active = all
              .filter(
                (el) =>
                  /^(script|style|iframe|noscript|textarea|object|embed)$/.test(el.localName) ||
                  el.getAttributeNames().some((a) => /^on/i.test(a)) ||
                  /^\s*javascript:/i.test(el.getAttribute('href') || el.getAttribute('src') || ''),
              )
              .map((el) => el.outerHTML);
            for (const el of all) {
              const attrs = el
                .getAttributeNames()
                .sort()
                .map((n) => [n, el.getAttribute(n)]);
              for (const [n] of attrs) el.removeAttribute(n);
              for (const [n, v] of attrs) el.setAttribute(n, v);
            }
            return [t.innerHTML, active];
          }),
        ),
      [[onceList, twiceList]],
    );
    const r = all.map((_, i) => [parsed[0][i][0], parsed[1][i][0], parsed[0][i][1]]);
    r.forEach(([once, twice, active], i) => {
      assert.equal(twice, once, all[i]);
      assert.deepEqual(active, [], all[i]);
    });
  });
});
