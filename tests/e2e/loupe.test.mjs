// The loupe's inspection views on camera-sized photos, against the real executable: 100 %
// at the pointer showing the original's own pixels, the look kept from photo to photo,
// zoom to faces, three photos compared in step, four opened whole and two by two, and full
// screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SCREENSHOTS, screenshot } from './support/browser.mjs';
import { api } from './support/orvane.mjs';
import { openFromStart, openSession } from './support/session.mjs';

const FIXTURES = join(import.meta.dirname, '..', 'fixtures');
const pixels = (...args) => execFileSync(process.env.PHOTO_PIXELS, args.map(String), { encoding: 'utf8' });

// Three frames of one scene and a portrait, named in shooting order.
function makeLoupeShoot(dir) {
  mkdirSync(dir, { recursive: true });
  const photos = [
    ['IMG_0001.JPG', 'images/photo_4x3.jpg', 4000, 3000],
    ['IMG_0002.JPG', 'images/photo_4x3.jpg', 4000, 3000],
    ['IMG_0003.JPG', 'images/photo_4x3.jpg', 4000, 3000],
    ['IMG_0004.JPG', 'faces/astronaut.jpg', 3000, 3000],
  ];
  for (const [name, fixture, width, height] of photos) pixels('make', join(FIXTURES, fixture), join(dir, name), width, height);
  return photos.map(([name]) => name);
}

async function look(page) {
  return page.getByTestId('zoom-view').first().evaluate((element) => ({ ...element.dataset }));
}

// Until every tile on screen has arrived and been drawn.
async function tilesLoaded(page) {
  await page.waitForFunction(() => {
    const tiles = [...document.querySelectorAll('[data-testid="tile"]')];
    return tiles.length > 0 && tiles.every((tile) => tile.complete && tile.classList.contains('loaded'));
  });
}

describe('loupe', () => {
  let session, page, shootDir, names;
  before(async () => {
    session = await openSession({ photos: 0, project: null });
    shootDir = join(session.server.home, 'Pictures', 'Loupe');
    names = makeLoupeShoot(shootDir);
    const created = await api.send('POST', '/api/projects', { project_name: 'Loupe', source_directory: shootDir });
    assert.equal(created.status, 200);
    page = session.page;
    await openFromStart(page, 'Loupe');
    await page.keyboard.press('Enter');
    await page.getByTestId('loupe').waitFor();
  });
  after(async () => session?.close());

  it('goes to 100 % at the pointer with Z, showing the original pixels there', async () => {
    const view = page.getByTestId('zoom-view');
    const box = await view.boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.4);
    await page.keyboard.press('z');
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-view"]')?.dataset.scale === '1');
    await tilesLoaded(page);
    const shown = await look(page);
    // The frame point under the pointer stays under it (the fitted photo fills the height).
    const point = {
      x: (box.width * 0.3 - Number(shown.left)) / 4000,
      y: (box.height * 0.4 - Number(shown.top)) / 3000,
    };
    assert.ok(point.x > 0.05 && point.x < 0.95 && point.y > 0.05 && point.y < 0.95, JSON.stringify(point));

    const shot = join(SCREENSHOTS, 'loupe-100-region.png');
    mkdirSync(SCREENSHOTS, { recursive: true });
    await page.screenshot({ path: shot, clip: { x: box.x, y: box.y, width: 600, height: 400 } });
    const compared = JSON.parse(pixels('compare', join(shootDir, names[0]), shot, -shown.left, -shown.top));
    assert.ok(compared.difference < 4, `screen against the original: ${JSON.stringify(compared)}`);
    // The check tells a shifted view apart: grain differs from pixel to pixel.
    assert.ok(compared.one_pixel_off > compared.difference * 2, JSON.stringify(compared));
    await screenshot(page, 'loupe-100');
  });

  it('keeps the zoom and position on the next photo, and fits again with Z', async () => {
    const before = await look(page);
    await page.keyboard.press('ArrowRight');
    await page.getByRole('img', { name: join(shootDir, names[1]) }).waitFor();
    await tilesLoaded(page);
    const after = await look(page);
    for (const key of ['scale', 'x', 'y', 'left', 'top']) assert.equal(after[key], before[key], key);
    const tile = await page.getByTestId('tile').first().getAttribute('src');
    assert.match(decodeURIComponent(tile), /IMG_0002/);
    await page.keyboard.press('z');
    assert.equal((await look(page)).fit, 'true');
  });

  it('centres a face at 100 % with F', async () => {
    await page.keyboard.press('End');
    await page.getByRole('img', { name: join(shootDir, names[3]) }).waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-view"]')?.dataset.left !== undefined);
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-view"]')?.dataset.scale === '1');
    await tilesLoaded(page);
    const { body } = await api.get('/api/analysis/faces', { path: join(shootDir, names[3]) });
    assert.equal(body.faces.length, 1);
    const [left, top, width, height] = body.faces[0].box;
    const shown = await look(page);
    assert.ok(Math.abs(Number(shown.x) - (left + width / 2)) < 0.01, `${shown.x} against the face's ${left + width / 2}`);
    assert.ok(Math.abs(Number(shown.y) - (top + height / 2)) < 0.01, `${shown.y} against the face's ${top + height / 2}`);
    await screenshot(page, 'loupe-face');
    await page.keyboard.press('z');
  });

  it('compares three photos, panning all three together, and marks the one under the pointer', async () => {
    await page.keyboard.press('Escape'); // back to the grid
    const grid = page.locator('[role="gridcell"]');
    await grid.nth(0).click();
    await grid.nth(1).click({ modifiers: ['Control'] });
    await grid.nth(2).click({ modifiers: ['Control'] });
    await page.keyboard.press('c');
    const views = page.getByTestId('compare-view').getByTestId('zoom-view');
    assert.equal(await views.count(), 3);
    const first = await views.nth(0).boundingBox();
    await page.mouse.move(first.x + first.width / 2, first.y + first.height / 2);
    await page.keyboard.press('z');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="zoom-view"]')].every((v) => v.dataset.scale === '1'));
    await page.mouse.down();
    await page.mouse.move(first.x + first.width / 2 + 150, first.y + first.height / 2 + 100, { steps: 5 });
    await page.mouse.up();
    await tilesLoaded(page);
    const looks = await views.evaluateAll((all) => all.map((view) => ({ ...view.dataset })));
    for (const shown of looks.slice(1)) for (const key of ['scale', 'x', 'y', 'left', 'top']) assert.equal(shown[key], looks[0][key], key);
    assert.ok(Number(looks[0].x) < 0.5 && Number(looks[0].y) < 0.5, `panned to the upper left: ${looks[0].x}, ${looks[0].y}`);
    await screenshot(page, 'compare-3-up');

    const third = await views.nth(2).boundingBox();
    await page.mouse.move(third.x + 40, third.y + 40);
    await page.keyboard.press('x');
    await page.locator('[role="radio"][data-status="ignored"]').waitFor();
    assert.equal(await page.locator('[role="radio"][data-status="ignored"]').getAttribute('data-path'), names[2]);
    // Unlocked, one photo pans alone.
    await page.getByRole('button', { name: 'Zoom together' }).click();
    await page.mouse.move(third.x + third.width / 2, third.y + third.height / 2);
    await page.mouse.down();
    await page.mouse.move(third.x + third.width / 2 - 100, third.y + third.height / 2, { steps: 3 });
    await page.mouse.up();
    const apart = await views.evaluateAll((all) => all.map((view) => view.dataset.x));
    assert.equal(apart[0], apart[1]);
    assert.notEqual(apart[2], apart[0]);
    await page.getByRole('button', { name: 'Zoom together' }).click();
    await page.keyboard.press('Escape');
    await page.keyboard.press('Enter'); // the loupe again, for what follows
    await page.getByTestId('loupe').waitFor();
  });

  it('opens compare with whole photos after the loupe was at 100 %, four landscape frames two by two', async () => {
    await page.keyboard.press('Home');
    await page.getByRole('img', { name: join(shootDir, names[0]) }).waitFor();
    // The compare before left the shared look at 100 %; else Z takes it there.
    if ((await look(page)).fit === 'true') await page.keyboard.press('z');
    await page.waitForFunction(() => document.querySelector('[data-testid="zoom-view"]')?.dataset.scale === '1');
    await page.keyboard.press('Escape');
    const grid = page.locator('[role="gridcell"]');
    await grid.nth(0).click();
    await grid.nth(3).click({ modifiers: ['Shift'] });
    await page.keyboard.press('c');
    const compare = page.getByTestId('compare-view');
    const views = compare.getByTestId('zoom-view');
    assert.equal(await views.count(), 4);
    assert.deepEqual(await views.evaluateAll((all) => all.map((view) => view.dataset.fit)), ['true', 'true', 'true', 'true']);
    await page.waitForFunction(() => document.querySelector('[role="radiogroup"][data-columns]')?.dataset.columns === '2');
    const boxes = await Promise.all([0, 1, 2, 3].map((at) => views.nth(at).boundingBox()));
    assert.equal(boxes[0].y, boxes[1].y, 'the first two side by side');
    assert.ok(boxes[2].y > boxes[0].y + boxes[0].height / 2, 'the last two below them');
    assert.equal(boxes[2].x, boxes[0].x);
    await screenshot(page, 'compare-4-up');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Enter');
    await page.getByTestId('loupe').waitFor();
  });

  it('shows the photo without the header in full screen, and Esc leaves it', async () => {
    const header = page.getByRole('banner');
    assert.ok(await header.isVisible());
    await page.keyboard.press('F11');
    await header.waitFor({ state: 'hidden' });
    assert.ok(await page.getByTestId('zoom-view').isVisible());
    const box = await page.getByTestId('zoom-view').boundingBox();
    assert.ok(box.y < 2 && box.height > 850, JSON.stringify(box));
    await page.keyboard.press('Escape');
    await header.waitFor();
    assert.ok(await page.getByTestId('loupe').isVisible(), 'Esc leaves full screen, not the loupe');
  });

  it('letterboxes the grid thumbnails, and crops them square when the setting says so', async () => {
    await page.keyboard.press('Escape');
    const image = page.locator('[role="gridcell"] img').first();
    await image.waitFor();
    const fit = () => image.evaluate((element) => getComputedStyle(element).objectFit);
    assert.equal(await fit(), 'contain');
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByLabel('Square thumbnails').check();
    await page.keyboard.press('Escape');
    assert.equal(await fit(), 'cover');
  });
});
