// Stars from the keyboard in the two keyboard schemes: albums on the digits by default;
// in the ratings scheme 0-5 set the stars (shown on the grid and in the loupe, filtered
// by "so many and up"), moving on to the next photo like a mark when auto-advance is on,
// and Alt+digit files into albums. The help overlay follows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { api } from './support/orvane.mjs';
import { cell, cursorPath, openFromStart, openSessionInGrid, settled, storedFile } from './support/session.mjs';

describe('keyboard schemes', () => {
  let session, page, paths;
  before(async () => ({ page, paths } = session = await openSessionInGrid({ photos: 6 })));
  after(async () => session?.close());

  const stored = (path) => storedFile(session.server, session.shootDir).photos[path];

  async function useScheme(scheme, more = {}) {
    const answer = await api.send('PUT', '/api/settings', { has_seen_tour: true, keyboard_scheme: scheme, ...more });
    assert.equal(answer.status, 200);
    await openFromStart(page);
  }

  async function helpTexts() {
    await page.keyboard.press('?');
    const help = page.getByTestId('help-overlay');
    await help.waitFor();
    const text = await help.textContent();
    await page.keyboard.press('Escape');
    await help.waitFor({ state: 'detached' });
    return text;
  }

  it('files into albums with the digits by default, and gives no stars', async () => {
    await cell(page, paths[0]).click();
    await page.keyboard.press('1');
    await settled(page);
    assert.deepEqual(stored(paths[0]).albums, ['Default Album']);
    assert.equal(stored(paths[0]).rating, undefined);
    assert.equal(await cell(page, paths[0]).getByTestId('stars').count(), 0);
    const help = await helpTexts();
    assert.match(help, /1 … 9/);
    assert.doesNotMatch(help, /Alt 1 … 9|many stars/);
  });

  it('sets stars with 0-5 in the ratings scheme, shown on the grid and in the loupe', async () => {
    await useScheme('ratings');
    await cell(page, paths[1]).click();
    await page.keyboard.press('4');
    await settled(page);
    assert.equal(await cursorPath(page), paths[2]);
    assert.equal(await cell(page, paths[1]).getByTestId('stars').getAttribute('data-stars'), '4');
    assert.equal(stored(paths[1]).rating, 4);
    assert.deepEqual(stored(paths[1]).albums ?? [], []);

    await useScheme('ratings', { auto_advance: false });
    await cell(page, paths[2]).click();
    await page.keyboard.press('2');
    assert.equal(await cursorPath(page), paths[2]);
    await page.keyboard.press(' ');
    const loupe = page.getByTestId('loupe');
    await loupe.getByTestId('stars').and(page.locator('[data-stars="2"]')).waitFor();
    await page.keyboard.press('5');
    await loupe.getByTestId('stars').and(page.locator('[data-stars="5"]')).waitFor();
    await page.keyboard.press('Escape');
    await settled(page);
    assert.equal(stored(paths[2]).rating, 5);

    const atLeastFour = page.getByRole('navigation', { name: 'Stars' }).getByRole('button', { name: /^4 ★ and up/ });
    assert.match(await atLeastFour.textContent(), /2$/);
    await atLeastFour.click();
    assert.equal(await page.locator('[role="gridcell"]').count(), 2);
    await page.getByRole('button', { name: /^All photos/ }).click();

    await cell(page, paths[1]).click();
    await page.keyboard.press('0');
    await settled(page);
    assert.equal(stored(paths[1]).rating, undefined);
    assert.equal(await cell(page, paths[1]).getByTestId('stars').count(), 0);
  });

  it('files into albums with Alt and a digit in the ratings scheme', async () => {
    await cell(page, paths[3]).click();
    await page.keyboard.press('Alt+1');
    await settled(page);
    assert.deepEqual(stored(paths[3]).albums, ['Default Album']);
    assert.equal(stored(paths[3]).status, 'selected');
    assert.equal(stored(paths[3]).rating, undefined);
    const help = await helpTexts();
    assert.match(help, /Alt 1 … 9/);
    assert.match(help, /0 … 5/);
    assert.match(await page.getByRole('region', { name: 'Albums' }).textContent(), /Alt with 1 to 9/);
  });
});
