// Measures the page paging through a new shoot of 2,000 24-megapixel JPEGs (no thumbnail
// made yet): how long until the first screen's thumbnails show, and how long paging from
// the top to the bottom takes when each page is turned as soon as every thumbnail on it
// shows, beside the decode floor (every photo decoded once at the thumbnail's scale, 1/4,
// by djpeg on every processor). Prints figures; asserts nothing. Run after a build:
// ORVANE_BUILD_DIR=build node tests/e2e/measure_new_shoot.mjs (SHOOT=<count> for another size).
import { execFile, execFileSync } from 'node:child_process';
import { linkSync, mkdirSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { openBrowser } from './support/browser.mjs';
import { api, startOrvane } from './support/orvane.mjs';

const SHOOT = Number(process.env.SHOOT ?? 2000);
const run = promisify(execFile);

function load() {
  return loadavg().map((figure) => figure.toFixed(1)).join(', ');
}

// One 24-MP JPEG of smooth colour, hard-linked under camera names: every photo has its own
// thumbnail without 2,000 files' worth of disk.
function makeNewShoot(dir) {
  const original = join(dir, 'original.jpg');
  execFileSync('convert', ['-size', '6000x4000', '-seed', '7', 'plasma:#1d4e89-#f4a259', '-quality', '92', original]);
  const shoot = join(dir, 'shoot');
  mkdirSync(shoot, { recursive: true });
  const photos = Array.from({ length: SHOOT }, (_, k) => join(shoot, `DSC_${10000 + k}.JPG`));
  for (const photo of photos) linkSync(original, photo);
  return { shoot, photos };
}

async function floorSeconds(photos) {
  let next = 0;
  const since = performance.now();
  const worker = async () => {
    for (let k = next++; k < photos.length; k = next++)
      await run('djpeg', ['-scale', '1/4', '-outfile', '/dev/null', photos[k]]);
  };
  await Promise.all(Array.from({ length: availableParallelism() }, worker));
  return (performance.now() - since) / 1000;
}

// Whether every cell on screen shows its thumbnail.
function screenShown() {
  const grid = document.querySelector('[data-testid="grid"]');
  const box = grid.getBoundingClientRect();
  const cells = [...grid.querySelectorAll('[role="gridcell"]')].filter((cell) => {
    const place = cell.getBoundingClientRect();
    return place.bottom > box.top && place.top < box.bottom;
  });
  return cells.length > 0 && cells.every((cell) => {
    const image = cell.querySelector('img');
    return image && !image.hidden && image.complete && image.naturalWidth > 0;
  });
}

// Turns the page by a screen; answers false at the bottom.
function turnPage() {
  const grid = document.querySelector('[data-testid="grid"]');
  if (grid.scrollTop + grid.clientHeight >= grid.scrollHeight - 1) return false;
  grid.scrollTop += grid.clientHeight;
  return true;
}

const server = await startOrvane();
try {
  const { shoot, photos } = makeNewShoot(server.root);
  console.log(`load average before the floor: ${load()}`);
  const floor = await floorSeconds(photos);
  console.log(`floor: ${SHOOT} djpeg -scale 1/4 on ${availableParallelism()} processors: ${floor.toFixed(2)} s (${(SHOOT / floor).toFixed(0)} photos/s)`);

  const created = await api.send('POST', '/api/projects', { project_name: 'New shoot', source_directory: shoot });
  if (created.status !== 200) throw new Error(JSON.stringify(created.body).slice(0, 300));
  await api.send('PUT', '/api/settings', { has_seen_tour: true });

  const { browser, page } = await openBrowser();
  await page.goto('/');
  const open = page.getByRole('article', { name: 'New shoot' }).getByRole('button', { name: 'Open' });
  await open.waitFor();
  console.log(`load average before opening: ${load()}`);
  const since = performance.now();
  await open.click();
  await page.waitForFunction(screenShown, null, { timeout: 120_000, polling: 'raf' });
  const firstScreen = (performance.now() - since) / 1000;
  let pages = 1;
  while (await page.evaluate(turnPage)) {
    await page.waitForFunction(screenShown, null, { timeout: 120_000, polling: 'raf' });
    pages++;
  }
  const paged = (performance.now() - since) / 1000;
  console.log(`first screen shown: ${firstScreen.toFixed(2)} s (bar 1.5 s)`);
  console.log(
    `paged through ${pages} screens, every thumbnail shown: ${paged.toFixed(1)} s ` +
      `(${(SHOOT / paged).toFixed(0)} photos/s, ${(paged / floor).toFixed(2)} x the floor)`,
  );
  console.log(`load average after paging: ${load()}`);
  await browser.close();
} finally {
  await server.stop();
}
