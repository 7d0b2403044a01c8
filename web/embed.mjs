// Writes weeg-usb.js: the program (weeg.wasm, base64) and the speaker's
// worklet as one plain script. A page opened from a folder on disk
// (file://, e.g. a USB stick) may load scripts but fetch nothing, so it
// takes both from here; a served page never loads this file.
//   node web/embed.mjs weeg.wasm audio-worklet.js weeg-usb.js
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [wasm, worklet, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node embed.mjs WASM WORKLET OUT');
  process.exit(2);
}
// The copy hands itself to the page that loaded it, on its own script tag.
const text = '// WEEG from a folder on disk: the program and its speaker, made by web/embed.mjs.\n' +
  "document.currentScript.dispatchEvent(new CustomEvent('weeg-embedded', { detail: {\n" +
  `  wasm: '${readFileSync(wasm).toString('base64')}',\n` +
  `  worklet: ${JSON.stringify(readFileSync(worklet, 'utf8'))},\n}}));\n`;
// Whole or not at all: a half-written copy would be taken for the program.
writeFileSync(out + '.part', text);
renameSync(out + '.part', out);
