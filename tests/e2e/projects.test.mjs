// Projects that keep their decisions: a new project on a folder that has one asks first, a
// project whose folder was moved follows it, and the settings and album fields that once
// lost what was typed; two windows on one project, or on the settings, keep each other's changes.
// Photo files of formats a new project leaves out are named once, and a folder without a
// readable photo is not made a project.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { api } from './support/orvane.mjs';
import {
  cell,
  cursorPath,
  gridReady,
  openFromStart,
  openSession,
  settled,
  storedFile,
  storedStatuses,
} from './support/session.mjs';

// Polls `done` every 100 ms for at most ten seconds.
async function until(done, what) {
  for (const deadline = Date.now() + 10_000; !(await done()); ) {
    assert.ok(Date.now() < deadline, `${what} within ten seconds`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function arrange(dir, paths) {
  const batch = [
    { path: paths[0], status: 'selected' },
    { path: paths[1], status: 'ignored' },
  ];
  assert.equal((await api.send('POST', '/api/photos/batch-action', { project_dir: dir, actions: batch })).status, 200);
  const album = { project_dir: dir, photo_path: paths[2], album_name: 'Family' };
  assert.equal((await api.send('POST', '/api/photos/album', album)).status, 200);
}

describe('projects', () => {
  let session, page, paths;
  before(async () => {
    ({ page, paths } = session = await openSession());
    await arrange(session.shootDir, paths);
  });
  after(async () => session?.close());

  async function askToCreate() {
    await page.goto('/');
    await page.getByRole('button', { name: '+ New project' }).click();
    const dialog = page.getByTestId('new-project-dialog');
    await dialog.getByLabel('Name').fill('Shoot again');
    await dialog.getByLabel('Photo folder').fill(session.shootDir);
    await dialog.getByRole('button', { name: 'Create project' }).click();
    return dialog;
  }

  it('asks before creating a project again on a folder that has one, and opens it by default', async () => {
    const before = storedFile(session.server, session.shootDir);
    const dialog = await askToCreate();
    const question = dialog.getByTestId('existing-project');
    await question.getByText(`${session.shootDir} already has a project: Shoot.`).waitFor();
    await question.getByText('12 photos · 3 marks, 2 albums, the audit results of 0 photos').waitFor();
    const open = dialog.getByRole('button', { name: 'Open the existing project' });
    assert.equal(await open.evaluate((button) => button === document.activeElement), true, 'the default answer');
    await screenshot(page, 'recreate-question');

    await page.keyboard.press('Enter');
    await gridReady(page);
    // Opening writes its one repair (a selected photo in no album goes into the default
    // album); nothing else changes.
    const repaired = structuredClone(before);
    for (const record of Object.values(repaired.photos))
      if (record.status === 'selected' && record.albums.length === 0) record.albums = ['Default Album'];
    assert.deepEqual(storedFile(session.server, session.shootDir), repaired, 'nothing was replaced');
    assert.equal(await page.locator(`[role="gridcell"][data-path="${paths[1]}"]`).getAttribute('data-status'), 'ignored');
  });

  it('starts over only after a confirmation that names what is lost', async () => {
    const dialog = await askToCreate();
    await dialog.getByRole('button', { name: 'Start over…' }).click();
    const warning = dialog.getByRole('alert');
    await warning.getByText('3 marks, 2 albums, the audit results of 0 photos are lost', { exact: false }).waitFor();
    await screenshot(page, 'recreate-confirmation');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.equal((await storedStatuses(session.shootDir))[paths[0]], 'selected', 'a cancel keeps the project');

    await dialog.getByRole('button', { name: 'Start over…' }).click();
    await dialog.getByRole('button', { name: 'Replace the project' }).click();
    await gridReady(page);
    const stored = storedFile(session.server, session.shootDir);
    assert.equal(stored.project_name, 'Shoot again');
    assert.ok(Object.values(stored.photos).every((photo) => photo.status === 'pending'));
    await arrange(session.shootDir, paths);
  });

  it('locates a moved folder, refusing one that holds none of the photos, and keeps every mark', async () => {
    const before = storedFile(session.server, session.shootDir);
    const moved = join(dirname(session.shootDir), 'Moved');
    const unrelated = join(dirname(session.shootDir), 'Unrelated');
    mkdirSync(unrelated);
    renameSync(session.shootDir, moved);
    await page.goto('/');
    const card = page.getByRole('article', { name: 'Shoot again' });
    await card.getByText('This folder no longer exists.', { exact: false }).waitFor();

    const choose = async (folder) => {
      await card.getByRole('button', { name: 'Locate folder…' }).click();
      const browser = page.getByTestId('folder-browser');
      await browser.getByRole('button', { name: '⭐ Pictures (Photos)' }).click();
      // A folder highlighted in the list is the one chosen.
      await browser.getByRole('listbox', { name: 'Folders' }).getByRole('option', { name: folder }).click();
      assert.equal(await browser.getByTestId('browser-choice').textContent(), join(dirname(moved), folder));
      await browser.getByRole('button', { name: 'Choose this folder' }).click();
      await browser.waitFor({ state: 'hidden' });
    };
    await choose('Unrelated');
    await card.getByRole('alert').getByText('holds none of the project', { exact: false }).waitFor();
    assert.deepEqual(storedFile(session.server, session.shootDir), before, 'a refused folder changes nothing');

    await choose('Moved');
    const followed = page.getByRole('article', { name: 'Shoot again' });
    await followed.getByText(moved, { exact: true }).waitFor();
    assert.equal(await followed.getByText('This folder no longer exists.', { exact: false }).count(), 0);
    const stored = storedFile(session.server, moved);
    assert.equal(stored.source_directory, moved);
    assert.deepEqual({ ...stored, source_directory: before.source_directory }, before, 'every mark, album and metric');
    assert.throws(() => storedFile(session.server, session.shootDir), /no project file/);
    assert.deepEqual(
      (await api.get('/api/projects/recent')).body.map((entry) => entry.path),
      [moved],
    );
    session.shootDir = moved;
  });

  it('shows the card path with its leading slash first', async () => {
    const path = page.getByRole('article', { name: 'Shoot again' }).locator('.path bdi');
    const [first, last] = await path.evaluate((element) => {
      const text = element.firstChild;
      const at = (offset) => {
        const range = document.createRange();
        range.setStart(text, offset);
        range.setEnd(text, offset + 1);
        return range.getBoundingClientRect().left;
      };
      return [at(0), at(text.length - 1)];
    });
    assert.ok(first < last, `the "/" is drawn at ${first}, the last letter at ${last}`);
  });

  it('changes the Blurry count with the threshold set in Settings', async () => {
    // Audit results as an audit stores them: sharpness 10, 30 and 60.
    const document = storedFile(session.server, session.shootDir);
    [10, 30, 60].forEach((score, k) => {
      Object.assign(document.photos[paths[k]].metrics, { blur_score: score, has_face: false });
    });
    assert.equal((await api.send('POST', '/api/projects/save', document)).status, 200);
    await openFromStart(page, 'Shoot again');
    const quality = page.getByRole('navigation', { name: 'Audit' });
    const blurry = (count) => quality.getByRole('button', { name: `Blurry ${count}`, exact: true });
    await api.send('PUT', '/api/settings', { ...(await api.get('/api/settings')).body, blur_threshold: 15 });
    await page.reload();
    await blurry(1).waitFor();

    await page.getByRole('button', { name: 'Settings' }).click();
    const settings = page.getByTestId('settings-dialog');
    const field = settings.getByLabel('Blur warning under sharpness');
    await field.fill('45');
    await field.press('Tab');
    await blurry(2).waitFor();
    await settled(page);
    assert.equal((await api.get('/api/settings')).body.blur_threshold, 45);
    // An empty field takes back the stored value instead of saving nothing.
    await field.fill('');
    await field.press('Tab');
    assert.equal(await field.inputValue(), '45');
    await settings.getByRole('button', { name: 'Close' }).click();
    assert.deepEqual(session.problems, []);
  });

  it('takes the album name complaint away on Cancel and follows a language change', async () => {
    const albums = page.getByRole('region', { name: 'Albums' });
    await albums.getByRole('button', { name: /New/ }).click();
    await albums.getByLabel('Album name').fill('Family');
    await albums.getByRole('button', { name: 'Create', exact: true }).click();
    const complaint = albums.getByText('There is already an album called Family.');
    await complaint.waitFor();
    await albums.getByRole('button', { name: 'Cancel' }).click();
    await complaint.waitFor({ state: 'detached' });

    await albums.getByRole('button', { name: /New/ }).click();
    await albums.getByLabel('Album name').fill('Family');
    await albums.getByRole('button', { name: 'Create', exact: true }).click();
    await complaint.waitFor();
    const settings = await api.get('/api/settings');
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByTestId('settings-dialog').getByLabel('Language').selectOption('kn');
    await page.keyboard.press('Escape');
    await complaint.waitFor({ state: 'detached' });
    // The same complaint, now in Kannada.
    await page.getByRole('alert').filter({ hasText: 'Family' }).waitFor();
    // The page stores the language itself; the old settings go back only once it has, or its
    // save could land after them.
    await until(async () => (await api.get('/api/settings')).body.language === 'kn', 'the page stores the language');
    await api.send('PUT', '/api/settings', settings.body);
    assert.deepEqual(session.problems, []);
  });

  it('keeps a setting another window changed when it saves one of its own', async () => {
    await openFromStart(page, 'Shoot again');
    const file = join(session.server.appdata, 'Orvane', 'settings.json');
    const stored = () => JSON.parse(readFileSync(file, 'utf8'));
    // The page remembers the photo it shows on opening; the other window comes after that.
    const opened = await cursorPath(page);
    await until(() => stored().last_viewed_photo === opened, 'the page remembers the photo it shows');
    const theirs = (await api.get('/api/settings')).body;
    const theme = theirs.theme === 'dark' ? 'light' : 'dark';
    assert.equal((await api.send('PUT', '/api/settings', { ...theirs, theme })).status, 200);

    // This page has not seen the new theme: its save of the next photo looked at is refused
    // once, then made again on the stored settings.
    const saves = [];
    let next;
    page.on('response', (response) => {
      const request = response.request();
      if (response.url().endsWith('/api/settings') && request.method() === 'PUT') {
        if (request.postDataJSON().last_viewed_photo === next) saves.push(response.status());
      }
    });
    await page.keyboard.press('ArrowRight');
    next = await cursorPath(page);
    assert.notEqual(next, opened);
    await until(() => saves.includes(200), 'the page saves the photo it shows');
    assert.deepEqual(saves, [409, 200]);
    assert.deepEqual(stored(), { ...theirs, theme, last_viewed_photo: next });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme, 'taken in by the page');

    await api.send('PUT', '/api/settings', { ...stored(), theme: theirs.theme });
    assert.deepEqual(session.problems, []);
  });

  // With auto-sync off a window writes the whole document on Save, and a document another
  // window saved meanwhile refuses it once (409): the window reads it again, makes its own
  // changes again on it and saves. (With auto-sync on, album changes go to endpoints of their
  // own and never conflict.)
  it('keeps the changes of two windows on one project, each saving over the other', async () => {
    assert.equal((await api.send('PUT', '/api/settings', { has_seen_tour: true, auto_sync: false })).status, 200);
    const other = await page.context().newPage();
    const record = (into) => (response) => {
      if (response.url().includes('/api/projects/save')) into.push(response.status());
    };
    const mine = [];
    page.on('response', record(mine));
    const theirs = [];
    other.on('response', record(theirs));
    await openFromStart(page, 'Shoot again');
    await openFromStart(other, 'Shoot again');
    const save = async (window) => {
      const saved = window.waitForResponse((response) => response.url().includes('/api/projects/save') && response.ok());
      await window.getByRole('banner').getByRole('button', { name: 'Save' }).click();
      await saved;
      await settled(window);
    };

    // The other window marks a photo and saves.
    await cell(other, paths[3]).click();
    await other.keyboard.press('x');
    await save(other);
    // This window has not seen that save: its rename is refused once, then made again on
    // the stored document.
    const albums = page.getByRole('region', { name: 'Albums' });
    await albums.getByRole('button', { name: 'Rename Family' }).click();
    await albums.getByLabel('New name for Family').fill('Relatives');
    await page.keyboard.press('Enter');
    await save(page);
    // The other window has not seen the rename: the same for its new album.
    const otherAlbums = other.getByRole('region', { name: 'Albums' });
    await otherAlbums.getByRole('button', { name: /New/ }).click();
    await otherAlbums.getByLabel('Album name').fill('Travel');
    await otherAlbums.getByRole('button', { name: 'Create', exact: true }).click();
    await save(other);

    // Each window follows the other live, so a save is refused only when the other's save
    // had not reached it yet; then it is made again on the stored document.
    for (const [window, saves, count] of [['this', mine, 1], ['the other', theirs, 2]]) {
      assert.equal(saves.filter((status) => status === 200).length, count, `${window} window's saves: ${saves}`);
      assert.ok(saves.filter((status) => status === 409).length <= count, `${window} window's saves: ${saves}`);
      assert.equal(saves.at(-1), 200, `${window} window's saves: ${saves}`);
    }
    const stored = storedFile(session.server, session.shootDir);
    assert.deepEqual(Object.keys(stored.albums).sort(), ['Default Album', 'Relatives', 'Travel']);
    assert.deepEqual(stored.photos[paths[2]].albums, ['Relatives']);
    assert.equal(stored.photos[paths[3]].status, 'ignored');
    assert.equal(await cell(page, paths[3]).getAttribute('data-status'), 'ignored', 'taken in by the reload');
    await otherAlbums.getByTestId('album-row').filter({ hasText: 'Relatives' }).waitFor();
    await other.close();
    assert.equal((await api.send('PUT', '/api/settings', { has_seen_tour: true, auto_sync: true })).status, 200);
    assert.deepEqual(session.problems, []);
  });

  it('names the photo files a new project leaves out, and makes no project of a folder without a readable one', async () => {
    const settings = { has_seen_tour: true, camera_formats: 'standard' };
    assert.equal((await api.send('PUT', '/api/settings', settings)).status, 200);
    const mixed = join(dirname(session.shootDir), 'Mixed');
    mkdirSync(mixed, { recursive: true });
    copyFileSync(join(session.shootDir, paths[0]), join(mixed, 'a.jpg'));
    for (const name of ['b.CR3', 'c.cr3', 'phone.heic']) writeFileSync(join(mixed, name), '');
    const unreadable = join(dirname(session.shootDir), 'Unreadable');
    mkdirSync(unreadable, { recursive: true });
    writeFileSync(join(unreadable, 'notes.txt'), '');

    async function create(folder) {
      await page.goto('/');
      await page.getByRole('button', { name: '+ New project' }).click();
      const dialog = page.getByTestId('new-project-dialog');
      await dialog.getByLabel('Photo folder').fill(folder);
      await dialog.getByLabel('Name').fill('Formats');
      await dialog.getByRole('button', { name: 'Create project' }).click();
      return dialog;
    }

    await create(mixed);
    await gridReady(page);
    assert.equal(await page.locator('[role="gridcell"]').count(), 1);
    const says = (text) => page.getByRole('status').filter({ hasText: text });
    await says('2 CR3 files are not shown: turn on “Every format Orvane can read” in Settings › Camera formats.').waitFor();
    await says('1 HEIC file is not shown').waitFor();

    const dialog = await create(unreadable);
    await dialog.getByText(`No photo Orvane can read is in '${unreadable}'.`).waitFor();
    assert.throws(() => storedFile(session.server, unreadable), /no project file/);
    assert.equal((await api.send('PUT', '/api/settings', { ...settings, camera_formats: 'every' })).status, 200);
  });
});
