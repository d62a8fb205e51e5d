// Two windows on one project follow each other live: a mark and stars made in either show in
// the other without a reload, through the page's stream of the project's changes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { api } from './support/orvane.mjs';
import { cell, openFromStart, openSession, settled, storedFile } from './support/session.mjs';

describe('two windows on one project', () => {
  let session, first, second, paths;
  const seenAfter = [];

  before(async () => {
    session = await openSession({ photos: 6 });
    ({ page: first, paths } = session);
    const answer = await api.send('PUT', '/api/settings', { has_seen_tour: true, keyboard_scheme: 'ratings' });
    assert.equal(answer.status, 200);
    await openFromStart(first);
    second = await first.context().newPage();
    await openFromStart(second);
  });
  after(async () => {
    if (seenAfter.length) console.log(`# seen in the other window after ${seenAfter.join(', ')} ms`);
    await session?.close();
  });

  // Makes the change with `key` on `page` at the photo at `index`, and waits until `other`
  // shows what `shown` looks for; no reload of either page.
  async function changeAndSee(page, other, index, key, shown) {
    await cell(page, paths[index]).click();
    const started = Date.now();
    await page.keyboard.press(key);
    await shown(cell(other, paths[index])).waitFor({ timeout: 10000 });
    seenAfter.push(Date.now() - started);
    await settled(page);
  }

  const status = (value) => (target) => target.and(target.page().locator(`[data-status="${value}"]`));
  const stars = (count) => (target) => target.getByTestId('stars').and(target.page().locator(`[data-stars="${count}"]`));

  it('shows a mark and stars made in the first window in the second', async () => {
    await changeAndSee(first, second, 0, 'p', status('selected'));
    await changeAndSee(first, second, 1, '4', stars(4));
  });

  it('shows a mark and stars made in the second window in the first', async () => {
    await changeAndSee(second, first, 2, 'x', status('ignored'));
    await changeAndSee(second, first, 0, '2', stars(2));
    // The first window's own mark of that photo stays beside the second's stars.
    await cell(first, paths[0]).and(first.locator('[data-status="selected"]')).waitFor();
  });

  it('leaves both windows saving over what the other wrote, nothing lost', async () => {
    await changeAndSee(first, second, 3, 'p', status('selected'));
    const stored = storedFile(session.server, session.shootDir).photos;
    assert.equal(stored[paths[0]].status, 'selected');
    assert.equal(stored[paths[0]].rating, 2);
    assert.equal(stored[paths[1]].rating, 4);
    assert.equal(stored[paths[2]].status, 'ignored');
    assert.equal(stored[paths[3]].status, 'selected');
    assert.deepEqual(session.problems, []);
  });
});
