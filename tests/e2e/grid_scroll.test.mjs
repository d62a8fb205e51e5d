// The grid keeps only the rows near the screen and reuses their cells for the photos that
// scroll in: a reused cell must show its new photo's marks and nothing of the old one's, and
// a click on it must reach the photo it shows now.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { cell, openSessionInGrid, settled, storedFile } from './support/session.mjs';

// What each cell in the page shows, read from the page in one go.
function cellsShown(page) {
  return page.locator('[role="gridcell"]').evaluateAll((cells) =>
    cells.map((c) => ({
      path: c.dataset.path,
      status: c.dataset.status,
      label: c.getAttribute('aria-label'),
      alt: c.querySelector('img')?.getAttribute('alt'),
      badge: c.querySelector('.badge')?.className ?? null,
      dots: [...c.querySelectorAll('.dot')].map((dot) => dot.title),
    })),
  );
}

async function scrollGrid(page, to) {
  await page.getByTestId('grid').evaluate((grid, top) => {
    grid.scrollTop = top === 'bottom' ? grid.scrollHeight : 0;
  }, to);
  // Two frames: the scroll event, then the cells it rewrote.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

describe('grid cells reused while scrolling', () => {
  let session, page, paths;
  before(async () => {
    ({ page, paths } = session = await openSessionInGrid({ photos: 90 }));
    // A low window: few rows are kept, so scrolling to the end reuses every one of them.
    await page.setViewportSize({ width: 1200, height: 420 });
  });
  after(async () => session?.close());

  const stored = (path) => storedFile(session.server, session.shootDir).photos[path];

  it('show the photo they hold now, with its own marks', async () => {
    const [picked, ignored] = paths;
    await cell(page, picked).click();
    await page.keyboard.press('p');
    await cell(page, picked).click();
    await page.keyboard.press('1');
    await cell(page, ignored).click();
    await page.keyboard.press('x');
    await settled(page);

    await scrollGrid(page, 'bottom');
    const atBottom = await cellsShown(page);
    assert.equal(atBottom.filter((shown) => shown.path === picked || shown.path === ignored).length, 0, 'rows were reused');
    assert.ok(atBottom.length > 0);
    for (const shown of atBottom) {
      assert.equal(shown.status, 'pending', shown.path);
      assert.equal(shown.badge, null, `no badge left on ${shown.path}`);
      assert.deepEqual(shown.dots, [], `no album left on ${shown.path}`);
      assert.equal(shown.label, `${shown.alt}, Pending`);
      assert.equal(shown.path.split('/').pop(), shown.alt);
    }

    await scrollGrid(page, 'top');
    const atTop = Object.fromEntries((await cellsShown(page)).map((shown) => [shown.path, shown]));
    assert.equal(atTop[picked].status, 'selected');
    assert.equal(atTop[picked].badge, 'badge pick');
    assert.deepEqual(atTop[picked].dots, ['Default Album']);
    assert.equal(atTop[ignored].status, 'ignored');
    assert.equal(atTop[ignored].badge, 'badge reject');
    assert.deepEqual(atTop[ignored].dots, []);
  });

  it('take a click for the photo they hold now', async () => {
    await scrollGrid(page, 'bottom');
    const last = page.locator('[role="gridcell"]').last();
    const path = await last.getAttribute('data-path');
    await last.click();
    await page.keyboard.press('p');
    await settled(page);
    assert.equal(stored(path).status, 'selected');
    assert.equal(await cell(page, path).getAttribute('data-status'), 'selected');
    assert.equal(await cell(page, path).locator('.badge.pick').count(), 1);
  });
});
