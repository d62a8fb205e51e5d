// One test file's world: a running Orvane, a shoot in the home folder's Pictures, a
// browser page, and the small steps every test takes on it.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openBrowser } from './browser.mjs';
import { api, startOrvane } from './orvane.mjs';
import { makeShoot } from './shoot.mjs';

export async function openSession({ photos = 12, seenTour = true, autoSync = true, project = 'Shoot' } = {}) {
  const server = await startOrvane();
  try {
    const shootDir = join(server.home, 'Pictures', 'Shoot');
    const paths = makeShoot(shootDir, photos);
    await api.send('PUT', '/api/settings', { has_seen_tour: seenTour, auto_sync: autoSync });
    if (project) {
      const created = await api.send('POST', '/api/projects', { project_name: project, source_directory: shootDir });
      if (created.status !== 200) throw new Error(`project creation failed: ${JSON.stringify(created.body)}`);
    }
    const { browser, page, problems } = await openBrowser();
    return {
      server,
      shootDir,
      paths,
      page,
      problems,
      async close() {
        await browser.close();
        await server.stop();
      },
    };
  } catch (failure) {
    // A set-up that fails leaves no session for the suite's after hook to close, and a
    // server left running would keep the test process alive until its time-out.
    await server.stop();
    throw failure;
  }
}

// A session with its project opened from the start screen, the grid showing.
export async function openSessionInGrid(options) {
  const session = await openSession(options);
  await openFromStart(session.page);
  return session;
}

export function cell(page, path) {
  return page.locator(`[role="gridcell"][data-path="${path}"]`);
}

// Opens the project from its card on the start screen and waits for the grid.
export async function openFromStart(page, name = 'Shoot') {
  await page.goto('/');
  await page.getByRole('article', { name }).getByRole('button', { name: 'Open' }).click();
  await gridReady(page);
}

// The grid of an opened project once its order is final: the capture times read from the
// photo files after the grid first shows sort it again, and a click before then can land on
// whichever photo moved under the pointer.
export async function gridReady(page) {
  await page.locator('[role="gridcell"]').first().waitFor();
  await page.getByTestId('photo-sort').locator('option[value="capture"]:not([disabled])').waitFor({ state: 'attached' });
}

// Every photo of the grid with its status, as the page shows them.
export async function shownStatuses(page) {
  return page.locator('[role="gridcell"]').evaluateAll((cells) =>
    Object.fromEntries(cells.map((cell) => [cell.dataset.path, cell.dataset.status])),
  );
}

export async function cursorPath(page) {
  return page.locator('[role="gridcell"].cursor').getAttribute('data-path');
}

// What the project file on disk says, read the way a following page reads it: a load would
// write its repair and so change what the test looks at.
export async function storedProject(shootDir) {
  const { status, body } = await api.get('/api/projects/document', { project_dir: shootDir });
  if (status !== 200) throw new Error(`reading the project answered ${status}: ${JSON.stringify(body)}`);
  return body;
}

// The project file itself, as written, without the repairs that loading applies.
export function storedFile(server, shootDir) {
  const projects = join(server.appdata, 'Orvane', 'projects');
  for (const name of readdirSync(projects).filter((file) => file.endsWith('.json'))) {
    const document = JSON.parse(readFileSync(join(projects, name), 'utf8'));
    if (document.source_directory === shootDir) return document;
  }
  throw new Error(`no project file for ${shootDir}`);
}

export async function storedStatuses(shootDir) {
  const project = await storedProject(shootDir);
  return Object.fromEntries(Object.entries(project.photos).map(([path, photo]) => [path, photo.status]));
}

// Waits until the page has no change on its way to the backend.
export async function settled(page) {
  await page.getByTestId('save-state').filter({ hasNotText: /Saving/ }).waitFor();
}
