import { describe, expect, it } from 'vitest';
import type { PhotoRecord } from '../api/types';
import type { PhotoFacts } from '../shoot/facts';
import { FilterIndex } from './filter-index';
import {
  chipsOf,
  chooseOnly,
  FILTER_KINDS,
  pruneChoice,
  readChoice,
  renameOption,
  toggleOption,
  type FilterChoice,
  type FilterSource,
} from './filters';

const R5 = { make: 'Canon', model: 'Canon EOS R5' };
const Z8 = { make: 'NIKON CORPORATION', model: 'NIKON Z 8' };

// name, status, stars, albums, metrics, camera (with its serial), in that order.
type Row = [string, string, number, string[], PhotoRecord['metrics'], { make: string; model: string } | null, string];
const AUDITED = { has_face: false, blur_score: 40 };
const ROWS: Row[] = [
  ['a.jpg', 'selected', 5, ['Family'], { ...AUDITED }, R5, '111'],
  ['b.jpg', 'selected', 3, ['Family', 'Print'], { has_face: true, smile_score: 0.05, blur_score: 40 }, R5, '222'],
  ['c.jpg', 'pending', 0, [], { has_face: false, blur_score: 5 }, Z8, '9'],
  ['day2/d.jpg', 'ignored', 1, [], { has_face: true, eyes_open: false, blur_score: 4 }, Z8, '9'],
  ['day2/e.jpg', 'pending', 4, ['Print'], { has_face: true, smile_score: 0.01, blur_score: 40, soft_eyes: true }, null, ''],
  ['day2/f.jpg', 'ignored', 0, [], {}, R5, '111'],
  ['day3/g.jpg', 'selected', 2, ['Family'], { ...AUDITED, is_best_shot: true }, Z8, '9'],
  ['day3/h.jpg', 'something else', 3, [], { ...AUDITED }, R5, '222'],
];

function facts(row: Row): PhotoFacts | undefined {
  const [, , , , , camera, serial] = row;
  const none = { file_time: 0, capture_time: null, capture_seconds: null, lens: '', focal_length: null, aperture: null, exposure_time: null, iso: null };
  return { ...none, make: camera?.make ?? '', model: camera?.model ?? '', serial };
}

function sourceOf(rows: Row[], options: { factsRead?: boolean; hidden?: number[] } = {}): FilterSource {
  const records = rows.map(([, status, stars, albums, metrics]) => ({ status, albums, metrics, ...(stars ? { rating: stars } : {}) }));
  const hidden = new Set(options.hidden ?? []);
  return {
    paths: rows.map(([name]) => name),
    records,
    facts: rows.map(facts),
    order: Int32Array.from(rows.keys()).filter((index) => !hidden.has(index)),
    partner: new Int32Array(rows.length).fill(-1),
    albums: [{ name: 'Family', record: { color: '#f00' } }, { name: 'Print', record: { color: '#0f0' } }],
    blurThreshold: 15,
    factsRead: options.factsRead ?? true,
  };
}

const names = (source: FilterSource, visible: Int32Array) => [...visible].map((index) => source.paths[index]);

// What the filters should show, found the slow way: each photo against each chosen option,
// with the same rules written once more as plain tests of one record.
function reference(source: FilterSource, choice: FilterChoice) {
  const index = new FilterIndex();
  const optionsOf = index.view(source, {}).options;
  // The photos that have each option, from a view of that option alone.
  const holders = new Map<string, Set<number>>();
  const has = (kind: string, key: string, photo: number) => {
    const id = `${kind}\u0000${key}`;
    if (!holders.has(id)) holders.set(id, new Set(new FilterIndex().view(source, { [kind]: [key] }).visible));
    return holders.get(id)!.has(photo);
  };
  const passesKind = (kind: string, photo: number, keys: readonly string[] | undefined) =>
    !keys?.length || keys.some((key) => has(kind, key, photo));
  const passesAll = (photo: number, except?: string) =>
    FILTER_KINDS.every((kind) => kind.id === except || passesKind(kind.id, photo, choice[kind.id]));
  const order = Array.from(source.order);
  const counts: Record<string, Record<string, number>> = {};
  for (const kind of FILTER_KINDS) {
    counts[kind.id] = {};
    for (const option of optionsOf[kind.id]) {
      counts[kind.id][option.key] = order.filter((photo) => passesAll(photo, kind.id) && has(kind.id, option.key, photo)).length;
    }
  }
  return { visible: order.filter((photo) => passesAll(photo)), counts };
}

describe('filters that combine', () => {
  const source = sourceOf(ROWS);

  it.each<[string, FilterChoice, string[]]>([
    ['nothing chosen', {}, ROWS.map(([name]) => name)],
    ['one status', { status: ['selected'] }, ['a.jpg', 'b.jpg', 'day3/g.jpg']],
    ['two statuses, either', { status: ['selected', 'ignored'] }, ['a.jpg', 'b.jpg', 'day2/d.jpg', 'day2/f.jpg', 'day3/g.jpg']],
    ['a status another tool wrote is none of them', { status: ['pending'] }, ['c.jpg', 'day2/e.jpg']],
    ['status and album, both', { status: ['selected'], album: ['Print'] }, ['b.jpg']],
    ['two albums, either', { album: ['Family', 'Print'] }, ['a.jpg', 'b.jpg', 'day2/e.jpg', 'day3/g.jpg']],
    ['stars at least 3', { stars: ['ge3'] }, ['a.jpg', 'b.jpg', 'day2/e.jpg', 'day3/h.jpg']],
    ['stars exactly 3', { stars: ['eq3'] }, ['b.jpg', 'day3/h.jpg']],
    ['stars at most 1, unrated included', { stars: ['le1'] }, ['c.jpg', 'day2/d.jpg', 'day2/f.jpg']],
    ['unrated or exactly 5', { stars: ['unrated', 'eq5'] }, ['a.jpg', 'c.jpg', 'day2/f.jpg']],
    ['blurry or eyes closed', { audit: ['blurry', 'eyesClosed'] }, ['c.jpg', 'day2/d.jpg']],
    ['smiling faces only', { audit: ['smiling'] }, ['b.jpg']],
    ['eyes soft and pending', { audit: ['eyesSoft'], status: ['pending'] }, ['day2/e.jpg']],
    ['a folder and the shoot folder', { folder: ['day3', ''] }, ['a.jpg', 'b.jpg', 'c.jpg', 'day3/g.jpg', 'day3/h.jpg']],
    ['one body of two of the same model', { camera: ['Canon\nCanon EOS R5\n111'] }, ['a.jpg', 'day2/f.jpg']],
    ['a camera, a folder and stars', { camera: ['NIKON CORPORATION\nNIKON Z 8\n9'], folder: ['day2', 'day3'], stars: ['ge2'] }, ['day3/g.jpg']],
    ['no camera recorded', { camera: [''] }, ['day2/e.jpg']],
  ])('%s', (_, choice, shown) => {
    const view = new FilterIndex().view(source, choice);
    expect(names(source, view.visible)).toEqual(shown);
  });

  // A spread of choices over every kind, checked against the slow way.
  const CHOICES: FilterChoice[] = [
    {},
    { status: ['pending', 'selected'], stars: ['ge2'] },
    { album: ['Family'], audit: ['faces', 'noFace'], folder: ['day3', ''] },
    { stars: ['le3', 'unrated'], camera: ['Canon\nCanon EOS R5\n222', ''], status: ['ignored', 'pending'] },
    { audit: ['blurry'], album: ['Print'], stars: ['eq4'] },
    { folder: ['day2'], status: ['ignored'], audit: ['best', 'smiling'] },
  ];

  it.each(CHOICES.map((choice) => [JSON.stringify(choice), choice] as const))('counts each option within the others: %s', (_, choice) => {
    const view = new FilterIndex().view(source, choice);
    const expected = reference(source, choice);
    expect([...view.visible]).toEqual(expected.visible);
    expect(view.counts).toEqual(expected.counts);
    // The totals of the whole shoot do not depend on the choice.
    expect(view.totals).toEqual(reference(source, {}).counts);
  });

  it('counts a chosen kind as if its own choice were not made, and the others as they are', () => {
    const view = new FilterIndex().view(source, { status: ['selected'], album: ['Print'] });
    // Every status among the photos in Print; every album among the selected photos.
    expect(view.counts.status).toEqual({ pending: 1, selected: 1, ignored: 0 });
    expect(view.counts.album).toEqual({ Family: 3, Print: 1 });
    expect(view.counts.stars.eq3).toBe(1);
  });

  it('counts and shows a RAW+JPEG pair once, through the photo shown for it', () => {
    const paired = sourceOf(ROWS, { hidden: [1] });
    const view = new FilterIndex().view(paired, {});
    expect(view.counts.status.selected).toBe(2);
    expect(view.visible).not.toContain(1);
  });

  it('keeps a camera choice but applies it only once the cameras are known', () => {
    const choice = { camera: ['Canon\nCanon EOS R5\n111'], status: ['ignored'] };
    const unread = sourceOf(ROWS, { factsRead: false });
    const view = new FilterIndex().view(unread, choice);
    expect(names(unread, view.visible)).toEqual(['day2/d.jpg', 'day2/f.jpg']);
    expect(pruneChoice(choice, view, unread)).toEqual(choice);
    expect(chipsOf(choice, view, unread).map((chip) => [chip.kind, chip.waiting])).toEqual([
      ['status', false],
      ['camera', true],
    ]);
  });

  it('follows a mark, and works the file kinds out again only when the files change', () => {
    const rows = ROWS.map((row) => [...row] as Row);
    const changing = sourceOf(rows);
    const index = new FilterIndex();
    const ignored = { status: ['ignored'] };
    expect(names(changing, index.view(changing, ignored).visible)).toEqual(['day2/d.jpg', 'day2/f.jpg']);
    changing.records[0].status = 'ignored';
    expect(names(changing, index.view(changing, ignored, [0]).visible)).toEqual(['a.jpg', 'day2/d.jpg', 'day2/f.jpg']);
    changing.facts[0]!.serial = '222';
    const camera = { camera: ['Canon\nCanon EOS R5\n222'] };
    expect(names(changing, index.view(changing, camera).visible)).toEqual(['b.jpg', 'day3/h.jpg']);
    expect(names(changing, index.view(changing, camera, 'files').visible)).toEqual(['a.jpg', 'b.jpg', 'day3/h.jpg']);
  });

  it('gives after each mark of a few photos what a fresh look at every photo gives', () => {
    const rows = ROWS.map((row) => [...row] as Row);
    const changing = sourceOf(rows, { hidden: [5] });
    const kept = new FilterIndex();
    const choice = { status: ['selected', 'pending'], album: ['Family'], stars: ['ge2', 'unrated'] };
    kept.view(changing, choice);
    const statuses = ['selected', 'ignored', 'pending'];
    for (let step = 0; step < 40; step++) {
      const photos = [(step * 5) % rows.length, (step * 3 + 1) % rows.length];
      for (const photo of photos) {
        const record = changing.records[photo];
        record.status = statuses[(step + photo) % 3];
        record.rating = (step * 7 + photo) % 6;
        record.albums = step % 3 === photo % 3 ? ['Family'] : [];
      }
      const updated = kept.view(changing, choice, photos);
      const fresh = new FilterIndex().view(changing, choice);
      expect([...updated.visible]).toEqual([...fresh.visible]);
      expect(updated.counts).toEqual(fresh.counts);
      expect(updated.totals).toEqual(fresh.totals);
    }
  });

  it('names a body by its serial only where two bodies share the model', () => {
    const labels = new FilterIndex().view(source, {}).options.camera.map((option) => option.label);
    expect(labels.sort()).toEqual(['Camera not recorded', 'Canon EOS R5 (no. 111)', 'Canon EOS R5 (no. 222)', 'NIKON Z 8']);
  });
});

describe('the choice', () => {
  it('takes one option alone on a click, and adds or removes one with Ctrl/⌘ or a key', () => {
    let choice: FilterChoice = { album: ['Family'] };
    choice = chooseOnly(choice, 'status', 'selected');
    choice = chooseOnly(choice, 'status', 'pending');
    expect(choice).toEqual({ album: ['Family'], status: ['pending'] });
    choice = toggleOption(choice, 'status', 'ignored');
    expect(choice.status).toEqual(['pending', 'ignored']);
    choice = toggleOption(toggleOption(choice, 'status', 'pending'), 'status', 'ignored');
    expect(choice).toEqual({ album: ['Family'] });
    expect(chooseOnly(choice, 'album', 'Family')).toEqual({});
  });

  it('follows a renamed album and drops a deleted one', () => {
    const source = sourceOf(ROWS);
    const renamed = renameOption({ album: ['Print', 'Family'] }, 'album', 'Print', 'Prints');
    expect(renamed).toEqual({ album: ['Prints', 'Family'] });
    const view = new FilterIndex().view(source, renamed);
    expect(pruneChoice(renamed, view, source)).toEqual({ album: ['Family'] });
  });

  it.each<[string, unknown, FilterChoice]>([
    ['a stored choice', { status: ['selected'], stars: ['ge4'] }, { status: ['selected'], stars: ['ge4'] }],
    ['unknown kinds and keys that are not text', { colour: ['red'], status: ['selected', 3, 'selected'] }, { status: ['selected'] }],
    ['no object', ['status'], {}],
    ['nothing', null, {}],
  ])('reads back %s', (_, stored, choice) => {
    expect(readChoice(stored)).toEqual(choice);
  });
});
