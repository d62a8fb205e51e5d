// Debian's Chromium driven by playwright-core, one page at the size of a laptop screen.
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ORIGIN } from './orvane.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../../frontend/package.json'));
const { chromium } = require('playwright-core');

// Beside the build, not in the sources.
export const SCREENSHOTS = join(process.env.ORVANE_BUILD_DIR ?? join(here, '..'), 'screenshots');

export async function openBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  // A dark system, the look photographers mostly work in; the theme test turns it light.
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 },
    baseURL: ORIGIN,
    colorScheme: 'dark',
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  // The server's content security policy must hold everything the web UI loads.
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) problems.push(`refused by the policy: ${message.text()}`);
  });
  return { browser, context, page, problems };
}

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) });
}
