// Bursts corrected by hand in the burst view, against the real backend on the shoot of real
// photos: a burst split at a photo stays split when the best shots are picked again (a new
// grouping run), the corrections are in the project file, a chosen best shot stays chosen,
// and "Keep the best of every burst" follows the corrected bursts.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { BURSTS, SHOT } from './support/analysis_shoot.mjs';
import { openAnalysisSession } from './support/analysis_session.mjs';
import { openFromStart, settled, storedFile, storedStatuses } from './support/session.mjs';

describe('correcting bursts', () => {
  let session, page, view;
  const [street, scene] = BURSTS;
  const photos = () => storedFile(session.server, session.shootDir).photos;
  const membersOf = (group) => group.getByRole('option').evaluateAll((els) => els.map((el) => el.dataset.path));

  // Picks the best shots again (a new grouping run) and waits for its groups to show.
  async function regroup() {
    const read = page.waitForResponse((answer) => answer.url().includes('/api/analysis/clusters/all'));
    await view.getByRole('button', { name: 'Pick the best shots again' }).click();
    await read;
    await view.getByTestId('burst-group').nth(1).waitFor();
  }

  before(async () => {
    session = await openAnalysisSession();
    page = session.page;
    await openFromStart(page, 'Wedding');
    await page.keyboard.press('b');
    view = page.getByTestId('burst-view');
    await view.getByText('2 bursts, 5 photos').waitFor();
  });
  after(async () => session?.close());

  it('keeps a burst split at a photo through a new grouping run', async () => {
    await view.getByRole('option', { name: street[2] }).click();
    await view.getByRole('button', { name: 'Split the burst here' }).click();
    await view.getByText('2 bursts, 4 photos').waitFor();
    const groups = view.getByTestId('burst-group');
    assert.deepEqual(await membersOf(groups.nth(0)), street.slice(0, 2));
    const stored = photos();
    assert.equal(stored[street[0]].burst_fix.group, stored[street[1]].burst_fix.group);
    assert.notEqual(stored[street[2]].burst_fix.group, stored[street[0]].burst_fix.group);

    await regroup();
    await view.getByText('2 bursts, 4 photos').waitFor();
    assert.deepEqual(await membersOf(groups.nth(0)), street.slice(0, 2));
    assert.deepEqual(await membersOf(groups.nth(1)), scene);
    assert.equal(photos()[street[2]].metrics.is_best_shot, false, 'the photo split off is no best shot');
  });

  it('keeps a chosen best shot, and keeps the best of the corrected bursts', async () => {
    const notBest = scene.find((path) => photos()[path].metrics.is_best_shot !== true);
    await view.getByRole('option', { name: notBest }).click();
    await view.getByRole('button', { name: 'Make it the best shot' }).click();
    await view.getByRole('option', { name: notBest }).and(page.locator('[data-best="true"]')).waitFor();
    await regroup();
    await view.getByText('2 bursts, 4 photos').waitFor();
    assert.equal(photos()[notBest].metrics.is_best_shot, true);

    await view.getByRole('button', { name: 'Keep the best of every burst' }).click();
    await page.getByText(/^Kept the best shot of 2 bursts/).waitFor();
    await settled(page);
    const statuses = await storedStatuses(session.shootDir);
    for (const path of scene) assert.equal(statuses[path], path === notBest ? 'selected' : 'ignored', path);
    assert.equal(statuses[street[2]], 'pending', 'the photo split off every burst is left alone');
    assert.equal(statuses[SHOT.streetMoved], 'pending');
  });
});
