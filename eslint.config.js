// Lint for the page's modules, their node tests, the end-to-end tests and the
// benchmarks.
import js from '@eslint/js';
import globals from 'globals';
import prettier from 'eslint-config-prettier';

// The page's pure rules: they take time, random numbers and libraries as
// arguments and never touch the document or the window, so node's test
// runner imports them as they are. Here they get no browser globals at all.
const pureModules = [
  'src/page/core/text.js',
  'src/page/core/ids.js',
  'src/page/core/order.js',
  'src/page/core/latest.js',
  'src/page/**/rules.js',
  'src/page/render/formulas.js',
  'src/page/render/markdown.js',
  'src/page/render/markdown-blocks.js',
  'src/page/render/picture-alt.js',
  'src/page/render/writer.js',
  'src/page/editor/arithmetic.js',
  'src/page/export/build.js',
];

// End-to-end and benchmark scripts that never hand code to the page.
const nodeOnlyScripts = [
  'e2e/install.test.mjs',
  'e2e/pdf-pages.mjs',
  'bench/markdown_corpus.mjs',
  'bench/report.mjs',
  'bench/startup/startup.mjs',
];

export default [
  js.configs.recommended,
  // Layout is Prettier's (.prettierrc.json); ESLint keeps to what code means.
  prettier,
  {
    files: ['src/page/**/*.js'],
    ignores: pureModules,
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    files: pureModules,
    languageOptions: { sourceType: 'module', globals: globals['shared-node-browser'] },
  },
  {
    files: ['tests/page/**/*.mjs', 'eslint.config.js', ...nodeOnlyScripts],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
  // The end-to-end tests and the benchmarks run in node and hand functions to
  // the page (app.exec, app.execAsync), which runs them in the window with the
  // page's globals: both sets are declared.
  {
    files: ['e2e/**/*.mjs', 'bench/**/*.mjs'],
    ignores: nodeOnlyScripts,
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
