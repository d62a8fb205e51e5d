// Culling a shoot with the keyboard and the mouse, with every change written at once
// (auto-sync on): marks, auto-advance, the loupe, multi-selection, filters, album keys,
// the help overlay, a refused change, and a reload that finds everything as it was left.
import assert from 'node:assert/strict';
import { readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { api } from './support/orvane.mjs';
import {
  cell,
  cursorPath,
  gridReady,
  openSessionInGrid,
  settled,
  shownStatuses,
  storedFile,
  storedProject,
  storedStatuses,
} from './support/session.mjs';

describe('culling with auto-sync', () => {
  let session, page, paths;
  before(async () => ({ page, paths } = session = await openSessionInGrid()));
  after(async () => session?.close());
  // Each case starts from the grid, whatever the one before it left open.
  afterEach(async () => {
    if (await page.getByTestId('loupe').count()) await page.keyboard.press('Escape');
  });

  it('marks with P, X and U, moving on after each mark', async () => {
    assert.equal(await page.locator('[role="gridcell"]').count(), paths.length);
    assert.equal(await cursorPath(page), paths[0]);

    await page.keyboard.press('p');
    assert.equal(await cursorPath(page), paths[1]);
    await page.keyboard.press('x');
    assert.equal(await cursorPath(page), paths[2]);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('u');
    assert.equal(await cursorPath(page), paths[2]);
    await page.keyboard.press('x');
    await settled(page);

    const expected = { [paths[0]]: 'selected', [paths[1]]: 'pending', [paths[2]]: 'ignored' };
    const shown = await shownStatuses(page);
    const stored = await storedStatuses(session.shootDir);
    for (const [path, status] of Object.entries(expected)) {
      assert.equal(shown[path], status, `${path} on the page`);
      assert.equal(stored[path], status, `${path} on disk`);
    }
    const counts = page.getByRole('banner').getByRole('list', { name: 'Photos by status' });
    assert.match(await counts.textContent(), /1\s*1\s*10\s*12 photos/);
  });

  it('moves by rows with the arrows and opens the loupe with Space, back with Esc', async () => {
    const columns = await page.locator('[role="row"]').first().locator('[role="gridcell"]').count();
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    assert.equal(await cursorPath(page), paths[Math.min(columns, paths.length - 1)]);
    await page.keyboard.press('Home');

    await page.keyboard.press(' ');
    const loupe = page.getByTestId('loupe');
    await loupe.waitFor();
    await loupe.getByText(`1 of ${paths.length}`).waitFor();
    await loupe.locator('.stage img').waitFor();
    await page.keyboard.press('ArrowRight');
    await loupe.getByText(`2 of ${paths.length}`).waitFor();
    await page.keyboard.press('p');
    await loupe.getByText(`3 of ${paths.length}`).waitFor();
    await screenshot(page, 'loupe');

    await page.keyboard.press('Escape');
    await page.getByTestId('grid').waitFor();
    assert.equal(await page.getByTestId('loupe').count(), 0);
    await page.keyboard.press('Enter');
    await loupe.waitFor();
    await page.keyboard.press('Escape');
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[paths[1]], 'selected');
  });

  it('shows the grid image in the loupe until the large one has come', async () => {
    const large = (url) => url.pathname === '/api/photos/thumbnail' && url.searchParams.get('size') === '2048';
    const held = [];
    await page.route(large, (route) => held.push(route));
    const shown = (width) =>
      page.waitForFunction((expected) => {
        const image = document.querySelector('[data-testid="loupe"] .stage img');
        return image && !image.hidden && image.complete && image.naturalWidth === expected;
      }, width);
    // A landscape photo: its grid image is 512 wide, the large one 2048.
    const asked = page.waitForRequest((request) => large(new URL(request.url())));
    await cell(page, paths[9]).click();
    await page.keyboard.press(' ');
    await asked;
    await shown(512);
    assert.ok(held.length > 0, 'the large image is still on its way');
    for (const route of held) await route.continue();
    await page.unroute(large);
    await shown(2048);
  });

  it('chooses with click, Shift-click, Ctrl-click and Ctrl+A, and marks the whole choice', async () => {
    await cell(page, paths[3]).click();
    await cell(page, paths[6]).click({ modifiers: ['Shift'] });
    await cell(page, paths[8]).click({ modifiers: ['Control'] });
    const bar = page.getByTestId('choice-bar');
    await bar.getByText('5 photos chosen').waitFor();
    await page.keyboard.press('x');
    await settled(page);
    const chosen = [3, 4, 5, 6, 8].map((k) => paths[k]);
    const stored = await storedStatuses(session.shootDir);
    for (const path of chosen) assert.equal(stored[path], 'ignored', path);
    assert.equal(stored[paths[7]], 'pending');

    // Ctrl-click takes one away again.
    await cell(page, paths[8]).click({ modifiers: ['Control'] });
    await bar.getByText('4 photos chosen').waitFor();
    await bar.getByRole('button', { name: /Pending/ }).click();
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[paths[3]], 'pending');
    assert.equal((await storedStatuses(session.shootDir))[paths[8]], 'ignored');

    await page.keyboard.press('Control+a');
    await bar.getByText(`${paths.length} photos chosen`).waitFor();
    await screenshot(page, 'grid-choice');
    await page.keyboard.press('Escape');
    await bar.waitFor({ state: 'detached' });
  });

  it('puts the photo in the album of key 1 and takes it out again', async () => {
    await cell(page, paths[9]).click();
    await page.keyboard.press('1');
    await settled(page);
    let stored = (await storedProject(session.shootDir)).photos[paths[9]];
    assert.deepEqual(stored.albums, ['Default Album']);
    assert.equal(stored.status, 'selected');
    assert.equal(await cell(page, paths[9]).locator('.dot[title="Default Album"]').count(), 1);

    await page.keyboard.press('1');
    await settled(page);
    // Read from the file itself: loading gives a selected photo without albums the first one.
    stored = storedFile(session.server, session.shootDir).photos[paths[9]];
    assert.deepEqual(stored.albums, []);
    assert.equal(await cell(page, paths[9]).locator('.dot[title="Default Album"]').count(), 0);
  });

  it('filters by status and by album, and a mark that leaves the filter shows the next photo', async () => {
    const filters = page.getByRole('navigation', { name: 'Show' });
    await filters.getByRole('button', { name: /Pending/ }).click();
    const pending = Object.entries(await storedStatuses(session.shootDir))
      .filter(([, status]) => status === 'pending')
      .map(([path]) => path);
    assert.equal(await page.locator('[role="gridcell"]').count(), pending.length);

    const first = await cursorPath(page);
    await page.keyboard.press('p');
    await settled(page);
    assert.equal(await page.locator('[role="gridcell"]').count(), pending.length - 1);
    assert.notEqual(await cursorPath(page), first);

    await filters.getByRole('button', { name: /Selected/ }).click();
    const selected = Object.values(await storedStatuses(session.shootDir)).filter((s) => s === 'selected');
    assert.equal(await page.locator('[role="gridcell"]').count(), selected.length);
    assert.ok(Object.values(await shownStatuses(page)).every((status) => status === 'selected'));

    await filters.getByRole('button', { name: /Default Album/ }).click();
    await page.getByText('No photo matches this filter.').waitFor();
    await page.getByRole('button', { name: 'Show all photos' }).click();
    assert.equal(await page.locator('[role="gridcell"]').count(), paths.length);
  });

  it('lists every shortcut in the help overlay', async () => {
    await page.keyboard.press('?');
    const help = page.getByTestId('help-overlay');
    await help.getByRole('heading', { name: 'Keyboard shortcuts' }).waitFor();
    for (const text of ['Select the photo', 'Ignore', 'Back to pending', 'Open the loupe', 'Put the photo in the album']) {
      await help.getByText(text, { exact: false }).first().waitFor();
    }
    await page.keyboard.press('Escape');
    await help.waitFor({ state: 'detached' });
  });

  it('finds the marks and the last photo looked at again after a reload', async () => {
    await cell(page, paths[7]).click();
    await page.keyboard.press('ArrowRight');
    const looked = await cursorPath(page);
    await page.waitForTimeout(1600);
    const before = await shownStatuses(page);
    await screenshot(page, 'grid');

    await page.reload();
    await gridReady(page);
    assert.deepEqual(await shownStatuses(page), before);
    assert.deepEqual(await storedStatuses(session.shootDir), before);
    assert.equal(await cursorPath(page), looked);
  });

  it('puts a mark back and says so when the backend refuses it', async () => {
    const target = paths[10];
    await cell(page, target).click();
    const status = (await shownStatuses(page))[target];
    assert.equal(status, 'pending');
    // The project's file vanishes from under the page.
    const projects = join(session.server.appdata, 'Orvane', 'projects');
    const [file] = readdirSync(projects).filter((name) => name.endsWith('.json'));
    renameSync(join(projects, file), join(projects, `${file}.away`));

    await page.keyboard.press('p');
    const alert = page.getByRole('alert');
    await alert.getByText(`The mark on ${target.split('/').pop()} was not saved and has been put back`).waitFor();
    await alert.getByText('Project configuration file not found.').waitFor();
    await settled(page);
    assert.equal((await shownStatuses(page))[target], 'pending');

    renameSync(join(projects, `${file}.away`), join(projects, file));
    await alert.getByRole('button', { name: 'Dismiss' }).click();
    await cell(page, target).click();
    await page.keyboard.press('p');
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[target], 'selected');
    assert.equal((await api.get('/api/settings')).body.auto_sync, true);
    assert.deepEqual(session.problems, []);
  });

  it('creates an album in a colour of the palette and fills it with its key', async () => {
    const albums = page.getByRole('region', { name: 'Albums' });
    await albums.getByRole('button', { name: /New/ }).click();
    await albums.getByLabel('Album name').fill('Family');
    await albums.getByRole('radiogroup', { name: 'Colour' }).getByRole('radio', { name: '#EC4899' }).click();
    await albums.getByRole('button', { name: 'Create', exact: true }).click();
    await albums.getByTestId('album-row').filter({ hasText: 'Family' }).waitFor();
    await settled(page);
    let stored = await storedProject(session.shootDir);
    assert.deepEqual(Object.keys(stored.albums), ['Default Album', 'Family']);
    assert.equal(stored.albums.Family.color, '#EC4899');

    await cell(page, paths[4]).click();
    await page.keyboard.press('2');
    await cell(page, paths[5]).click();
    await page.keyboard.press('2');
    await settled(page);
    stored = await storedProject(session.shootDir);
    assert.deepEqual(stored.photos[paths[4]].albums, ['Family']);
    assert.deepEqual(stored.photos[paths[5]].albums, ['Family']);
    const row = albums.getByTestId('album-row').filter({ hasText: 'Family' });
    assert.equal((await row.locator('.count').textContent()).trim(), '2');

    const filters = page.getByRole('navigation', { name: 'Show' });
    await filters.getByRole('button', { name: /Family/ }).click();
    assert.equal(await page.locator('[role="gridcell"]').count(), 2);
    await filters.getByRole('button', { name: /All photos/ }).click();
  });

  it('renames and deletes an album through a whole-document save', async () => {
    const albums = page.getByRole('region', { name: 'Albums' });
    await albums.getByRole('button', { name: 'Rename Family' }).click();
    await albums.getByLabel('New name for Family').fill('Default album');
    await page.keyboard.press('Enter');
    await albums.getByText('There is already an album called Default album.').waitFor();
    await albums.getByLabel('New name for Family').fill('Familia');
    await page.keyboard.press('Enter');
    await albums.getByTestId('album-row').filter({ hasText: 'Familia' }).waitFor();
    await settled(page);
    let stored = await storedProject(session.shootDir);
    assert.deepEqual(Object.keys(stored.albums), ['Default Album', 'Familia']);
    assert.equal(stored.albums.Familia.color, '#EC4899');
    assert.deepEqual(stored.photos[paths[4]].albums, ['Familia']);

    await albums.getByRole('button', { name: 'Delete Familia' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete the album Familia?' });
    await dialog.getByText('2 photos are in Familia.', { exact: false }).waitFor();
    await dialog.getByRole('button', { name: 'Delete album' }).click();
    await albums.getByTestId('album-row').filter({ hasText: 'Familia' }).waitFor({ state: 'detached' });
    await settled(page);
    stored = await storedProject(session.shootDir);
    assert.deepEqual(Object.keys(stored.albums), ['Default Album']);
    assert.equal(stored.photos[paths[4]].status, 'selected');
    assert.ok(!stored.photos[paths[4]].albums.includes('Familia'));

    await page.reload();
    await gridReady(page);
    assert.equal(await albums.getByTestId('album-row').count(), 1);
    assert.deepEqual(session.problems, []);
  });
});
