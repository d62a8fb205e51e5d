// Two camera bodies, one timeline: the second body's clock runs an hour behind, so in
// capture order its photos stand before the first body's. Typing the body's offset in the
// photo info panel moves them into place in the grid, the offset is kept in the project
// file, and choosing a photo of the other body shot at the same moment sets it too.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { cell, openSession, openFromStart, settled, storedFile } from './support/session.mjs';

// exiftool writes the camera's tags, so the readers meet them as a card holds them.
function tag(file, time, serial) {
  execFileSync('exiftool', [
    '-q', '-q', '-overwrite_original',
    `-DateTimeOriginal=${time}`, '-Make=Orvane Test Cameras', '-Model=Body', `-SerialNumber=${serial}`,
    file,
  ]);
}

describe('two bodies whose clocks disagree', () => {
  let session, page;
  let paths;
  const shownOrder = () => page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path));
  const offsetsStored = () => storedFile(session.server, session.shootDir).clock_offsets ?? [];

  before(async () => {
    session = await openSession({ photos: 4, project: null });
    page = session.page;
    paths = session.paths;
    // Body A (serial 111) at 10:00:00 and 10:00:20; body B (222) at what its clock calls
    // 09:00:10 and 09:00:30, ten seconds after each of A's in truth.
    const [a1, a2, b1, b2] = paths;
    tag(join(session.shootDir, a1), '2024:06:01 10:00:00', '111');
    tag(join(session.shootDir, a2), '2024:06:01 10:00:20', '111');
    tag(join(session.shootDir, b1), '2024:06:01 09:00:10', '222');
    tag(join(session.shootDir, b2), '2024:06:01 09:00:30', '222');
    const { api } = await import('./support/orvane.mjs');
    const created = await api.send('POST', '/api/projects', { project_name: 'Shoot', source_directory: session.shootDir });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    await openFromStart(page);
    await page.waitForFunction(() => document.querySelector('[data-testid="photo-sort"]')?.value === 'capture');
  });
  after(async () => session?.close());

  async function openInfo(path) {
    if (await page.getByTestId('loupe').count()) await page.keyboard.press('Escape');
    await cell(page, path).click();
    await page.keyboard.press('i');
    await page.getByTestId('photo-info').waitFor();
  }

  async function closeInfo() {
    await page.keyboard.press('i');
    if (await page.getByTestId('loupe').count()) await page.keyboard.press('Escape');
  }

  it('puts the second body in place once its offset is typed, and back when it is cleared', async () => {
    const [a1, a2, b1, b2] = paths;
    assert.deepEqual(await shownOrder(), [b1, b2, a1, a2]);

    await openInfo(b1);
    const field = page.getByTestId('clock-offset');
    assert.equal(await field.inputValue(), '0:00:00');
    await field.fill('an hour');
    await page.getByTestId('photo-info').getByRole('button', { name: 'Set' }).click();
    await page.getByRole('alert').filter({ hasText: 'h:mm:ss' }).waitFor();
    assert.deepEqual(offsetsStored(), [], 'a refused offset is not stored');

    await field.fill('+1:00:00');
    await page.getByTestId('photo-info').getByRole('button', { name: 'Set' }).click();
    await settled(page);
    await closeInfo();
    await page.waitForFunction(
      (want) => [...document.querySelectorAll('[role="gridcell"]')].map((c) => c.dataset.path).join() === want,
      [a1, b1, a2, b2].join(),
    );
    assert.deepEqual(offsetsStored(), [{ make: 'Orvane Test Cameras', model: 'Body', serial: '222', seconds: 3600 }]);

    await openInfo(b2);
    assert.equal(await page.getByTestId('clock-offset').inputValue(), '+1:00:00', 'the body has one offset');
    await page.getByTestId('photo-info').getByRole('button', { name: 'Clear' }).click();
    await settled(page);
    await closeInfo();
    await page.waitForFunction(
      (want) => [...document.querySelectorAll('[role="gridcell"]')].map((c) => c.dataset.path).join() === want,
      [b1, b2, a1, a2].join(),
    );
    assert.deepEqual(offsetsStored(), []);
  });

  it('sets the offset from a photo of the other body shot at the same moment', async () => {
    const [a1, a2, b1, b2] = paths;
    // B's second frame and A's second frame were the same moment: 09:00:30 on B is 10:00:20.
    await openInfo(b2);
    await page.getByTestId('same-moment').selectOption({ label: a2 });
    await settled(page);
    await page.getByTestId('clock-offset').and(page.locator('input')).waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="clock-offset"]')?.value === '+0:59:50');
    await closeInfo();
    assert.deepEqual(offsetsStored(), [{ make: 'Orvane Test Cameras', model: 'Body', serial: '222', seconds: 3590 }]);
    // B1 lands at 10:00:00 beside A1 (names decide between equal times), B2 beside A2.
    await page.waitForFunction(
      (want) => [...document.querySelectorAll('[role="gridcell"]')].map((c) => c.dataset.path).join() === want,
      [a1, b1, a2, b2].join(),
    );
    // The offset is the project's: a reload keeps it.
    await page.reload();
    await page.locator('[role="gridcell"]').first().waitFor();
    await page.waitForFunction(
      (want) => [...document.querySelectorAll('[role="gridcell"]')].map((c) => c.dataset.path).join() === want,
      [a1, b1, a2, b2].join(),
    );
  });
});
