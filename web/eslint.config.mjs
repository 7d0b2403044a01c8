// ESLint for the page's scripts, the teacher's scripts and the tests that
// drive them (ctest: eslint), run from the top folder:
//   web/node_modules/.bin/eslint -c web/eslint.config.mjs web server/tests bench
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['web/node_modules/**', 'build/**'] },
  js.configs.recommended,
  {
    rules: {
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
      'no-empty': ['error', { allowEmptyCatch: true }],
      eqeqeq: ['error', 'always'],
      'no-var': 'error',
      'prefer-const': ['error', { destructuring: 'all' }],
    },
  },
  // The pupil's page and the teacher's: modules in a browser.
  {
    files: ['web/site/**/*.js', 'web/leraar/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser } },
  },
  // Plain scripts: the loader, the service worker, the speaker's worklet.
  {
    files: ['web/site/weeg-start.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
  },
  {
    files: ['web/site/sw.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.serviceworker } },
  },
  {
    files: ['web/site/audio-worklet.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.audioWorklet, AudioWorkletProcessor: 'readonly', registerProcessor: 'readonly',
        sampleRate: 'readonly', currentFrame: 'readonly', currentTime: 'readonly' },
    },
  },
  // Node: the tests, the benchmarks and the build's own scripts. What they
  // hand to page.evaluate runs in the page, with its globals and test hooks.
  {
    files: ['**/*.mjs'],
    languageOptions: {
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser, weegTest: 'readonly', weegWatchTest: 'readonly',
        weegLive: 'readonly', Module: 'readonly', FS: 'readonly' },
    },
  },
];
