// Working with auto-sync off: changes wait on the page, visibly, until Save writes the
// whole document; leaving asks first; turning auto-sync on writes what was waiting.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { api } from './support/orvane.mjs';
import {
  cell,
  gridReady,
  openFromStart,
  openSessionInGrid,
  settled,
  shownStatuses,
  storedFile,
  storedProject,
  storedStatuses,
} from './support/session.mjs';

describe('saving with auto-sync off', () => {
  let session, page, paths;
  before(async () => ({ page, paths } = session = await openSessionInGrid({ autoSync: false, photos: 8 })));
  after(async () => session?.close());

  const saveState = () => page.getByTestId('save-state');

  it('keeps marks and album changes on the page, shown as unsaved, until Save', async () => {
    await saveState().getByText('No unsaved changes').waitFor();
    await page.keyboard.press('p');
    await page.keyboard.press('x');
    await cell(page, paths[3]).click();
    await page.keyboard.press('1');
    await saveState().getByText('3 unsaved changes').waitFor();
    assert.ok(Object.values(await storedStatuses(session.shootDir)).every((status) => status === 'pending'));

    await page.getByRole('banner').getByRole('button', { name: 'Save' }).click();
    await saveState().getByText(/Saved at/).waitFor();
    const stored = await storedProject(session.shootDir);
    assert.equal(stored.photos[paths[0]].status, 'selected');
    assert.equal(stored.photos[paths[1]].status, 'ignored');
    assert.deepEqual(stored.photos[paths[3]].albums, ['Default Album']);
    assert.ok(stored.settings.last_saved_at, 'a manual save stamps the time');

    await page.reload();
    await gridReady(page);
    const shown = await shownStatuses(page);
    assert.equal(shown[paths[0]], 'selected');
    assert.equal(shown[paths[1]], 'ignored');
    assert.equal(shown[paths[3]], 'selected');
  });

  it('saves with Ctrl+S', async () => {
    await cell(page, paths[5]).click();
    await page.keyboard.press('x');
    await saveState().getByText('1 unsaved change').waitFor();
    await page.keyboard.press('Control+s');
    await saveState().getByText(/Saved at/).waitFor();
    assert.equal((await storedStatuses(session.shootDir))[paths[5]], 'ignored');
  });

  it('asks before leaving with unsaved changes, and can stay, save or drop them', async () => {
    await cell(page, paths[6]).click();
    await page.keyboard.press('p');
    await page.getByRole('button', { name: /Projects/ }).click();
    let dialog = page.getByTestId('leave-dialog');
    await dialog.getByText('1 change has not been saved yet.').waitFor();
    await dialog.getByRole('button', { name: 'Stay' }).click();
    await page.getByTestId('workspace').waitFor();

    await page.getByRole('button', { name: /Projects/ }).click();
    dialog = page.getByTestId('leave-dialog');
    await dialog.getByRole('button', { name: 'Save and leave' }).click();
    await page.getByRole('heading', { name: 'Recent projects' }).waitFor();
    // Leaving closed the project (loading it here would open it again, so the file is read).
    assert.equal((await api.get('/api/settings')).body.active_project_path, null);
    assert.equal(storedFile(session.server, session.shootDir).photos[paths[6]].status, 'selected');

    await openFromStart(page);
    await cell(page, paths[7]).click();
    await page.keyboard.press('x');
    await page.getByRole('button', { name: /Projects/ }).click();
    await page.getByTestId('leave-dialog').getByRole('button', { name: 'Leave without saving' }).click();
    await page.getByRole('heading', { name: 'Recent projects' }).waitFor();
    assert.equal((await storedStatuses(session.shootDir))[paths[7]], 'pending');
  });

  it('writes what was waiting when auto-sync is turned on, and then every change at once', async () => {
    await openFromStart(page);
    await cell(page, paths[2]).click();
    await page.keyboard.press('p');
    await saveState().getByText('1 unsaved change').waitFor();

    await page.getByRole('button', { name: 'Settings' }).click();
    const settings = page.getByTestId('settings-dialog');
    await settings.getByLabel('Auto-sync').check();
    await settings.getByRole('button', { name: 'Close' }).click();
    await saveState().getByText('All changes saved').waitFor();
    assert.equal((await storedStatuses(session.shootDir))[paths[2]], 'selected');
    assert.equal((await api.get('/api/settings')).body.auto_sync, true);

    await page.keyboard.press('x');
    await settled(page);
    assert.equal((await storedStatuses(session.shootDir))[paths[3]], 'ignored');
    assert.deepEqual(session.problems, []);
  });
});
