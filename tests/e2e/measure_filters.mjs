// Measures a mark in a filtered view of a generated 100,000-photo project: how long from the
// key to the frame that shows it, with filters of three kinds in use and, beside it, with
// none. Prints figures; asserts nothing. Run after a build:
//   ORVANE_BUILD_DIR=build node tests/e2e/measure_filters.mjs
// Per mark: "script" is the key's handler with the page's update after it (until the
// microtasks after the handler are done); "frame work" adds the style, layout and paint of
// the next frame (from its animation frame to the task after it); "to paint" is from the
// key to that task, the wait for the display's next frame included.
// With FILTER_PROFILE=1 the marks of the filtered view run under the JavaScript profiler and
// the functions that took the most time are printed.
import { loadavg } from 'node:os';
import { FOLDERS, makeBigShoot, PER_FOLDER } from './support/big_shoot.mjs';
import { openBrowser } from './support/browser.mjs';
import { api, startOrvane } from './support/orvane.mjs';

const MARKS = 60;
const FRAME_MS = 1000 / 60;

// Varied marks: a third each pending, selected and ignored; 0 to 5 stars.
async function markTheShoot(dir) {
  const { body: document } = await api.get('/api/projects/load', { source_directory: dir });
  Object.values(document.photos).forEach((photo, k) => {
    photo.status = ['pending', 'selected', 'ignored'][k % 3];
    if (k % 6) photo.rating = k % 6;
  });
  const saved = await api.send('POST', '/api/projects/save', document);
  if (saved.status !== 200) throw new Error(`saving the marks answered ${saved.status}`);
}

// Timings of every key pressed from now on, taken around the page's own handler.
function watchKeys() {
  window.keyTimings = [];
  let timing = null;
  window.addEventListener(
    'keydown',
    () => {
      timing = { pressed: performance.now() };
      const current = timing;
      requestAnimationFrame(() => {
        current.frame = performance.now();
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          current.painted = performance.now();
          window.keyTimings.push(current);
        };
        channel.port2.postMessage(0);
      });
    },
    { capture: true },
  );
  // Added after the page's own listener, so it runs after it; the page's update follows the
  // handler in microtasks queued before this one.
  window.addEventListener('keydown', () => {
    const current = timing;
    queueMicrotask(() => (current.scripted = performance.now()));
  });
}

// The functions of a CPU profile with the most time spent in themselves.
function topFunctions(profile, count = 15) {
  const interval = (profile.endTime - profile.startTime) / profile.samples.length / 1000;
  const hits = new Map(profile.nodes.map((node) => [node.id, 0]));
  for (const id of profile.samples) hits.set(id, hits.get(id) + 1);
  const byName = new Map();
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber } = node.callFrame;
    const name = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
    byName.set(name, (byName.get(name) ?? 0) + hits.get(node.id) * interval);
  }
  return [...byName].sort((a, b) => b[1] - a[1]).slice(0, count);
}

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

function describe(label, values) {
  return `${label} median ${percentile(values, 0.5).toFixed(1)} ms, p95 ${percentile(values, 0.95).toFixed(1)} ms, longest ${Math.max(...values).toFixed(1)} ms`;
}

// X and P in turn on the photo under the cursor: an ignored photo leaves a view of pending
// and selected photos, a selected one stays and moves the counts.
async function markInTurn(page, label) {
  await page.evaluate(() => (window.keyTimings = []));
  for (let k = 0; k < MARKS; k++) {
    await page.keyboard.press(k % 2 ? 'p' : 'x');
    await page.waitForFunction((count) => window.keyTimings.length >= count, k + 1);
    // Lets the answer of the backend come back before the next mark.
    await page.waitForTimeout(120);
  }
  const timings = await page.evaluate(() => window.keyTimings);
  const shown = await page.getByText(/[\d,]+ of [\d,]+ shown/).first().textContent().catch(() => 'every photo shown');
  console.log(`${label} (${shown.trim()}):`);
  report('  X and P', timings);
  report('  X alone', timings.filter((_, k) => k % 2 === 0));
  report('  P alone', timings.filter((_, k) => k % 2 === 1));
}

function report(label, timings) {
  const script = timings.map((t) => t.scripted - t.pressed);
  const work = timings.map((t) => t.scripted - t.pressed + (t.painted - t.frame));
  const toPaint = timings.map((t) => t.painted - t.pressed);
  const over = work.filter((ms) => ms > FRAME_MS).length;
  console.log(`${label}, ${timings.length} marks:`);
  console.log(`    ${describe('script', script)}`);
  console.log(`    ${describe('frame work', work)}; over one frame (${FRAME_MS.toFixed(1)} ms): ${over}`);
  console.log(`    ${describe('to paint', toPaint)}`);
}

const server = await startOrvane();
try {
  const dir = makeBigShoot(server.root);
  const created = await api.send('POST', '/api/projects', { project_name: 'Big shoot', source_directory: dir });
  if (created.status !== 200) throw new Error(JSON.stringify(created.body).slice(0, 300));
  await markTheShoot(dir);
  await api.send('PUT', '/api/settings', { has_seen_tour: true });
  console.log(`project of ${FOLDERS * PER_FOLDER} photos made and marked`);

  const { browser, page } = await openBrowser();
  await page.goto('/');
  await page.getByRole('article', { name: 'Big shoot' }).getByRole('button', { name: 'Open' }).click();
  await page.locator('[role="gridcell"]').first().waitFor({ timeout: 120_000 });
  await page.getByTestId('photo-sort').locator('option[value="capture"]:not([disabled])').waitFor({ state: 'attached', timeout: 120_000 });
  await page.evaluate(watchKeys);
  await page.locator('[role="gridcell"]').nth(1).click();

  console.log(`load average before: ${loadavg().map((load) => load.toFixed(1)).join(', ')}`);
  await markInTurn(page, 'no filter');
  // Pending or selected, 2 stars and up, in the first 60 folders.
  await page.keyboard.press('Shift+U');
  await page.keyboard.press('Shift+P');
  await page.getByRole('navigation', { name: 'Stars' }).locator('button.filter', { hasText: '2 ★ and up' }).click();
  const folders = page.getByRole('navigation', { name: 'Folders' }).locator('button.filter');
  for (let f = 0; f < 60; f++) await folders.nth(f).click({ modifiers: ['Control'] });
  await page.locator('[role="gridcell"]').first().click();
  const profiler = process.env.FILTER_PROFILE ? await page.context().newCDPSession(page) : null;
  if (profiler) await profiler.send('Profiler.enable');
  if (profiler) await profiler.send('Profiler.start');
  await markInTurn(page, 'status, stars and 60 folders');
  if (profiler) {
    const { profile } = await profiler.send('Profiler.stop');
    for (const [name, ms] of topFunctions(profile)) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${name}`);
  }
  console.log(`load average after: ${loadavg().map((load) => load.toFixed(1)).join(', ')}`);
  await browser.close();
} finally {
  await server.stop();
}
