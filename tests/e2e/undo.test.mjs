// Undo and redo as a photographer uses them, each step checked in the project file: one
// mark, a batch of a thousand with the toast's Undo, album keys, an album rename, keep-best
// of every burst, a long history, and a change the backend refused.
import assert from 'node:assert/strict';
import { readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { makeLargeShoot } from './support/analysis_shoot.mjs';
import { createProject, openAnalysisSession } from './support/analysis_session.mjs';
import { api } from './support/orvane.mjs';
import {
  cell,
  cursorPath,
  gridReady,
  openFromStart,
  openSession,
  openSessionInGrid,
  settled,
  storedProject,
  storedStatuses,
} from './support/session.mjs';

const UNDO = 'Control+z';
const REDO = 'Control+Shift+z';

async function press(page, keys) {
  await page.keyboard.press(keys);
  await settled(page);
}

describe('undo and redo', () => {
  let session, page, paths;
  before(async () => {
    ({ page, paths } = session = await openSessionInGrid());
    await api.send('PUT', '/api/settings', { has_seen_tour: true, auto_sync: true, auto_advance: false });
    await page.reload();
    await gridReady(page);
  });
  after(async () => session?.close());

  it('undoes and redoes one mark with Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y', async () => {
    const photo = paths[2];
    await cell(page, photo).click();
    const steps = [
      ['x', 'ignored'],
      [UNDO, 'pending'],
      [REDO, 'ignored'],
      [UNDO, 'pending'],
      ['Control+y', 'ignored'],
      // Nothing left to redo: the key changes nothing.
      ['Control+y', 'ignored'],
    ];
    for (const [keys, status] of steps) {
      await press(page, keys);
      assert.equal((await storedStatuses(session.shootDir))[photo], status, `after ${keys}`);
      assert.equal(await cell(page, photo).getAttribute('data-status'), status, `shown after ${keys}`);
    }
  });

  it('lists undo and redo in the help overlay', async () => {
    await page.keyboard.press('?');
    const help = page.getByTestId('help-overlay');
    await help.getByText('Undo the last change', { exact: false }).waitFor();
    await help.getByText('Ctrl/⌘ Shift Z').waitFor();
    await help.getByText('Ctrl Y').waitFor();
    await page.keyboard.press('?');
    await help.waitFor({ state: 'detached' });
  });

  it('takes an album key back, with the mark the photo had before', async () => {
    const photo = paths[5];
    await cell(page, photo).click();
    await press(page, 'x');
    await press(page, '1');
    let stored = (await storedProject(session.shootDir)).photos[photo];
    assert.deepEqual([stored.status, stored.albums], ['selected', ['Default Album']]);
    await press(page, UNDO);
    stored = (await storedProject(session.shootDir)).photos[photo];
    assert.deepEqual([stored.status, stored.albums], ['ignored', []]);
    await press(page, REDO);
    stored = (await storedProject(session.shootDir)).photos[photo];
    assert.deepEqual([stored.status, stored.albums], ['selected', ['Default Album']]);
  });

  it('undoes an album rename', async () => {
    const albums = page.getByRole('region', { name: 'Albums' });
    await albums.getByRole('button', { name: 'Rename Default Album' }).click();
    await albums.getByLabel('New name for Default Album').fill('Family');
    await page.keyboard.press('Enter');
    await albums.getByTestId('album-row').filter({ hasText: 'Family' }).waitFor();
    await settled(page);
    const member = paths[5];
    const stored = async () => {
      const project = await storedProject(session.shootDir);
      return [Object.keys(project.albums), project.photos[member].albums];
    };
    assert.deepEqual(await stored(), [['Family'], ['Family']]);
    await cell(page, paths[0]).click();
    await press(page, UNDO);
    await albums.getByTestId('album-row').filter({ hasText: 'Default Album' }).waitFor();
    assert.deepEqual(await stored(), [['Default Album'], ['Default Album']]);
    await press(page, REDO);
    assert.deepEqual(await stored(), [['Family'], ['Family']]);
    await press(page, UNDO);
  });

  it('keeps more than 200 steps', async () => {
    const photo = paths[7];
    await cell(page, photo).click();
    // After k marks the photo is CYCLE[(k - 1) % 3]; a short history would stop early.
    const CYCLE = ['p', 'x', 'u'];
    const STATUS = { p: 'selected', x: 'ignored', u: 'pending' };
    const MARKS = 205;
    for (let k = 0; k < MARKS; k++) await page.keyboard.press(CYCLE[k % 3]);
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[photo], STATUS[CYCLE[(MARKS - 1) % 3]]);
    for (let k = 0; k < 200; k++) await page.keyboard.press(UNDO);
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[photo], STATUS[CYCLE[(MARKS - 201) % 3]]);
  });

  it('leaves a refused change out of the history', async () => {
    const [accepted, refused] = [paths[8], paths[9]];
    await cell(page, accepted).click();
    await press(page, 'p');
    const projects = join(session.server.appdata, 'Orvane', 'projects');
    const [file] = readdirSync(projects).filter((name) => name.endsWith('.json'));
    renameSync(join(projects, file), join(projects, `${file}.away`));
    await cell(page, refused).click();
    await press(page, 'x');
    const alert = page.getByRole('alert');
    await alert.getByText('Project configuration file not found.').waitFor();
    renameSync(join(projects, `${file}.away`), join(projects, file));
    await alert.getByRole('button', { name: 'Dismiss' }).click();

    // The next undo takes back the accepted mark, not the refused one.
    await press(page, UNDO);
    const stored = await storedStatuses(session.shootDir);
    assert.equal(stored[accepted], 'pending');
    assert.equal(stored[refused], 'pending');
    assert.deepEqual(session.problems, []);
  });
});

describe('undo of many photos at once', () => {
  const COUNT = 1000;
  let session, page, paths;
  before(async () => {
    session = await openSession({ photos: 0, project: null });
    page = session.page;
    paths = makeLargeShoot(session.shootDir, COUNT);
    await createProject('Shoot', session.shootDir);
    await openFromStart(page);
  });
  after(async () => session?.close());

  const countOf = async (status) =>
    Object.values(await storedStatuses(session.shootDir)).filter((stored) => stored === status).length;

  it('ignores a thousand photos, says so with an Undo, and takes them all back', async () => {
    await page.keyboard.press('Control+a');
    await press(page, 'x');
    assert.equal(await countOf('ignored'), COUNT);
    const toast = page.getByRole('status').filter({ hasText: '1,000 photos ignored' });
    await toast.getByRole('button', { name: 'Undo' }).waitFor();
    await screenshot(page, 'undo-toast');
    await toast.getByRole('button', { name: 'Undo' }).click();
    await settled(page);
    assert.equal(await countOf('pending'), COUNT);
    assert.equal(await cell(page, paths[0]).getAttribute('data-status'), 'pending');
    await press(page, REDO);
    assert.equal(await countOf('ignored'), COUNT);
    await press(page, UNDO);
    assert.equal(await countOf('pending'), COUNT);
    assert.deepEqual(session.problems, []);
  });

  // Whether the photo's cell lies wholly inside the grid's visible part.
  const inView = (path) =>
    page.evaluate((wanted) => {
      const grid = document.querySelector('[data-testid="grid"]')?.getBoundingClientRect();
      const shown = document.querySelector(`[role="gridcell"][data-path="${CSS.escape(wanted)}"]`);
      const box = shown?.getBoundingClientRect();
      return !!grid && !!box && box.top >= grid.top && box.bottom <= grid.bottom;
    }, path);

  it('brings the photo of an undone change into view and says what it undid, or that nothing was left', async () => {
    await page.keyboard.press('End');
    const far = await cursorPath(page);
    const name = far.slice(far.lastIndexOf('/') + 1);
    await press(page, 'x');
    await page.keyboard.press('Home');
    await page.waitForFunction((wanted) => {
      const grid = document.querySelector('[data-testid="grid"]')?.getBoundingClientRect();
      const box = document.querySelector(`[role="gridcell"][data-path="${CSS.escape(wanted)}"]`)?.getBoundingClientRect();
      return !box || (grid && box.top >= grid.bottom);
    }, far);
    assert.equal(await inView(far), false, 'the marked photo is off screen before the undo');

    await press(page, UNDO);
    await page.getByRole('status').filter({ hasText: `Undone: ${name} back to Pending` }).waitFor();
    await page.waitForFunction((wanted) => document.querySelector(`[role="gridcell"][data-path="${CSS.escape(wanted)}"]`), far);
    await page.waitForFunction(
      (wanted) => {
        const grid = document.querySelector('[data-testid="grid"]').getBoundingClientRect();
        const box = document.querySelector(`[role="gridcell"][data-path="${CSS.escape(wanted)}"]`).getBoundingClientRect();
        return box.top >= grid.top && box.bottom <= grid.bottom;
      },
      far,
    );
    assert.equal(await cursorPath(page), far);
    assert.equal((await storedStatuses(session.shootDir))[far], 'pending');
    await screenshot(page, 'undo-off-screen');

    await press(page, REDO);
    await page.getByRole('status').filter({ hasText: `Redone: ${name} to Ignored` }).waitFor();
    // After a reload there is nothing to undo, and the page says so.
    await page.reload();
    await gridReady(page);
    await page.keyboard.press(UNDO);
    await page.getByRole('status').filter({ hasText: 'Nothing to undo' }).waitFor();
    assert.equal((await storedStatuses(session.shootDir))[far], 'ignored');
  });

  it('keeps its notices clear of the choice bar', async () => {
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    const bar = page.getByTestId('choice-bar');
    await bar.waitFor();
    await press(page, 'p');
    const toast = page.getByRole('status').filter({ hasText: '3 photos selected' });
    await toast.waitFor();
    const [a, b] = [await bar.boundingBox(), await toast.boundingBox()];
    const apart = a.y >= b.y + b.height || b.y >= a.y + a.height || a.x >= b.x + b.width || b.x >= a.x + a.width;
    assert.ok(apart, `the notice ${JSON.stringify(b)} covers the choice bar ${JSON.stringify(a)}`);
    await press(page, UNDO);
  });
});

describe('undo of keep-best', () => {
  let session, page;
  before(async () => {
    session = await openAnalysisSession();
    page = session.page;
    await openFromStart(page, 'Wedding');
  });
  after(async () => session?.close());

  it('takes back keep-best of every burst, the best shots kept', async () => {
    const before = await storedStatuses(session.shootDir);
    await page.keyboard.press('b');
    const view = page.getByTestId('burst-view');
    await view.getByText('2 bursts, 5 photos').waitFor();
    await view.getByRole('button', { name: 'Keep the best of every burst' }).click();
    const toast = page.getByRole('status').filter({ hasText: 'Kept the best shot of 2 bursts: 3 photos ignored, 2 photos selected.' });
    await toast.getByRole('button', { name: 'Undo' }).waitFor();
    await settled(page);
    const kept = await storedStatuses(session.shootDir);
    assert.equal(Object.values(kept).filter((status) => status === 'ignored').length, 3);

    await press(page, UNDO);
    assert.deepEqual(await storedStatuses(session.shootDir), before);
    const { photos } = await storedProject(session.shootDir);
    assert.equal(Object.values(photos).filter((photo) => photo.metrics.is_best_shot).length, 2, 'best shots kept');
    await press(page, REDO);
    assert.deepEqual(await storedStatuses(session.shootDir), kept);
    assert.deepEqual(session.problems, []);
  });
});
