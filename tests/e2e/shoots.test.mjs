// A shoot from two cameras with a RAW+JPEG pair, as the grid and the loupe show it: capture
// time order across the cameras' folders, the pair as one cell marked once for both files,
// and the photo's camera facts on I.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SCREENSHOTS } from './support/browser.mjs';
import { makeShoot } from './support/shoot.mjs';
import { cell, openSession, openFromStart, settled, storedStatuses } from './support/session.mjs';

// exiftool writes the camera's tags, so the readers meet them as a card holds them.
function tag(file, time, subSeconds, model) {
  execFileSync('exiftool', [
    '-q', '-q', '-overwrite_original',
    `-DateTimeOriginal=${time}`, `-SubSecTimeOriginal=${subSeconds}`,
    '-Make=Orvane Test Cameras', `-Model=${model}`, '-LensModel=35mm F2', '-FNumber=2.8', '-ExposureTime=1/250', '-ISO=800',
    file,
  ]);
}

describe('a shoot straight off two cards', () => {
  let session, page;
  // In name order: the first camera's folder, then the second's; in time order they alternate.
  // The session's own untagged photos, made today, follow by their file times.
  const ORDER = [
    'second/IMG_0001.JPG',
    'first/IMG_0001.JPG',
    'second/IMG_0002.JPG',
    'IMG_0001.JPG',
    'IMG_0002.JPG',
    'day2/IMG_0003.JPG',
  ];

  before(async () => {
    session = await openSession({ photos: 3, project: null });
    page = session.page;
    const made = makeShoot(join(session.shootDir, 'first'), 3);
    execFileSync('mkdir', ['-p', join(session.shootDir, 'second')]);
    copyFileSync(join(session.shootDir, 'first', made[1]), join(session.shootDir, 'second', 'IMG_0001.JPG'));
    copyFileSync(join(session.shootDir, 'first', made[2]), join(session.shootDir, 'second', 'IMG_0002.JPG'));
    execFileSync('rm', ['-r', join(session.shootDir, 'first', 'day2'), join(session.shootDir, 'first', made[1])]);
    copyFileSync(join(session.shootDir, 'first', made[0]), join(session.shootDir, 'first', 'IMG_0001.CR2'));
    tag(join(session.shootDir, 'first', 'IMG_0001.JPG'), '2024:06:01 15:00:10', '50', 'Body A');
    tag(join(session.shootDir, 'second', 'IMG_0001.JPG'), '2024:06:01 15:00:09', '25', 'Body B');
    tag(join(session.shootDir, 'second', 'IMG_0002.JPG'), '2024:06:01 15:00:11', '00', 'Body B');
    const { api } = await import('./support/orvane.mjs');
    const created = await api.send('POST', '/api/projects', { project_name: 'Shoot', source_directory: session.shootDir });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    await openFromStart(page);
  });
  after(async () => session?.close());

  it('orders the two folders by capture time and shows the pair as one cell', async () => {
    await page.getByTestId('photo-sort').and(page.locator('select')).waitFor();
    await assert.doesNotReject(() =>
      page.waitForFunction(() => document.querySelector('[data-testid="photo-sort"]')?.value === 'capture'),
    );
    const shown = await page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path));
    assert.deepEqual(shown, ORDER);
    assert.equal(await cell(page, 'first/IMG_0001.JPG').getByTestId('pair-badge').textContent(), 'RAW+JPEG');
    const counts = page.getByRole('banner').getByRole('list', { name: 'Photos by status' });
    assert.match(await counts.textContent(), /6 photos\s*\(1 pair\)/);

    await page.getByTestId('photo-sort').selectOption('name');
    const byName = await page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path));
    assert.deepEqual(byName, [
      'IMG_0001.JPG',
      'IMG_0002.JPG',
      'day2/IMG_0003.JPG',
      'first/IMG_0001.JPG',
      'second/IMG_0001.JPG',
      'second/IMG_0002.JPG',
    ]);
    await page.getByTestId('photo-sort').selectOption('capture');
  });

  it('marks both files of the pair with one key and shows the camera facts on I', async () => {
    await cell(page, 'first/IMG_0001.JPG').click();
    await page.keyboard.press('x');
    await settled(page);
    const stored = await storedStatuses(session.shootDir);
    assert.equal(stored['first/IMG_0001.JPG'], 'ignored');
    assert.equal(stored['first/IMG_0001.CR2'], 'ignored');

    await cell(page, 'first/IMG_0001.JPG').click();
    await page.keyboard.press('i');
    const info = page.getByTestId('photo-info');
    await info.waitFor();
    const text = await info.textContent();
    for (const part of ['Orvane Test Cameras Body A', '35mm F2', 'f/2.8', '1/250 s', '800', '2024-06-01 15:00:10.50'])
      assert.ok(text.includes(part), `${part} in ${text}`);
    await page.keyboard.press('i');
  });

  it('shows the pick mark beside the RAW+JPEG badge at every grid size, and the filmstrip shows it too', async () => {
    if (await page.getByTestId('loupe').count()) await page.keyboard.press('Escape');
    const pair = cell(page, 'first/IMG_0001.JPG');
    await pair.click();
    await page.keyboard.press('p');
    await settled(page);
    const slider = page.getByRole('banner').locator('input[type="range"]');
    const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    for (const size of ['100', '250', '420']) {
      await slider.fill(size);
      const badge = pair.locator('.badge.pick');
      await badge.waitFor();
      await badge.scrollIntoViewIfNeeded();
      const [mark, raw, whole] = [await badge.boundingBox(), await pair.getByTestId('pair-badge').boundingBox(), await pair.boundingBox()];
      assert.ok(!overlap(mark, raw), `at ${size}: the pick mark ${JSON.stringify(mark)} under the pair badge ${JSON.stringify(raw)}`);
      for (const box of [mark, raw])
        assert.ok(box.x >= whole.x && box.x + box.width <= whole.x + whole.width, `at ${size}: a badge leaves its cell`);
      // Nothing drawn over the mark's middle but the mark itself.
      const hit = await page.evaluate(
        ({ x, y }) => document.elementFromPoint(x, y)?.closest('.badge')?.textContent ?? null,
        { x: mark.x + mark.width / 2, y: mark.y + mark.height / 2 },
      );
      assert.equal(hit, '✓', `at ${size}: the pick mark is covered`);
      if (size === '100') {
        mkdirSync(SCREENSHOTS, { recursive: true });
        await pair.screenshot({ path: join(SCREENSHOTS, 'raw-jpeg-pick-100.png') });
      }
    }
    await slider.fill('200');
    await pair.click();
    await page.keyboard.press(' ');
    const strip = page.getByRole('navigation').locator('button[aria-label="first/IMG_0001.JPG"]');
    await strip.getByTestId('strip-mark').filter({ hasText: '✓' }).waitFor();
    await page.keyboard.press('Escape');
  });
});
