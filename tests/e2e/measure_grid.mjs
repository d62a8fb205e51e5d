// Measures the grid with a generated 100,000-photo project: how long until the grid shows,
// and how many frames are dropped while it is scrolled from top to bottom. Prints figures;
// asserts nothing. Run after a build: ORVANE_BUILD_DIR=build node tests/e2e/measure_grid.mjs
// With GRID_TRACE=<folder>, each scroll also writes a Chromium performance trace there (open
// it in the browser's performance panel) to see where the frames go.
import { mkdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { FOLDERS, makeBigShoot, PER_FOLDER } from './support/big_shoot.mjs';
import { openBrowser } from './support/browser.mjs';
import { api, startOrvane } from './support/orvane.mjs';

function elapsed(since) {
  return `${(performance.now() - since).toFixed(0)} ms`;
}

// The load answer as a browser asks for it, offering compressed encodings.
function loadAsBrowser(dir) {
  return new Promise((resolve, reject) => {
    const path = `/api/projects/load?${new URLSearchParams({ source_directory: dir })}`;
    const headers = { 'Accept-Encoding': 'gzip, deflate, br' };
    http
      .get({ host: '127.0.0.1', port: 8010, path, headers, agent: false }, (res) => {
        let bytes = 0;
        res.on('data', (chunk) => (bytes += chunk.length));
        res.on('end', () => resolve({ encoding: res.headers['content-encoding'] ?? 'none', bytes }));
      })
      .on('error', reject);
  });
}

// Scrolls by `step` pixels a frame (0: one screen a frame) from the top, to the bottom or for
// `frameLimit` frames, and records every frame's length and every long task.
function scroll([step, frameLimit]) {
  return new Promise((resolve) => {
    const grid = document.querySelector('[data-testid="grid"]');
    grid.scrollTop = 0;
    const longTasks = [];
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: 'longtask', buffered: false });
    const frames = [];
    let last = performance.now();
    const started = last;
    const next = () => {
      const now = performance.now();
      frames.push(now - last);
      last = now;
      const atBottom = grid.scrollTop + grid.clientHeight >= grid.scrollHeight - 1;
      if (atBottom || frames.length >= frameLimit) {
        observer.disconnect();
        resolve({ frames, longTasks, seconds: (now - started) / 1000, distance: grid.scrollTop });
        return;
      }
      grid.scrollTop += step || grid.clientHeight;
      requestAnimationFrame(next);
    };
    requestAnimationFrame(next);
  });
}

// The page's major garbage collections in a trace: how many, their time, and the reasons V8
// gave for starting them (its own heap or the page's objects outside it, nearing their limit).
function majorCollections(path) {
  const events = JSON.parse(readFileSync(path, 'utf8')).traceEvents;
  const collections = events.filter((event) => event.name === 'MajorGC' && event.ph === 'X');
  const reasons = new Set(
    events.filter((event) => event.name === 'V8.GCIncrementalMarkingStart').map((event) => event.args?.value?.reason),
  );
  const total = collections.reduce((sum, event) => sum + event.dur / 1000, 0);
  const longest = Math.max(0, ...collections.map((event) => event.dur / 1000));
  return `major GCs ${collections.length}, ${total.toFixed(0)} ms in all, longest ${longest.toFixed(1)} ms (${[...reasons].join('; ')})`;
}

// Runs one scroll, inside a performance trace when GRID_TRACE names a folder.
async function measure(browser, page, name, args) {
  const folder = process.env.GRID_TRACE;
  const trace = folder && join(folder, `${name}.json`);
  if (trace) {
    mkdirSync(folder, { recursive: true });
    const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink.user_timing'];
    await browser.startTracing(page, { path: trace, categories });
  }
  const result = await page.evaluate(scroll, args);
  if (trace) {
    await browser.stopTracing();
    result.collections = majorCollections(trace);
  }
  return result;
}

function report(label, result) {
  const frames = result.frames.slice(1);
  const sorted = [...frames].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const budget = 1000 / 60;
  const dropped = frames.reduce((sum, frame) => sum + Math.max(0, Math.round(frame / budget) - 1), 0);
  const tasks = result.longTasks;
  console.log(
    `${label}: ${(result.distance / 1e6).toFixed(2)} Mpx in ${frames.length} frames, ${result.seconds.toFixed(1)} s: ` +
      `median frame ${median.toFixed(1)} ms, longest ${sorted[sorted.length - 1].toFixed(1)} ms, ` +
      `frames dropped ${dropped}, long tasks ${tasks.length}` +
      (tasks.length ? ` (longest ${Math.max(...tasks).toFixed(0)} ms)` : '') +
      (result.collections ? `; ${result.collections}` : ''),
  );
}

// Opens the project from its card and prints when its answer came and when the grid showed.
async function openAndTime(page, label) {
  await page.goto('/');
  const open = page.getByRole('article', { name: 'Big shoot' }).getByRole('button', { name: 'Open' });
  await open.waitFor();
  const loaded = page.waitForResponse((r) => r.url().includes('/api/projects/load'), { timeout: 120_000 });
  const since = performance.now();
  await open.click();
  const answer = await loaded;
  await answer.finished();
  const answerAt = elapsed(since);
  await page.locator('[role="gridcell"]').first().waitFor();
  const cellsAt = elapsed(since);
  await page.locator('[role="gridcell"] img').first().waitFor();
  const thumbnailAt = elapsed(since);
  // The photo files' facts come after the grid shows and sort it again; the scrolls start
  // after that, so that they measure the grid and not the end of the opening.
  await page.getByTestId('photo-sort').locator('option[value="capture"]:not([disabled])').waitFor({ state: 'attached', timeout: 120_000 });
  const encoding = answer.headers()['content-encoding'] ?? 'none';
  console.log(
    `${label} (${encoding}): load answer ${answerAt}, grid shown ${cellsAt}, first thumbnail ${thumbnailAt}, ` +
      `photo facts read ${elapsed(since)}`,
  );
}

const server = await startOrvane();
try {
  let since = performance.now();
  const dir = makeBigShoot(server.root);
  console.log(`generated ${FOLDERS * PER_FOLDER} photo files in ${elapsed(since)}`);

  since = performance.now();
  const created = await api.send('POST', '/api/projects', { project_name: 'Big shoot', source_directory: dir });
  if (created.status !== 200) throw new Error(JSON.stringify(created.body).slice(0, 300));
  console.log(`project created (${created.body.photos_count} photos) in ${elapsed(since)}`);
  await api.send('PUT', '/api/settings', { has_seen_tour: true });

  since = performance.now();
  const direct = await api.get('/api/projects/load', { source_directory: dir });
  console.log(`load endpoint alone: ${direct.status} in ${elapsed(since)}`);
  since = performance.now();
  const encoded = await loadAsBrowser(dir);
  console.log(`load endpoint with a browser's Accept-Encoding: ${encoded.encoding}, ${encoded.bytes} bytes in ${elapsed(since)}`);

  const { browser, page } = await openBrowser();
  await openAndTime(page, 'as the browser asks for it');
  // The same without a compressed answer, to tell the page's own time from the server's.
  await page.getByRole('button', { name: /Projects/ }).click();
  await page.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' });
  await openAndTime(page, 'uncompressed');
  console.log(`cells in the page: ${await page.locator('[role="gridcell"]').count()}`);

  console.log(`load average before scrolling: ${loadavg().map((load) => load.toFixed(1)).join(', ')}`);
  report('top to bottom, a screen a frame', await measure(browser, page, 'screen', [0, Number.MAX_SAFE_INTEGER]));
  report('wheel speed, 120 px a frame for 10 s', await measure(browser, page, 'wheel', [120, 600]));
  console.log(`load average after scrolling: ${loadavg().map((load) => load.toFixed(1)).join(', ')}`);
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
  console.log(`page heap after scrolling: ${(heap / 1e6).toFixed(0)} MB`);
  await browser.close();
} finally {
  await server.stop();
}
