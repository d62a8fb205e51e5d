// Ignored photos leaving the shoot, as a person does it: "Move the ignored photos…", the
// confirmation naming the count and the place, the files checked on disk (in the folder of
// rejects with their sidecars, or in a scratch trash through XDG_DATA_HOME), the "Moved
// away" filter, undo and redo, and "Put back".
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { cell, openSessionInGrid, settled, storedFile } from './support/session.mjs';

const trashHome = mkdtempSync(join(tmpdir(), 'orvane-trash-'));
process.env.XDG_DATA_HOME = trashHome;

describe('moving the ignored photos', () => {
  let session, page, paths, shoot;
  before(async () => {
    ({ page, paths } = session = await openSessionInGrid({ photos: 6 }));
    shoot = session.shootDir;
    writeFileSync(join(shoot, 'IMG_0002.xmp'), '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>');
  });
  after(async () => session?.close());

  const stored = (path) => storedFile(session.server, shoot).photos[path];
  const ignoredPaths = () => [paths[0], paths[1], paths[5]];

  async function ignore(path) {
    await cell(page, path).click();
    await page.keyboard.press('x');
  }

  function moveButton() {
    return page.getByRole('button', { name: 'Move the ignored photos…' });
  }

  function movedAwayFilter() {
    return page.getByRole('navigation', { name: 'Rejects' }).getByRole('button', { name: /^Moved away/ });
  }

  async function movedOnDisk(expected) {
    await settled(page);
    for (const path of ignoredPaths()) {
      assert.equal(existsSync(join(shoot, 'Rejected', path)), expected, `Rejected/${path}`);
      assert.equal(existsSync(join(shoot, path)), !expected, path);
      assert.equal(Boolean(stored(path).moved_away), expected, `record of ${path}`);
      assert.equal(stored(path).status, 'ignored');
    }
    assert.equal(existsSync(join(shoot, 'Rejected', 'IMG_0002.xmp')), expected);
  }

  it('asks with the count and the place, then moves the files with their sidecars', async () => {
    for (const path of ignoredPaths()) await ignore(path);
    await settled(page);
    await moveButton().click();
    const dialog = page.getByTestId('move-ignored');
    await dialog.waitFor();
    assert.equal(
      await dialog.getByTestId('move-question').textContent(),
      `Move 3 ignored photos into ${shoot}/Rejected?`,
    );
    await screenshot(page, 'move-ignored-confirmation');
    await dialog.getByRole('button', { name: 'Move', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('3 photos moved into').waitFor();
    await movedOnDisk(true);
    assert.equal(await page.locator('[role="gridcell"]').count(), 3);
    assert.equal(await cell(page, paths[0]).count(), 0);
    assert.match(await movedAwayFilter().textContent(), /3$/);
  });

  it('puts them back with undo and moves them again with redo', async () => {
    await page.keyboard.press('Control+z');
    await page.getByText('3 photos put back').waitFor();
    await movedOnDisk(false);
    await cell(page, paths[0]).waitFor();
    await page.keyboard.press('Control+Shift+z');
    await cell(page, paths[0]).waitFor({ state: 'detached' });
    await movedOnDisk(true);
  });

  it('shows the moved photos under "Moved away" and puts the chosen one back', async () => {
    await movedAwayFilter().click();
    assert.equal(await page.locator('[role="gridcell"]').count(), 3);
    await cell(page, paths[1]).click();
    await page.getByRole('button', { name: 'Put back' }).click();
    await page.getByText('1 photo put back').waitFor();
    await settled(page);
    assert.ok(existsSync(join(shoot, paths[1])));
    assert.ok(existsSync(join(shoot, 'IMG_0002.xmp')));
    assert.equal(stored(paths[1]).moved_away, undefined);
    assert.ok(existsSync(join(shoot, 'Rejected', paths[0])));
    assert.equal(await page.locator('[role="gridcell"]').count(), 2);
  });

  it('sends the ignored photos left in the shoot to the trash', async () => {
    await page.getByRole('button', { name: /^All photos/ }).click();
    await moveButton().click();
    const dialog = page.getByTestId('move-ignored');
    await dialog.getByLabel('To the trash').check();
    assert.equal(await dialog.getByTestId('move-question').textContent(), 'Move 1 ignored photo to the trash?');
    await dialog.getByRole('button', { name: 'Move', exact: true }).click();
    await page.getByText('1 photo moved to the trash').waitFor();
    await settled(page);
    const trashed = join(trashHome, 'Trash', 'files', paths[1]);
    assert.ok(existsSync(trashed));
    assert.ok(existsSync(join(trashHome, 'Trash', 'files', 'IMG_0002.xmp')));
    const info = readFileSync(join(trashHome, 'Trash', 'info', `${paths[1]}.trashinfo`), 'utf8');
    assert.match(info, new RegExp(`^\\[Trash Info\\]\\nPath=${join(shoot, paths[1])}\\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT`));
    assert.equal(stored(paths[1]).moved_away.place, 'trash');
    assert.ok(!existsSync(join(shoot, paths[1])));
  });
});
