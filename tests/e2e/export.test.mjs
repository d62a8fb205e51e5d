// The export as a photographer runs it, against the real backend: the dialog says what goes
// into which album folder, the folder is chosen with the folder browser, the copying shows
// its progress and lands on disk; a long export can be cancelled and keeps what it copied.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, renameSync, rmSync, symlinkSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { makeLargeShoot, SHOT } from './support/analysis_shoot.mjs';
import { createProject, openAnalysisSession } from './support/analysis_session.mjs';
import { api } from './support/orvane.mjs';
import { cell, openFromStart, settled } from './support/session.mjs';

const LARGE_SHOOT = 30_000;

async function addToAlbum(dir, path, album) {
  const body = { project_dir: dir, photo_path: path, album_name: album };
  const answer = await api.send('POST', '/api/photos/album', body);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
}

async function mark(dir, actions) {
  const answer = await api.send('POST', '/api/photos/batch-action', { project_dir: dir, actions });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
}

const listing = (folder) => readdirSync(folder).sort();
const number = (text) => Number(text.replace(/[^\d]/g, ''));

describe('export', () => {
  let session;
  let page;
  let exports;

  before(async () => {
    session = await openAnalysisSession();
    page = session.page;
    exports = join(session.server.home, 'Exports');
  });
  after(async () => session?.close());

  it('shows what goes where, copies with progress, and the files land in the album folders', async () => {
    const dir = session.shootDir;
    for (const path of [SHOT.smile, SHOT.eyesClosed, SHOT.street[0]]) await addToAlbum(dir, path, 'Portraits');
    for (const path of [SHOT.street[0], SHOT.mouthOpen]) await addToAlbum(dir, path, 'Street');
    await mark(dir, [
      { path: SHOT.mouthOpen, status: 'ignored' },
      { path: SHOT.scene[0], status: 'selected' },
    ]);
    await openFromStart(page, 'Wedding');
    // A photo selected elsewhere, in no album, is put in the default album when the project
    // is opened, and the page says so.
    await page.getByText('1 selected photo was put into Default Album, as it was in no album.').waitFor();
    // Selected here, in no album: the one photo for the "Selected" folder.
    await cell(page, SHOT.cup).click();
    await page.keyboard.press('p');
    await settled(page);

    await page.getByRole('button', { name: 'Export', exact: true }).click();
    const dialog = page.getByTestId('export-dialog');
    await dialog.getByText('Nothing to export yet', { exact: false }).waitFor({ state: 'detached' });
    const summary = dialog.getByTestId('export-summary');
    const folders = () =>
      summary.getByRole('listitem').evaluateAll((items) =>
        items.map((item) => [item.dataset.folder, item.querySelector('.count').textContent]),
      );
    // The ignored photo in Street stays out unless asked for.
    const ignored = dialog.getByTestId('export-ignored');
    await ignored.getByText('1 ignored photo is still in an album.').waitFor();
    assert.equal(await ignored.getByLabel('Leave them out', { exact: false }).isChecked(), true);
    assert.deepEqual(await folders(), [
      ['Default Album', '1 photo'],
      ['Portraits', '3 photos'],
      ['Street', '1 photo'],
      ['Selected', '1 photo'],
    ]);
    await dialog.getByText('5 photos · 6 files in all').waitFor();
    const start = dialog.getByRole('button', { name: 'Export', exact: true });
    assert.equal(await start.isDisabled(), true, 'no folder yet');

    // A relative path and the shoot folder are refused in words.
    const field = dialog.getByLabel('Export folder');
    await field.fill('Exports');
    await dialog.getByText('Choose a full folder path', { exact: false }).waitFor();
    for (const inside of [dir, join(dir, 'exports'), dirname(dir)]) {
      await field.fill(inside);
      await dialog.getByText(`The copies would land inside the shoot folder ${dir},`, { exact: false }).waitFor();
      assert.equal(await start.isDisabled(), true, inside);
    }

    // The folder browser: a new folder is entered once made, and Choose takes it.
    await dialog.getByRole('button', { name: 'Browse…' }).click();
    const browser = page.getByTestId('folder-browser');
    await browser.getByRole('button', { name: '⭐ Pictures (Photos)' }).click();
    await browser.getByRole('listbox', { name: 'Folders' }).getByRole('option', { name: 'Wedding' }).waitFor();
    await browser.getByRole('button', { name: 'Up one folder' }).click();
    await browser.getByRole('listbox', { name: 'Folders' }).getByRole('option', { name: 'Pictures' }).waitFor();
    await browser.getByRole('button', { name: 'New folder' }).click();
    await browser.getByPlaceholder('Name of the new folder').fill('Exports');
    await browser.getByRole('button', { name: 'Create', exact: true }).click();
    await browser.getByRole('list', { name: 'Location' }).getByRole('button', { name: 'Exports' }).waitFor();
    assert.equal(await browser.getByTestId('browser-choice').textContent(), exports);
    await browser.getByRole('button', { name: 'Choose this folder' }).click();
    await browser.waitFor({ state: 'hidden' });
    assert.equal(await field.inputValue(), exports);
    const root = join(exports, 'Wedding');
    await dialog.getByText(`The copies go into ${root}:`).first().waitFor();
    await screenshot(page, 'export-dialog');

    await start.click();
    const state = dialog.getByTestId('export-state');
    await state.and(page.locator('[data-state="done"]')).waitFor();
    await state.getByText(`5 files exported to ${root}.`).waitFor();
    const progress = dialog.getByTestId('export-progress');
    await progress.getByText('100 %').waitFor();
    await progress.getByText('5 of 5 files').waitFor();
    assert.equal(await progress.getByRole('progressbar').getAttribute('value'), '5');
    await screenshot(page, 'export-done');

    assert.deepEqual(listing(root), ['Default Album', 'Portraits', 'Selected', 'Street']);
    assert.deepEqual(listing(join(root, 'Default Album')), [SHOT.scene[0]]);
    assert.deepEqual(listing(join(root, 'Portraits')), [SHOT.street[0], SHOT.smile, SHOT.eyesClosed].sort());
    assert.deepEqual(listing(join(root, 'Street')), [SHOT.street[0]]);
    assert.deepEqual(listing(join(root, 'Selected')), [SHOT.cup]);
    assert.equal((await api.get('/api/settings')).body.export_directory, exports, 'the folder is remembered');

    // Asked for, the ignored photo goes with its album.
    await dialog.getByRole('button', { name: 'Export again' }).click();
    await ignored.getByLabel('Export them with their albums', { exact: false }).check();
    await dialog.getByText('6 photos · 7 files in all').waitFor();
    await start.click();
    await state.and(page.locator('[data-state="done"]')).waitFor();
    assert.deepEqual(listing(join(root, 'Street')), [SHOT.street[0], SHOT.mouthOpen].sort());
    assert.ok(readFileSync(join(root, 'Street', SHOT.mouthOpen)).equals(readFileSync(join(dir, SHOT.mouthOpen))));

    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'hidden' });
  });

  it('leaves out a photo ignored from the keyboard, even in an album', async () => {
    await cell(page, SHOT.smile).click();
    await page.keyboard.press('x');
    await settled(page);
    const root = join(exports, 'Wedding');
    rmSync(root, { recursive: true, force: true });
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    const dialog = page.getByTestId('export-dialog');
    await dialog.getByTestId('export-ignored').getByText('2 ignored photos are still in albums.').waitFor();
    await dialog.getByRole('button', { name: 'Export', exact: true }).click();
    await dialog.getByTestId('export-state').and(page.locator('[data-state="done"]')).waitFor();
    assert.deepEqual(listing(join(root, 'Portraits')), [SHOT.street[0], SHOT.eyesClosed].sort());
    await dialog.getByRole('button', { name: 'Close' }).click();
  });

  it('names a photo whose file is gone, copies the others, and never says all were exported', async () => {
    const root = join(exports, 'Wedding');
    rmSync(root, { recursive: true, force: true });
    const gone = SHOT.cup;
    renameSync(join(session.shootDir, gone), join(session.server.home, 'moved-away.jpg'));
    try {
      await page.getByRole('button', { name: 'Export', exact: true }).click();
      const dialog = page.getByTestId('export-dialog');
      await dialog.getByRole('button', { name: 'Export', exact: true }).click();
      const state = dialog.getByTestId('export-state');
      await state.and(page.locator('[data-state="incomplete"]')).waitFor();
      await state.getByText(`3 of 4 files exported to ${root}. 1 file could not be copied:`).waitFor();
      const failure = dialog.getByTestId('export-failures').getByRole('listitem');
      assert.equal(await failure.count(), 1);
      assert.match(await failure.textContent(), new RegExp(`${gone}\\s+The file is gone from its folder\\.`));
      assert.equal(await dialog.getByText('exported to', { exact: false }).filter({ hasText: '✓' }).count(), 0);
      await screenshot(page, 'export-incomplete');
      assert.equal(existsSync(join(root, 'Selected')), false, 'nothing was written for the photo that is gone');
      assert.deepEqual(listing(join(root, 'Portraits')), [SHOT.street[0], SHOT.eyesClosed].sort());
      await dialog.getByRole('button', { name: 'Close' }).click();
    } finally {
      renameSync(join(session.server.home, 'moved-away.jpg'), join(session.shootDir, gone));
    }
  });

  it('is refused by the backend when a link leads into the shoot folder', async () => {
    const link = join(session.server.home, 'ShootLink');
    symlinkSync(session.shootDir, link);
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    const dialog = page.getByTestId('export-dialog');
    await dialog.getByLabel('Export folder').fill(join(link, 'out'));
    await dialog.getByRole('button', { name: 'Export', exact: true }).click();
    await dialog.getByRole('alert').getByText('Choose a folder outside the shoot folder.', { exact: false }).waitFor();
    assert.equal(existsSync(join(session.shootDir, 'out')), false);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  });

  it('cancels a long export, says how far it got, and keeps the copies made so far', async () => {
    const dir = join(session.server.home, 'Pictures', 'Archive');
    const paths = makeLargeShoot(dir, LARGE_SHOOT);
    await createProject('Archive', dir);
    await mark(dir, paths.map((path) => ({ path, status: 'selected' })));
    await page.getByRole('button', { name: /Projects/ }).click();
    await openFromStart(page, 'Archive');

    await page.getByRole('button', { name: 'Export', exact: true }).click();
    const dialog = page.getByTestId('export-dialog');
    assert.equal(await dialog.getByLabel('Export folder').inputValue(), exports, 'the last folder is offered');
    await dialog.getByText('30,000 photos · 30,000 files in all').waitFor();
    await dialog.getByRole('button', { name: 'Export', exact: true }).click();

    const progress = dialog.getByTestId('export-progress');
    await progress.getByText(/^[1-9][\d,]* of 30,000 files$/).waitFor();
    // The bar, the percentage and the counts come from one status answer.
    const shown = (await progress.textContent()).trim();
    const [percent, running] = /^(\d+) %\s*([\d,]+) of 30,000 files$/.exec(shown).slice(1).map(number);
    assert.ok(Math.abs(percent - (running / LARGE_SHOOT) * 100) <= 0.5, shown);
    await dialog.getByRole('button', { name: 'Cancel export' }).click();
    const state = dialog.getByTestId('export-state');
    await state.and(page.locator('[data-state="cancelled"]')).waitFor();
    await screenshot(page, 'export-cancelled');
    const said = await state.textContent();
    const match = /^Export cancelled after ([\d,]+) of 30,000 files\. The copies made so far stay in (.+)\.$/.exec(
      said.trim(),
    );
    assert.ok(match, said);
    const copied = number(match[1]);
    assert.ok(copied > 0 && copied < LARGE_SHOOT, `stopped part way: ${copied}`);
    assert.equal(match[2], join(exports, 'Archive'));
    const written = listing(join(exports, 'Archive', 'Default Album'));
    assert.equal(written.length, copied, 'every photo counted was copied');
    assert.equal((await api.get('/api/projects/export/status', { project_dir: dir })).body.status, 'cancelled');

    // Another export can start from the same dialog.
    await dialog.getByRole('button', { name: 'Export again' }).click();
    await dialog.getByRole('button', { name: 'Export', exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(session.problems, []);
  });
});
