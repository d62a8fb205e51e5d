// The start screen as a photographer meets it: the first-start tour, a new project made
// through the folder browser, the project cards, opening a project file, and removing.
import assert from 'node:assert/strict';
import { copyFileSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { api } from './support/orvane.mjs';
import { makeShoot } from './support/shoot.mjs';
import { openSession, storedStatuses } from './support/session.mjs';

describe('start screen', () => {
  let session;
  let page;

  before(async () => {
    session = await openSession({ seenTour: false, project: null, photos: 6 });
    page = session.page;
  });
  after(async () => session?.close());

  it('shows the tour once on first start and remembers that it was seen', async () => {
    await page.goto('/');
    const tour = page.getByTestId('tour');
    await tour.getByRole('heading', { name: 'Welcome to Orvane' }).waitFor();
    for (let step = 0; step < 4; step++) await tour.getByRole('button', { name: 'Next' }).click();
    const stored = page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'PUT');
    await tour.getByRole('button', { name: 'Start' }).click();
    await tour.waitFor({ state: 'hidden' });
    await stored;
    assert.equal((await api.get('/api/settings')).body.has_seen_tour, true);

    await page.reload();
    await page.getByRole('heading', { name: 'Recent projects' }).waitFor();
    assert.equal(await page.getByTestId('tour').count(), 0);
    await page.getByText('No projects yet.').waitFor();
  });

  it('creates a project through the folder browser, with the keyboard and a new folder', async () => {
    await page.getByRole('button', { name: 'New project' }).click();
    const dialog = page.getByTestId('new-project-dialog');
    await dialog.getByRole('button', { name: 'Browse…' }).click();

    const browser = page.getByTestId('folder-browser');
    await browser.getByRole('button', { name: '⭐ Pictures (Photos)' }).click();
    const folders = browser.getByRole('listbox', { name: 'Folders' });
    await folders.getByRole('option', { name: 'Shoot', exact: true }).waitFor();

    // The browser enters the folder it made; up again, that folder is highlighted, and the
    // keyboard opens the shoot.
    await browser.getByRole('button', { name: 'New folder' }).click();
    await browser.getByPlaceholder('Name of the new folder').fill('  Archive  ');
    await browser.getByRole('button', { name: 'Create', exact: true }).click();
    await browser.getByRole('list', { name: 'Location' }).getByRole('button', { name: 'Archive' }).waitFor();
    await browser.getByPlaceholder('Name of the new folder').waitFor({ state: 'hidden' });
    await page.keyboard.press('Backspace');
    await folders.getByRole('option', { name: 'Archive', selected: true }).waitFor();

    await folders.focus();
    await page.keyboard.press('s');
    await page.keyboard.press('Enter');
    await browser.getByRole('list', { name: 'Location' }).getByRole('button', { name: 'Shoot', exact: true }).waitFor();
    await folders.getByRole('option', { name: 'day2' }).waitFor();

    // Backspace goes up and keeps the folder we came from highlighted.
    await page.keyboard.press('Backspace');
    await folders.getByRole('option', { name: 'Shoot', exact: true, selected: true }).waitFor();
    await page.keyboard.press('Enter');
    await folders.getByRole('option', { name: 'day2' }).waitFor();

    await browser.getByRole('button', { name: 'Choose this folder' }).click();
    await browser.waitFor({ state: 'hidden' });
    assert.equal(await dialog.getByLabel('Photo folder').inputValue(), join(session.server.home, 'Pictures', 'Shoot'));
    assert.equal(await dialog.getByLabel('Name').inputValue(), 'Shoot');

    await dialog.getByLabel('Name').fill('Wedding');
    await dialog.getByRole('button', { name: 'Create project' }).click();
    await page.getByTestId('workspace').waitFor();
    await page.locator('[role="gridcell"]').nth(5).waitFor();
    assert.equal(await page.locator('[role="gridcell"]').count(), 6);
    // The grid has shown its thumbnails (the cache test below counts them).
    await page.waitForFunction(() => [...document.querySelectorAll('[role="gridcell"] img')].filter((img) => img.complete && img.naturalWidth > 0).length === 6);
    assert.equal(await page.getByRole('banner').getByRole('heading').textContent(), 'Wedding');
  });

  it('refuses a folder that does not exist, in words, and keeps the dialog open', async () => {
    await page.getByRole('button', { name: /Projects/ }).click();
    await page.getByRole('button', { name: 'New project' }).click();
    const dialog = page.getByTestId('new-project-dialog');
    await dialog.getByLabel('Name').fill('Nowhere');
    await dialog.getByLabel('Photo folder').fill('/no/such/folder');
    await dialog.getByRole('button', { name: 'Create project' }).click();
    const alert = dialog.getByRole('alert');
    await alert.getByText('The project could not be created').waitFor();
    await alert.getByText('The folder /no/such/folder does not exist. Choose an existing folder.').waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  });

  it('shows each recent project as a card with its statistics, and a folder that is gone', async () => {
    const gone = join(session.server.root, 'Gone');
    makeShoot(gone, 2);
    await api.send('POST', '/api/projects', { project_name: 'Gone', source_directory: gone });
    const shoot = join(session.server.home, 'Pictures', 'Shoot');
    const photo = Object.keys(await storedStatuses(shoot))[0];
    await api.send('POST', '/api/photos/album', { project_dir: shoot, photo_path: photo, album_name: 'Default Album' });
    rmSync(gone, { recursive: true });

    await page.reload();
    const wedding = page.getByRole('article', { name: 'Wedding' });
    await wedding.getByText('6 photos').waitFor();
    const statuses = wedding.getByRole('list', { name: 'Photos by status' });
    await statuses.getByText(/Selected\s*1/).waitFor();
    await statuses.getByText(/Pending\s*5/).waitFor();
    await wedding.getByRole('list', { name: 'Albums' }).getByText(/Default Album\s*1/).waitFor();

    const goneCard = page.getByRole('article', { name: 'Gone' });
    await goneCard.getByText('This folder no longer exists.', { exact: false }).waitFor();
    assert.equal(await wedding.getByText('This folder no longer exists.', { exact: false }).count(), 0);
    await screenshot(page, 'start-screen');
  });

  it('opens a project file picked by its path, and explains a path that is not one', async () => {
    const projects = join(session.server.appdata, 'Orvane', 'projects');
    const stored = readdirSync(projects).find((name) => readFileSync(join(projects, name), 'utf8').includes('"Wedding"'));
    const picked = join(session.server.root, 'wedding-copy.json');
    copyFileSync(join(projects, stored), picked);

    const field = page.getByLabel('Open a project file');
    await field.fill(join(session.server.root, 'missing.json'));
    await page.getByRole('button', { name: 'Open', exact: true }).first().click();
    await page.getByRole('alert').getByText('The project could not be opened').waitFor();

    await field.fill(picked);
    await page.getByRole('button', { name: 'Open', exact: true }).first().click();
    await page.getByTestId('workspace').waitFor();
    await page.locator('[role="gridcell"]').nth(5).waitFor();
    await page.getByRole('button', { name: /Projects/ }).click();
  });

  it('removes a project from the list, and deletes its data only when asked to', async () => {
    const goneCard = page.getByRole('article', { name: 'Gone' });
    await goneCard.getByRole('button', { name: 'Remove…' }).click();
    let dialog = page.getByTestId('remove-dialog');
    await dialog.getByRole('button', { name: 'Remove from list' }).click();
    await goneCard.waitFor({ state: 'detached' });
    const gone = join(session.server.root, 'Gone');
    assert.equal((await api.get('/api/projects/stats', { source_directory: gone })).status, 200);

    const wedding = page.getByRole('article', { name: 'Wedding' });
    await wedding.getByRole('button', { name: 'Remove…' }).click();
    dialog = page.getByTestId('remove-dialog');
    await dialog.getByLabel('Also delete this project’s marks and albums from this computer').check();
    await dialog.getByText('will be lost for good', { exact: false }).waitFor();
    await dialog.getByRole('button', { name: 'Remove and delete data' }).click();
    await wedding.waitFor({ state: 'detached' });
    const shoot = join(session.server.home, 'Pictures', 'Shoot');
    assert.equal((await api.get('/api/projects/load', { source_directory: shoot })).status, 404);
    await page.getByText('No projects yet.').waitFor();
    assert.deepEqual(session.problems, []);
  });

  it('speaks Kannada and turns light, and keeps both after a reload', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    let settings = page.getByTestId('settings-dialog');
    await settings.getByLabel('Language').selectOption('kn');
    await settings.getByRole('heading', { name: 'ಸೆಟ್ಟಿಂಗ್‌ಗಳು' }).waitFor();
    await settings.getByLabel('ತಿಳಿ').check();
    await settings.getByRole('button', { name: 'ಮುಚ್ಚಿ' }).click();
    await page.getByRole('heading', { name: 'ಇತ್ತೀಚಿನ ಪ್ರಾಜೆಕ್ಟ್‌ಗಳು' }).waitFor();

    await page.reload();
    await page.getByRole('button', { name: 'ಹೊಸ ಪ್ರಾಜೆಕ್ಟ್', exact: false }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'kn');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(241, 243, 246)');
    const text = await page.evaluate(() => document.body.innerText);
    for (const english of ['Recent projects', 'New project', 'Open a project file', 'Settings', 'No projects yet']) {
      assert.ok(!text.includes(english), `"${english}" is still in English`);
    }
    const stored = (await api.get('/api/settings')).body;
    assert.equal(stored.language, 'kn');
    assert.equal(stored.theme, 'light');
    await screenshot(page, 'start-screen-kannada-light');

    await page.getByRole('button', { name: 'ಸೆಟ್ಟಿಂಗ್‌ಗಳು' }).click();
    settings = page.getByTestId('settings-dialog');
    await settings.getByLabel('ಭಾಷೆ').selectOption('en');
    await settings.getByRole('heading', { name: 'Settings' }).waitFor();
    await settings.getByLabel('Dark').check();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await settings.getByRole('button', { name: 'Close' }).click();
  });

  it('shows the thumbnail cache, clears it after asking, and replays the tour', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    const settings = page.getByTestId('settings-dialog');
    const stats = settings.getByTestId('cache-stats');
    await stats.waitFor();
    const { version } = (await api.get('/api/settings/version')).body;
    assert.match(version, /^\d+\.\d+\.\d+$/);
    assert.equal(await settings.getByTestId('app-version').textContent(), `Orvane ${version}`);
    const before = Number((await stats.textContent()).match(/\d+/)[0]);
    assert.ok(before > 0, 'the grids shown so far made thumbnails');

    await settings.getByRole('button', { name: 'Clear cache' }).click();
    await settings.getByText('Delete every cached thumbnail?', { exact: false }).waitFor();
    await settings.getByRole('button', { name: 'Clear cache' }).click();
    await settings.getByText(`${before} thumbnails deleted.`).waitFor();
    await stats.getByText('0 thumbnails, 0.00 MB of at most 1,000 MB').waitFor();
    assert.equal((await api.get('/api/settings/cache-stats')).body.file_count, 0);

    await settings.getByRole('button', { name: 'Show the tour again' }).click();
    const tour = page.getByTestId('tour');
    await tour.getByRole('heading', { name: 'Welcome to Orvane' }).waitFor();
    await tour.getByRole('button', { name: 'Skip' }).click();
    await tour.waitFor({ state: 'detached' });
    assert.deepEqual(session.problems, []);
  });
});
