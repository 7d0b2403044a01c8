// What the browser tests share: the Chromium they drive, the skip they exit
// with when it is missing, and the score list file they write.
import { existsSync } from 'node:fs';

export const chromiumPath = process.env.WEEG_CHROMIUM || '/usr/bin/chromium';

// ctest reads exit code 77 as skipped.
export function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}

// Playwright's Chromium, or a skip when the browser or the driver is missing.
export async function requireChromium() {
  if (!existsSync(chromiumPath)) skip(`no Chromium at ${chromiumPath} (scripts/install-deps.sh web)`);
  try {
    return (await import('playwright-core')).chromium;
  } catch {
    skip('playwright-core is not installed (npm ci in web/)');
  }
}

// A score list file: twelve 260-byte records, score, name (length byte and
// characters), level.
export function scoreList(entries) {
  const bytes = new Uint8Array(3120);
  entries.forEach(([name, score, level], i) => {
    const at = i * 260;
    bytes[at] = score & 255;
    bytes[at + 1] = score >> 8;
    bytes[at + 2] = name.length;
    for (let c = 0; c < name.length; ++c) bytes[at + 3 + c] = name.charCodeAt(c);
    bytes[at + 258] = level & 255;
    bytes[at + 259] = level >> 8;
  });
  return bytes;
}
