// Importing a card from the start screen, against the real backend: the card and the
// destinations are chosen, the naming is previewed, the copies land (shown as they come)
// and are verified, the report says so, culling starts on the new project, and the card's
// photos are deleted only when asked and confirmed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes, randomInt } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { api } from './support/orvane.mjs';
import { makeShoot } from './support/shoot.mjs';
import { gridReady, openSession } from './support/session.mjs';

const PHOTOS = 16;

// A card as a camera leaves it, every shot on 3 March 2025 at its own second.
function makeCard(card) {
  const folder = join(card, 'DCIM', '100CANON');
  mkdirSync(folder, { recursive: true });
  const names = makeShoot(folder, PHOTOS).map((path) => path.split('/').pop());
  // The shoot's last photo sits in a sub-folder of its own; a camera would number on.
  execFileSync('mv', [join(folder, 'day2', names.at(-1)), folder]);
  execFileSync('rmdir', [join(folder, 'day2')]);
  names.forEach((name, k) => {
    const time = `2025:03:03 10:${String(10 + k).padStart(2, '0')}:00`;
    execFileSync('exiftool', ['-q', '-q', '-overwrite_original', `-DateTimeOriginal=${time}`, '-Model=EOS R8', join(folder, name)]);
  });
  return names;
}

const digest = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

async function ingestStatus() {
  return (await api.get('/api/ingest/status')).body;
}

async function until(done, what) {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const status = await ingestStatus();
    if (done(status)) return status;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(status)}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const filesBelow = (folder) =>
  readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(folder.length + 1))
    .sort();

describe('import from card', () => {
  let session;
  let page;
  let card;
  let primary;
  let backup;

  before(async () => {
    session = await openSession({ project: null, photos: 1 });
    page = session.page;
    card = join(session.server.home, 'Card');
    primary = join(session.server.home, 'Pictures', 'Archive');
    backup = join(session.server.home, 'Backup');
    for (const folder of [primary, backup]) mkdirSync(folder, { recursive: true });
    makeCard(card);
  });
  after(async () => session?.close());

  it('previews, copies with verification, reports, opens the project and deletes the card when asked', async () => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Import from card…' }).click();
    const dialog = page.getByTestId('ingest-dialog');
    await dialog.getByLabel('Another folder').fill(card);
    await dialog.getByLabel('Destination').fill(primary);
    await dialog.getByLabel('Backup (optional)').fill(backup);
    await dialog.getByLabel('Job code').fill('Gala');
    await dialog.getByLabel('File name').fill('{YYYYMMDD}-{HHMMSS}-{seq:3}');
    await dialog.getByText('Caption for the sidecars (optional)').click();
    await dialog.getByLabel('Creator').fill('Ana Smith');
    await dialog.getByLabel('Keywords (comma-separated)').fill('gala, night');
    const start = dialog.getByRole('button', { name: 'Start import' });
    assert.equal(await start.isDisabled(), true, 'no preview yet');

    await dialog.getByRole('button', { name: 'Preview' }).click();
    const preview = dialog.getByTestId('ingest-preview');
    await preview.getByText(`${PHOTOS} shots, ${PHOTOS} files`).waitFor();
    await preview.getByText('2025/2025-03-03 Gala/20250303-101000-001.JPG').waitFor();
    // Changing the naming asks for a new preview.
    await dialog.getByLabel('First number').fill('5');
    await preview.waitFor({ state: 'detached' });
    await dialog.getByRole('button', { name: 'Preview' }).click();
    await dialog.getByTestId('ingest-preview').getByText('20250303-101000-005.JPG', { exact: false }).waitFor();
    // A look for cards that finds the same ones keeps the preview.
    const looked = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/ingest/sources');
    await dialog.getByRole('button', { name: 'Look again' }).click();
    await looked;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await start.isDisabled(), false, 'the preview was dropped by a look for cards');

    await start.click();
    const progress = dialog.getByTestId('ingest-progress');
    await progress.waitFor();
    const report = dialog.getByTestId('ingest-report');
    await report.getByText('Import finished: every file verified.').waitFor({ timeout: 60_000 });
    for (const destination of await dialog.getByTestId('ingest-destination').all())
      await destination.getByText(`${PHOTOS} of ${PHOTOS} files`, { exact: false }).waitFor();
    // The copies that landed are shown from their thumbnails.
    const landed = dialog.getByTestId('ingest-landed').getByRole('img');
    assert.equal(await landed.count(), PHOTOS);
    await landed.last().evaluate((image) => image.decode());
    await screenshot(page, 'ingest-report');

    const expected = Array.from({ length: PHOTOS }, (_, k) =>
      `2025/2025-03-03 Gala/20250303-10${String(10 + k).padStart(2, '0')}00-${String(5 + k).padStart(3, '0')}.JPG`,
    );
    // Each copy has its sidecar with the caption; the photo files are the card's.
    const withSidecars = expected.flatMap((name) => [name, name.replace(/\.JPG$/, '.xmp')]).sort();
    assert.deepEqual(filesBelow(primary), withSidecars);
    assert.deepEqual(filesBelow(backup), withSidecars);
    const [caption] = JSON.parse(
      execFileSync('exiftool', ['-j', '-XMP-dc:Creator', '-XMP-dc:Subject', join(backup, withSidecars[1])], { encoding: 'utf8' }),
    );
    assert.deepEqual([[].concat(caption.Creator), caption.Subject], [['Ana Smith'], ['gala', 'night']]);

    // Deleting asks first, and only then empties the card.
    await report.getByRole('button', { name: 'Delete the photos from the card…' }).click();
    await report.getByText(`Delete the ${PHOTOS} photos from the card?`, { exact: false }).waitFor();
    assert.equal(filesBelow(card).length, PHOTOS);
    await report.getByRole('button', { name: 'Delete from card' }).click();
    await report.getByTestId('ingest-deleted').getByText(`${PHOTOS} photos deleted from the card.`).waitFor();
    assert.deepEqual(filesBelow(card), []);

    // Culling starts once the project has taken in the last photos.
    await dialog.getByTestId('ingest-culling').waitFor({ state: 'detached', timeout: 60_000 });
    await dialog.getByRole('button', { name: 'Start culling' }).click();
    await gridReady(page);
    assert.equal(await page.locator('[role="gridcell"]').count(), PHOTOS);
    assert.equal(await page.locator(`[role="gridcell"][data-path="${expected[0]}"]`).count(), 1);
    assert.deepEqual(session.problems, []);
  });

  // A workspace open on the project while a second import of the card lands: the new
  // photos join its grid without the project being opened again, in capture order
  // although their names sort first.
  it('fills an open workspace with the photos an import lands', async () => {
    const card3 = join(session.server.home, 'Card3');
    const archive = join(session.server.home, 'Archive3');
    mkdirSync(archive, { recursive: true });
    const landOnCard = (names, hour) => {
      const scratch = join(session.server.home, `scratch-${hour}`);
      const folder = join(card3, 'DCIM', '100CANON');
      mkdirSync(folder, { recursive: true });
      makeShoot(scratch, names.length).forEach((path, k) => {
        const target = join(folder, names[k]);
        execFileSync('mv', [join(scratch, path), target]);
        execFileSync('exiftool', ['-q', '-q', '-overwrite_original', `-DateTimeOriginal=2025:03:04 ${hour}:0${k}:00`, target]);
      });
    };
    const ingest = async () => {
      const request = {
        sources: [card3], primary: archive, backup: '',
        folder_template: '{job}', name_template: '{original}', job_code: 'Day', first_sequence: 1,
      };
      const started = await api.send('POST', '/api/ingest/start', request);
      assert.equal(started.status, 200, JSON.stringify(started.body));
    };
    const first = ['IMG_0001.JPG', 'IMG_0002.JPG', 'IMG_0003.JPG'];
    const later = ['A_0001.JPG', 'A_0002.JPG', 'A_0003.JPG', 'A_0004.JPG'];
    const copied = (names) => names.map((name) => `Day/${name}`);
    landOnCard(first, '09');
    await ingest();
    await until((status) => status.ingest === 'done' && status.culling === 'done', 'the first import never ended');

    await page.goto(`/project?${new URLSearchParams({ dir: archive })}`);
    await gridReady(page);
    const shownPaths = () => page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((cell) => cell.dataset.path));
    assert.deepEqual(await shownPaths(), copied(first));
    const reopened = [];
    page.on('request', (request) => {
      if (request.url().includes('/api/projects/load')) reopened.push(request.url());
    });

    landOnCard(later, '11');
    await ingest();
    const expected = copied([...first, ...later]);
    await page
      .waitForFunction(
        (wanted) => [...document.querySelectorAll('[role="gridcell"]')].map((cell) => cell.dataset.path).join() === wanted,
        expected.join(),
        { timeout: 30_000 },
      )
      .catch(async () => assert.fail(`the grid shows ${JSON.stringify(await shownPaths())}`));
    await until((status) => status.ingest === 'done' && status.culling === 'done', 'the second import never ended');
    assert.deepEqual(reopened, [], 'the project was opened again');
    await page.getByTestId('photo-sort').selectOption('name');
    assert.deepEqual(await shownPaths(), copied([...later, ...first]));
    assert.deepEqual(session.problems, []);
  });

  // The real program killed with SIGKILL in the middle of an ingest: started again, it says
  // what was verified, and a resume leaves every card file exactly once in each destination,
  // none under a temporary name.
  it('resumes an ingest after the program was killed in the middle of it', async () => {
    const card2 = join(session.server.home, 'Card2');
    const folder = join(card2, 'DCIM', '100CANON');
    mkdirSync(folder, { recursive: true });
    const COUNT = 60;
    for (let k = 0; k < COUNT; k++) writeFileSync(join(folder, `IMG_${String(k + 1).padStart(4, '0')}.JPG`), randomBytes(4_000_000));
    const archive = join(session.server.home, 'Archive2');
    const spare = join(session.server.home, 'Backup2');
    for (const destination of [archive, spare]) mkdirSync(destination, { recursive: true });
    const request = {
      sources: [card2], primary: archive, backup: spare,
      folder_template: '{job}', name_template: '{original}', job_code: 'Killed', first_sequence: 1,
    };
    assert.equal((await api.send('POST', '/api/ingest/start', request)).status, 200);
    const moment = randomInt(1, COUNT / 2);
    await until((status) => (status.destinations?.[0].files_done ?? 0) >= moment, `never reached ${moment} files`);
    await session.server.killAndRestart();

    const offered = await ingestStatus();
    assert.equal(offered.ingest, 'interrupted', `killed after ${moment} files: ${JSON.stringify(offered)}`);
    assert.ok(offered.verified[0].files >= moment, JSON.stringify(offered.verified));

    // The start screen says so, with what was verified, and the dialog resumes it.
    await page.goto('/');
    const notice = page.getByTestId('ingest-resume-notice');
    await notice.getByText(`${offered.verified[0].files} files verified in ${archive}`).waitFor();
    await notice.getByText(`${offered.verified[1].files} files verified in ${spare}`).waitFor();
    await screenshot(page, 'ingest-interrupted');
    await notice.getByRole('button', { name: 'Resume import…' }).click();
    const dialog = page.getByTestId('ingest-dialog');
    await dialog.getByTestId('ingest-interrupted').getByRole('button', { name: 'Resume' }).click();
    await dialog.getByTestId('ingest-report').getByText('Import finished: every file verified.').waitFor({ timeout: 60_000 });
    const done = await ingestStatus();
    assert.equal(done.ingest, 'done', JSON.stringify(done));

    const cardDigests = readdirSync(folder).map((name) => digest(join(folder, name))).sort();
    for (const destination of [archive, spare]) {
      const names = filesBelow(destination);
      assert.deepEqual(names.filter((name) => name.endsWith('.tmp')), [], `killed after ${moment} files`);
      assert.deepEqual(names.map((name) => digest(join(destination, name))).sort(), cardDigests, `killed after ${moment} files`);
    }
  });
});
