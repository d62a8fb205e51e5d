// The Blurry filter with the default settings on a shoot of camera-sized frames: the
// blurred frames score above the default threshold, so only their comparison with the
// frames taken around them flags them, and the sign says so.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, utimesSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { createProject } from './support/analysis_session.mjs';
import { screenshot } from './support/browser.mjs';
import { cell, openFromStart, openSession, storedProject } from './support/session.mjs';

const bursts = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'bursts');
const START = 1_700_000_000;

// Two moments, 100 s apart, each a few frames 2 s apart with one of them out of focus.
const PLAN = [
  ['leuven_x00.jpg', 0],
  ['leuven_x12.jpg', 2],
  ['leuven_x16.jpg', 4, 'blurred'],
  ['leuven_x16.jpg', 6],
  ['leuven_x20.jpg', 8],
  ['rubberwhale_1.jpg', 100],
  ['rubberwhale_2.jpg', 102, 'blurred'],
  ['rubberwhale_2.jpg', 104],
  ['rubberwhale_1.jpg', 106],
];
const frameName = (k) => `DSC_${String(k + 1).padStart(4, '0')}.JPG`;
const BLURRED = PLAN.flatMap(([, , blurred], k) => (blurred ? [frameName(k)] : []));

function makeShoot(dir) {
  mkdirSync(dir, { recursive: true });
  PLAN.forEach(([source, seconds, blurred], k) => {
    const path = join(dir, frameName(k));
    const blur = blurred ? ['-blur', '0x14'] : [];
    execFileSync('convert', [join(bursts, source), '-resize', '4000x', ...blur, '-quality', '92', path]);
    utimesSync(path, START + seconds, START + seconds);
  });
}

describe('the Blurry filter with the default settings', () => {
  let session;
  let page;

  before(async () => {
    // Made first: the frames take seconds to write, longer than an idle connection stays open.
    const shootDir = join(tmpdir(), `frames-${process.pid}`);
    makeShoot(shootDir);
    session = await openSession({ photos: 0, project: null });
    session.shootDir = shootDir;
    page = session.page;
    await createProject('Frames', shootDir);
    await openFromStart(page, 'Frames');
  });
  after(async () => {
    await session?.close();
    if (session) rmSync(session.shootDir, { recursive: true, force: true });
  });

  it('shows the blurred frames of the shoot, each with its reason', async () => {
    await page.getByRole('button', { name: 'Audit', exact: true }).click();
    await page.getByTestId('audit-done').waitFor({ timeout: 120_000 });

    const { photos, settings } = await storedProject(session.shootDir);
    for (const path of BLURRED) {
      assert.ok(photos[path].metrics.blur_score > settings.blur_threshold, `${path} is above the threshold`);
    }

    const quality = page.getByRole('navigation', { name: 'Audit' });
    await quality.getByRole('button', { name: `Blurry ${BLURRED.length}`, exact: true }).click();
    await page.getByText(`${BLURRED.length} of ${PLAN.length} shown`).waitFor();
    const shown = await page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path));
    assert.deepEqual(shown, BLURRED);
    for (const path of BLURRED) {
      const { blur_score: score, neighbour_sharpness: neighbours } = photos[path].metrics;
      const title = await cell(page, path).locator('[data-badge="blur"]').getAttribute('title');
      assert.equal(
        title,
        `Soft: sharpness ${score.toFixed(1)}, far under the ${neighbours.toFixed(1)} of the photos taken around it`,
      );
    }
    await screenshot(page, 'blurry-filter-soft-frames');
  });
});
