// Filters that combine, as a photographer uses them: clicks, Ctrl-clicks and the filter keys
// over status, stars, albums, the audit's findings, folders and camera bodies. Each time the
// photos shown and every option's count are checked against a table worked out here from
// the project file and the camera facts written into the photos.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { api } from './support/orvane.mjs';
import { makeShoot } from './support/shoot.mjs';
import { cell, openFromStart, openSession, settled, storedProject } from './support/session.mjs';

const PHOTOS = 16;
const STATUSES = ['pending', 'selected', 'ignored'];
const STARS = [0, 5, 3, 0, 1, 4, 2, 0, 3, 5, 0, 1, 2, 4, 0, 3];
const BODIES = [
  { make: 'Canon', model: 'Canon EOS R5', serial: '111', label: 'Canon EOS R5 (no. 111)' },
  { make: 'Canon', model: 'Canon EOS R5', serial: '222', label: 'Canon EOS R5 (no. 222)' },
  { make: 'NIKON CORPORATION', model: 'NIKON Z 8', serial: '9', label: 'NIKON Z 8' },
  null,
];
const bodyOf = (k) => BODIES[k % BODIES.length];

// What the audit would have stored, varied over the photos.
function metricsOf(k) {
  const face = k % 4 !== 0;
  return {
    has_face: face,
    blur_score: k % 5 === 0 ? 6 : 40,
    ...(face ? { eyes_open: k % 4 !== 1, smile_score: k % 2 ? 0.05 : 0.01 } : {}),
    ...(k % 7 === 2 ? { soft_eyes: true } : {}),
    ...(k % 6 === 4 ? { is_best_shot: true } : {}),
  };
}

// The rules of each kind, written out plainly: option label -> does the photo have it.
const FOLDER_LABEL = (path) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : 'Shoot folder');
const KINDS = {
  status: {
    nav: 'Show',
    options: { Pending: (p) => p.status === 'pending', Selected: (p) => p.status === 'selected', Ignored: (p) => p.status === 'ignored' },
  },
  album: { nav: 'Show', options: {} },
  stars: {
    nav: 'Stars',
    options: Object.fromEntries([
      ['Unrated', (p) => !p.rating],
      ...[1, 2, 3, 4, 5].map((n) => [`${n} ★ and up`, (p) => (p.rating ?? 0) >= n]),
      ...[1, 2, 3, 4, 5].map((n) => [`Exactly ${n} ★`, (p) => (p.rating ?? 0) === n]),
      ...[1, 2, 3, 4, 5].map((n) => [`${n} ★ and under`, (p) => (p.rating ?? 0) <= n]),
    ]),
  },
  audit: {
    nav: 'Audit',
    options: {
      Blurry: (p) => p.metrics.blur_score < 15 || p.metrics.soft_blur === true,
      'Eyes soft': (p) => p.metrics.soft_eyes === true,
      'Eyes closed': (p) => p.metrics.eyes_open === false,
      'With faces': (p) => p.metrics.has_face === true,
      Smiling: (p) => p.metrics.has_face === true && p.metrics.smile_score >= 0.025,
      'No face': (p) => p.metrics.has_face === false,
      'Best shots': (p) => p.metrics.is_best_shot === true,
    },
  },
  folder: { nav: 'Folders', options: Object.fromEntries(['Shoot folder', 'day2', 'day3'].map((f) => [f, (p) => FOLDER_LABEL(p.path) === f])) },
  camera: {
    nav: 'Cameras',
    options: Object.fromEntries(
      [...BODIES.filter(Boolean).map((body) => body.label), 'Camera not recorded'].map((label) => [
        label,
        (p) => (p.body?.label ?? 'Camera not recorded') === label,
      ]),
    ),
  },
};

// The photos the choice shows, and each listed option's count among the photos that pass
// the other kinds.
function expected(photos, choice) {
  const passesKind = (kind, photo) => !choice[kind]?.length || choice[kind].some((label) => KINDS[kind].options[label](photo));
  const passesAll = (photo, except) => Object.keys(KINDS).every((kind) => kind === except || passesKind(kind, photo));
  const counts = {};
  for (const [kind, { options }] of Object.entries(KINDS)) {
    for (const [label, has] of Object.entries(options)) {
      counts[`${kind}:${label}`] = photos.filter((photo) => passesAll(photo, kind) && has(photo)).length;
    }
  }
  return { shown: photos.filter((photo) => passesAll(photo)).map((photo) => photo.path).sort(), counts };
}

describe('filters that combine', () => {
  let session, page, paths, photos;

  before(async () => {
    session = await openSession({ photos: PHOTOS, project: null });
    page = session.page;
    // Two photos moved into day3/, beside the shoot folder and day2/.
    paths = session.paths.map((path, k) => {
      if (k !== 9 && k !== 10) return path;
      mkdirSync(join(session.shootDir, 'day3'), { recursive: true });
      renameSync(join(session.shootDir, path), join(session.shootDir, 'day3', path));
      return `day3/${path}`;
    });
    paths.forEach((path, k) => {
      const body = bodyOf(k);
      if (!body) return;
      const tags = [`-Make=${body.make}`, `-Model=${body.model}`, `-SerialNumber=${body.serial}`];
      execFileSync('exiftool', ['-q', '-overwrite_original', ...tags, join(session.shootDir, path)]);
    });
    const created = await api.send('POST', '/api/projects', { project_name: 'Shoot', source_directory: session.shootDir });
    assert.equal(created.status, 200);
    const document = (await api.get('/api/projects/load', { source_directory: session.shootDir })).body;
    document.albums.Family = { color: '#EC4899' };
    document.albums.Print = { color: '#3B82F6' };
    paths.forEach((path, k) => {
      const albums = [...(k % 4 === 1 ? ['Family'] : []), ...(k % 5 === 2 ? ['Print'] : [])];
      Object.assign(document.photos[path], { status: STATUSES[k % 3], albums, metrics: metricsOf(k) });
      if (STARS[k]) document.photos[path].rating = STARS[k];
    });
    assert.equal((await api.send('POST', '/api/projects/save', document)).status, 200);
    // A second project, to see that each keeps its own filters.
    const other = join(session.server.home, 'Pictures', 'Other');
    makeShoot(other, 3);
    assert.equal((await api.send('POST', '/api/projects', { project_name: 'Other', source_directory: other })).status, 200);
    await openFromStart(page, 'Shoot');
    photos = await photosOnDisk();
  });
  after(async () => session?.close());

  // The project as stored (the load may have filed selected photos into an album), with the
  // camera each photo was given.
  async function photosOnDisk() {
    const stored = await storedProject(session.shootDir);
    KINDS.album.options = Object.fromEntries(Object.keys(stored.albums).map((name) => [name, (p) => p.albums.includes(name)]));
    return paths.map((path, k) => ({ path, body: bodyOf(k), ...stored.photos[path] }));
  }

  const nav = (name) => page.getByRole('navigation', { name, exact: true });
  const shownPaths = async () =>
    (await page.locator('[role="gridcell"]').evaluateAll((cells) => cells.map((c) => c.dataset.path))).sort();

  // Every option's count as the side panel shows it, by kind and label.
  async function shownCounts() {
    const counts = {};
    for (const [kind, { nav: name, options }] of Object.entries(KINDS)) {
      const entries = await nav(name)
        .locator('button.filter')
        .evaluateAll((buttons) => buttons.map((b) => [b.querySelector('.label').textContent, Number(b.querySelector('.count').textContent)]));
      for (const [label, count] of entries) if (label in options) counts[`${kind}:${label}`] = count;
    }
    return counts;
  }

  async function check(choice, what) {
    const want = expected(photos, choice);
    if (Object.keys(choice).length === 0) await page.getByTestId('filter-chips').waitFor({ state: 'detached' });
    else await page.getByText(`${want.shown.length} of ${PHOTOS} shown`).first().waitFor();
    assert.deepEqual(await shownPaths(), want.shown, `${what}: photos shown`);
    const counts = await shownCounts();
    for (const [key, count] of Object.entries(counts)) assert.equal(count, want.counts[key], `${what}: count of ${key}`);
    return counts;
  }

  // A click on the first option of each kind, Ctrl-clicks on the others.
  async function choose(choice) {
    await page.getByRole('button', { name: /^All photos/ }).click();
    for (const [kind, labels] of Object.entries(choice)) {
      for (const [at, label] of labels.entries()) {
        const entry = nav(KINDS[kind].nav).locator('button.filter').filter({ has: page.locator('.label', { hasText: label }) });
        await entry.first().click({ modifiers: at === 0 ? [] : ['Control'] });
      }
    }
  }

  it('lists every kind with its options, counted over the whole shoot', async () => {
    const counts = await check({}, 'nothing chosen');
    // Every option of the ≥ comparison is listed, folders and cameras included.
    for (const key of ['status:Pending', 'album:Family', 'stars:Unrated', 'stars:3 ★ and up', 'audit:Eyes soft', 'folder:day3', 'camera:NIKON Z 8']) {
      assert.ok(key in counts, `${key} is listed`);
    }
  });

  const COMBINATIONS = [
    ['two statuses, either', { status: ['Selected', 'Ignored'] }],
    ['a status and an album', { status: ['Selected'], album: ['Family'] }],
    ['stars and the audit', { stars: ['3 ★ and up'], audit: ['Smiling', 'Eyes soft'] }],
    ['a folder and a body', { folder: ['Shoot folder', 'day3'], camera: ['Canon EOS R5 (no. 222)', 'Camera not recorded'] }],
    ['five kinds at once', { status: ['Pending', 'Selected'], stars: ['Unrated', '2 ★ and up'], audit: ['With faces'], folder: ['Shoot folder'], camera: ['Canon EOS R5 (no. 111)', 'NIKON Z 8'] }],
  ];
  for (const [what, choice] of COMBINATIONS) {
    it(`shows and counts ${what}`, async () => {
      await choose(choice);
      await check(choice, what);
      const chips = page.getByTestId('filter-chips').locator('.chip .label');
      assert.deepEqual(await chips.allTextContents(), Object.values(choice).flat());
    });
  }

  it('compares stars exactly and from above', async () => {
    await page.getByRole('button', { name: /^All photos/ }).click();
    await nav('Stars').getByRole('radio', { name: '=' }).click();
    await choose({ stars: ['Exactly 3 ★'] });
    await check({ stars: ['Exactly 3 ★'] }, 'exactly 3');
    await nav('Stars').getByRole('radio', { name: '≤' }).click();
    await nav('Stars').locator('button.filter', { hasText: '1 ★ and under' }).click({ modifiers: ['Control'] });
    await check({ stars: ['Exactly 3 ★', '1 ★ and under'] }, 'exactly 3 or at most 1');
    await nav('Stars').getByRole('radio', { name: '≥' }).click();
  });

  it('adds and removes filters with the keys, keeps the counts after a mark, and removes chips one by one', async () => {
    await page.getByRole('button', { name: /^All photos/ }).click();
    await page.locator('[role="gridcell"]').first().click();
    await page.keyboard.press('Shift+X');
    await page.keyboard.press('Shift+U');
    await check({ status: ['Ignored', 'Pending'] }, 'Shift+X and Shift+U');
    await page.keyboard.press('Shift+1');
    const first = (await storedProject(session.shootDir)).albums;
    const album = Object.keys(first)[0];
    await check({ status: ['Ignored', 'Pending'], album: [album] }, 'Shift+1');
    await page.keyboard.press('Shift+1');
    await page.keyboard.press('Shift+X');
    let choice = { status: ['Pending'] };
    await check(choice, 'Shift+1 and Shift+X again');

    // A mark takes the photo out of the pending view, and every count follows.
    const marked = await page.locator('[role="gridcell"].cursor').getAttribute('data-path');
    await page.keyboard.press('p');
    await settled(page);
    photos = await photosOnDisk();
    assert.equal(photos.find((photo) => photo.path === marked).status, 'selected');
    await check(choice, 'after a mark');

    await choose({ status: ['Pending'], audit: ['With faces'], folder: ['Shoot folder'] });
    choice = { status: ['Pending'], audit: ['With faces'], folder: ['Shoot folder'] };
    await check(choice, 'three kinds');
    await screenshot(page, 'filter-chips');
    await page.getByRole('button', { name: 'Remove the filter With faces' }).click();
    await check({ status: ['Pending'], folder: ['Shoot folder'] }, 'a chip removed');
  });

  it('keeps the filters of each project for its next opening, and clears them all at once', async () => {
    await openFromStart(page, 'Other');
    assert.equal(await page.getByTestId('filter-chips').count(), 0, 'another project has filters of its own');
    await openFromStart(page, 'Shoot');
    const chips = page.getByTestId('filter-chips').locator('.chip .label');
    assert.deepEqual(await chips.allTextContents(), ['Pending', 'Shoot folder']);
    await check({ status: ['Pending'], folder: ['Shoot folder'] }, 'opened again');
    await page.getByRole('button', { name: 'Clear all' }).click();
    await page.getByTestId('filter-chips').waitFor({ state: 'detached' });
    assert.equal(await page.locator('[role="gridcell"]').count(), PHOTOS);
    assert.equal(await cell(page, photos[0].path).count(), 1);
  });
});
