// The audit, the bursts and the compare view on a shoot of real photos, against the real
// backend: the audit's progress and what it found on each thumbnail, the burst view with
// its best shots, keeping the best of a burst, and two photos side by side.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { BURSTS, SHOT } from './support/analysis_shoot.mjs';
import { openAnalysisSession, watchUntil } from './support/analysis_session.mjs';
import { cell, openFromStart, settled, storedProject, storedStatuses } from './support/session.mjs';

const badge = (page, path, id) => cell(page, path).locator(`[data-badge="${id}"]`);

async function badgeIds(page, path) {
  return cell(page, path)
    .locator('[data-badge]')
    .evaluateAll((badges) => badges.map((badge) => badge.dataset.badge));
}

async function bestShotsOnDisk(shootDir) {
  const { photos } = await storedProject(shootDir);
  return Object.keys(photos).filter((path) => photos[path].metrics.is_best_shot === true);
}

describe('audit, bursts and compare', () => {
  let session;
  let page;

  before(async () => {
    session = await openAnalysisSession();
    page = session.page;
    await openFromStart(page, 'Wedding');
    // Some of the shoot's photos carry camera times, which the grid orders by once it has
    // read them; these cases name the photos in folder and name order.
    await page.waitForFunction(() => !document.querySelector('[data-testid="photo-sort"] option[value="capture"]')?.disabled);
    await page.getByTestId('photo-sort').selectOption('name');
  });
  after(async () => session?.close());

  it('audits the shoot with a progress bar and counts, and ends with the findings shown', async () => {
    assert.equal(await page.locator('[data-badge]').count(), 0, 'nothing is known before the audit');

    const strip = page.getByTestId('job-strip');
    await page.getByRole('button', { name: 'Audit', exact: true }).click();
    const progress = page.getByTestId('audit-progress');
    await progress.waitFor();
    assert.equal(await page.getByRole('button', { name: 'Audit', exact: true }).isDisabled(), true);
    const seen = await watchUntil(progress, page.getByTestId('audit-done'));
    assert.ok(
      seen.some((text) => /Auditing photos \d+ of 13$/.test(text)),
      `the counts of a running audit were shown: ${seen.join(' | ')}`,
    );
    await strip.getByText('Audit done: 13 photos measured').waitFor();
    await strip.getByText('1 blurry, 1 with closed eyes, 3 with faces').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Audit', exact: true }).isEnabled(), true);

    const stored = (await storedProject(session.shootDir)).photos;
    const sharpness = (path) => stored[path].metrics.blur_score.toFixed(1);
    assert.ok(Object.values(stored).every((photo) => typeof photo.metrics.has_face === 'boolean'));

    const expected = [
      [SHOT.eyesClosed, 'eyes', 'Eyes closed'],
      [SHOT.mouthOpen, 'mouth', 'Mouth open'],
      [SHOT.blurred, 'blur', `Sharpness ${sharpness(SHOT.blurred)}, under your threshold 50`],
    ];
    for (const [path, id, title] of expected) {
      const shown = await badge(page, path, id).getAttribute('title');
      assert.equal(shown, title, `${path} ${id}`);
    }
    // Smiles and faceless photos are facts, not warnings: they show only under their filter.
    assert.deepEqual(await badgeIds(page, SHOT.street[0]), [], 'a sharp landscape has nothing to warn of');
    assert.deepEqual(await badgeIds(page, SHOT.smile), []);
    assert.deepEqual(await badgeIds(page, SHOT.eyesClosed), ['eyes']);
    await screenshot(page, 'audit-results');
    const quality = page.getByRole('navigation', { name: 'Audit' });
    await quality.getByRole('button', { name: /^Smiling \d+$/ }).click();
    assert.match(await badge(page, SHOT.smile, 'smile').getAttribute('title'), /^Smiling: \d+ % of a full smile$/);
    await quality.getByRole('button', { name: /^No face \d+$/ }).click();
    assert.equal(await badge(page, SHOT.cat, 'noFace').getAttribute('title'), 'No face found');
    await page.getByRole('button', { name: /All photos/ }).click();

    // Photos with no face or several are offered a thorough face search.
    await page.getByTestId('face-search-offer').getByRole('button', { name: 'Search thoroughly' }).waitFor();

    // The loupe says it in words, with the sharpness.
    await cell(page, SHOT.eyesClosed).click();
    await page.keyboard.press('Enter');
    const loupe = page.getByTestId('loupe');
    await loupe.getByText('◡ Eyes closed').first().waitFor();
    await loupe.getByText(`Sharpness ${sharpness(SHOT.eyesClosed)}`, { exact: true }).waitFor();
    // Every face with its own calls.
    const faces = loupe.getByTestId('face-list').getByTestId('face');
    assert.equal(await faces.count(), stored[SHOT.eyesClosed].metrics.faces.length);
    assert.match(await faces.first().innerText(), /^Face 1\b.*Eyes closed/s);
    await page.keyboard.press('Escape');
  });

  it('filters on what the audit found', async () => {
    const quality = page.getByRole('navigation', { name: 'Audit' });
    const shown = () => page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path));
    const cases = [
      ['Blurry', [SHOT.blurred]],
      ['Eyes closed', [SHOT.eyesClosed]],
      ['With faces', [SHOT.smile, SHOT.eyesClosed, SHOT.mouthOpen]],
    ];
    for (const [filter, paths] of cases) {
      await quality.getByRole('button', { name: `${filter} ${paths.length}`, exact: true }).click();
      await page.getByText(`${paths.length} of 13 shown`).waitFor();
      assert.deepEqual(await shown(), paths, filter);
    }
    await page.getByRole('button', { name: /All photos/ }).click();
  });

  it('picks the best shots and shows each burst with its best shot starred', async () => {
    await page.keyboard.press('b');
    const view = page.getByTestId('burst-view');
    await view.getByText('2 bursts, 5 photos').waitFor();
    const groups = view.getByTestId('burst-group');
    assert.equal(await groups.count(), 2);

    const best = await bestShotsOnDisk(session.shootDir);
    assert.equal(best.length, 2, 'the job marked one best shot per burst');
    for (const [at, members] of BURSTS.entries()) {
      const photos = groups.nth(at).getByRole('option');
      assert.deepEqual(await photos.evaluateAll((els) => els.map((el) => el.dataset.path)), members);
      const starred = await photos.evaluateAll((els) =>
        els.filter((el) => el.dataset.best === 'true').map((el) => el.dataset.path),
      );
      assert.equal(starred.length, 1, `burst ${at + 1} has one starred photo`);
      assert.ok(members.includes(starred[0]) && best.includes(starred[0]), `burst ${at + 1}: ${starred}`);
    }
    const moved = view.getByRole('option', { name: SHOT.streetMoved });
    assert.equal(await moved.count(), 0, 'a frame that moved too far is alone');
    await screenshot(page, 'burst-view');

    // The best-shots filter shows the grid with the same two photos.
    const quality = page.getByRole('navigation', { name: 'Audit' });
    await quality.getByRole('button', { name: 'Best shots 2', exact: true }).click();
    await page.getByText('2 of 13 shown').waitFor();
    const shown = await page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path));
    assert.deepEqual(shown.sort(), [...best].sort());
    // The best shot's sign is not the star that ratings show.
    const sign = await cell(page, best[0]).locator('.best').textContent();
    assert.ok(sign.trim().length > 0 && !sign.includes('★'), `best-shot sign ${sign}`);
    await page.getByRole('button', { name: /All photos/ }).click();
    await page.keyboard.press('b');
    await view.waitFor();
  });

  it('keeps the best shot of a burst with A, and of every burst with one button', async () => {
    const view = page.getByTestId('burst-view');
    const best = await bestShotsOnDisk(session.shootDir);
    const [street, scene] = BURSTS;
    const bestOf = (members) => members.find((path) => best.includes(path));

    await view.getByRole('option', { name: street[0] }).click();
    await page.keyboard.press('a');
    await settled(page);
    let stored = await storedStatuses(session.shootDir);
    for (const path of street) assert.equal(stored[path], path === bestOf(street) ? 'selected' : 'ignored', path);
    for (const path of scene) assert.equal(stored[path], 'pending', path);
    assert.equal(await view.getByRole('option', { name: bestOf(street) }).getAttribute('data-status'), 'selected');

    await view.getByRole('button', { name: 'Keep the best of every burst' }).click();
    // The street burst, marked by the first keep-best, is left as it is.
    await page
      .getByText(
        `Kept the best shot of 1 burst: 1 photo ignored, 1 photo selected. Left 1 burst (${street.length} photos) as it was: it holds photos you marked.`,
      )
      .waitFor();
    await settled(page);
    stored = await storedStatuses(session.shootDir);
    for (const path of scene) assert.equal(stored[path], path === bestOf(scene) ? 'selected' : 'ignored', path);
    assert.equal(stored[SHOT.streetMoved], 'pending', 'photos outside the bursts are left alone');

    // The marks show in the grid as well, and the metrics survived the status writes.
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: /All photos/ }).click();
    assert.equal(await cell(page, bestOf(scene)).getAttribute('data-status'), 'selected');
    assert.deepEqual((await bestShotsOnDisk(session.shootDir)).sort(), best.sort());
  });

  it('compares two photos side by side and marks the side in hand', async () => {
    await cell(page, SHOT.smile).click();
    await cell(page, SHOT.mouthOpen).click({ modifiers: ['Control'] });
    await page.keyboard.press('c');
    const compare = page.getByTestId('compare-view');
    const sides = compare.getByRole('radio');
    const pathsOf = (locator) => locator.evaluateAll((els) => els.map((el) => el.dataset.path));
    assert.deepEqual(await pathsOf(sides), [SHOT.smile, SHOT.mouthOpen]);
    await compare.getByRole('radio', { name: 'Left photo', checked: true }).waitFor();
    await compare.getByRole('img', { name: 'Mouth open' }).waitFor();
    await sides.nth(1).hover();
    await compare.getByRole('radio', { name: 'Right photo', checked: true }).waitFor();
    await page.keyboard.press('x');
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[SHOT.mouthOpen], 'ignored');
    assert.equal((await storedStatuses(session.shootDir))[SHOT.smile], 'pending');
    await screenshot(page, 'compare-view');
    await page.keyboard.press('Escape');
    await page.getByTestId('grid').waitFor();

    // From the burst view, C puts the photo in hand beside its burst's best shot.
    await page.keyboard.press('b');
    const view = page.getByTestId('burst-view');
    const [street] = BURSTS;
    await view.getByRole('option', { name: street[0] }).click();
    await page.keyboard.press('c');
    const paths = await pathsOf(sides);
    assert.equal(paths[0], street[0]);
    const best = await bestShotsOnDisk(session.shootDir);
    assert.ok(best.includes(paths[1]) && street.includes(paths[1]), `${paths} beside the best of ${best}`);
    await page.keyboard.press('Escape');
    await view.waitFor();
    await page.keyboard.press('Escape');
  });

  it('keeps the metrics of a job through later whole-document saves', async () => {
    // Creating an album writes the whole document from the page.
    const albums = page.getByRole('region', { name: 'Albums' });
    await albums.getByRole('button', { name: /New/ }).click();
    await albums.getByLabel('Album name').fill('Keepers');
    await albums.getByRole('button', { name: 'Create', exact: true }).click();
    await albums.getByTestId('album-row').filter({ hasText: 'Keepers' }).waitFor();
    await settled(page);
    const { photos, albums: stored } = await storedProject(session.shootDir);
    assert.ok('Keepers' in stored);
    assert.ok(Object.values(photos).every((photo) => typeof photo.metrics.has_face === 'boolean'), 'audit kept');
    assert.equal(Object.values(photos).filter((photo) => photo.metrics.is_best_shot).length, 2, 'best shots kept');
    assert.deepEqual(session.problems, []);
  });

  it("shows the shoot's sharpness in the settings, where a bar sets the blur threshold", async () => {
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    const dialog = page.getByTestId('settings-dialog');
    const histogram = dialog.getByTestId('sharpness-histogram');
    await histogram.waitFor();
    const { photos } = await storedProject(session.shootDir);
    const scores = Object.values(photos).map((photo) => photo.metrics.blur_score);
    const shown = (value) => Number(value.toFixed(1)).toLocaleString('en');
    await histogram.getByText(`this shoot: ${shown(Math.min(...scores))} to ${shown(Math.max(...scores))}.`).waitFor();
    const bars = histogram.getByRole('button');
    const counts = await bars.evaluateAll((all) => all.map((bar) => Number(bar.title.split(' ')[0])));
    assert.equal(counts.reduce((a, b) => a + b, 0), scores.length, 'every audited photo is in a bar');
    await bars.first().click();
    const threshold = Number(await dialog.locator('#blur-threshold').inputValue());
    const title = await bars.first().getAttribute('title');
    assert.equal(threshold, Number(title.split(' and ')[1]), 'the threshold is the bar\'s upper edge');
    await page.waitForFunction(async (value) => {
      const answer = await fetch('/api/settings');
      return (await answer.json()).blur_threshold === value;
    }, threshold);
    await screenshot(page, 'settings-sharpness');
    await dialog.getByRole('button', { name: 'Close', exact: true }).click();
  });
});
