import { describe, expect, it } from 'vitest';
import type { PhotoMetrics, PhotoRecord } from '../api/types';
import { timedFacts } from '../shoot/test-facts';
import { qualityCounts } from '../analysis/quality';
import { FilterIndex } from './filter-index';
import { type FilterChoice } from './filters';
import { PhotoTable } from './photo-table';

const photo = (status: string, albums: string[] = [], metrics: PhotoMetrics = {}): PhotoRecord => ({
  status,
  albums,
  metrics,
});

// Named by file so that the expected lists read as what a person sees.
function tableOf(photos: Record<string, PhotoRecord>): PhotoTable {
  return new PhotoTable(Object.fromEntries(Object.entries(photos).map(([name, record]) => [`/shoot/${name}`, record])));
}

const names = (table: PhotoTable, indices: Int32Array) => [...indices].map((index) => table.fileName(index));

// The table's photos through the filters, with the albums Family and Print.
function filtered(table: PhotoTable, choice: FilterChoice, blurThreshold = 15) {
  const albums = ['Family', 'Print'].map((name) => ({ name, record: { color: '#000' } }));
  const source = { paths: table.paths, records: table.records, facts: table.facts, order: table.order, partner: table.partner };
  return new FilterIndex().view({ ...source, albums, blurThreshold, factsRead: false }, choice);
}

describe('PhotoTable', () => {
  it('filters by so many stars and up, counting a rating that is not 1 to 5 as none', () => {
    const rated = (rating: unknown) => ({ ...photo('pending'), rating }) as PhotoRecord;
    const table = tableOf({
      'a.jpg': rated(5),
      'b.jpg': rated(3),
      'c.jpg': photo('pending'),
      'd.jpg': rated(7),
      'e.jpg': rated('4'),
      'f.jpg': rated(2.5),
      'g.jpg': rated(1),
    });
    const counts = filtered(table, {}).counts.stars;
    expect([1, 2, 3, 4, 5].map((stars) => counts[`ge${stars}`])).toEqual([3, 2, 2, 1, 1]);
    const cases: [number, string[]][] = [
      [1, ['a.jpg', 'b.jpg', 'g.jpg']],
      [3, ['a.jpg', 'b.jpg']],
      [5, ['a.jpg']],
    ];
    for (const [atLeast, expected] of cases) {
      expect(names(table, filtered(table, { stars: [`ge${atLeast}`] }).visible)).toEqual(expected);
    }
  });

  it('shows the shoot folder first, then file names with numbers compared as numbers and case ignored', () => {
    const table = new PhotoTable({
      '/shoot/day2/a.jpg': photo('pending'),
      '/shoot/IMG_10.jpg': photo('pending'),
      '/shoot/img_9.jpg': photo('pending'),
      '/shoot/IMG_0002.jpg': photo('pending'),
      '/shoot/Day1/b.jpg': photo('pending'),
      '/shoot/IMG_2.jpg': photo('pending'),
    });
    expect([...table.order].map((index) => table.paths[index])).toEqual([
      // Leading zeros do not count; equal keys keep the document's order.
      '/shoot/IMG_0002.jpg',
      '/shoot/IMG_2.jpg',
      '/shoot/img_9.jpg',
      '/shoot/IMG_10.jpg',
      '/shoot/Day1/b.jpg',
      '/shoot/day2/a.jpg',
    ]);
  });

  describe('filtered', () => {
    const table = tableOf({
      'c.jpg': photo('selected', ['Family'], { has_face: true, eyes_open: false, blur_score: 40 }),
      'a.jpg': photo('ignored', [], { has_face: false, blur_score: 8 }),
      'b.jpg': photo('selected', ['Family', 'Print'], { has_face: true, eyes_open: true, is_best_shot: true, blur_score: 20 }),
      'd.jpg': photo('pending', [], { blur_score: 3 }),
      'e.jpg': photo('pending', ['Print'], { has_face: false, blur_score: 90, soft_blur: true }),
      'f.jpg': photo('rejected-by-other-tool'),
    });

    it.each<[string, FilterChoice, number, string[]]>([
      ['all', {}, 15, ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg', 'e.jpg', 'f.jpg']],
      ['selected', { status: ['selected'] }, 15, ['b.jpg', 'c.jpg']],
      ['ignored', { status: ['ignored'] }, 15, ['a.jpg']],
      // A status this page does not know is not taken for pending by the filter.
      ['pending', { status: ['pending'] }, 15, ['d.jpg', 'e.jpg']],
      ['an album', { album: ['Print'] }, 15, ['b.jpg', 'e.jpg']],
      ['an album with no photos', { album: ['Trip'] }, 15, []],
      // d.jpg is under the threshold but was never audited (no has_face), so it is not blurry.
      ['blurry under 15', { audit: ['blurry'] }, 15, ['a.jpg', 'e.jpg']],
      ['blurry under 25', { audit: ['blurry'] }, 25, ['a.jpg', 'b.jpg', 'e.jpg']],
      ['eyes closed', { audit: ['eyesClosed'] }, 15, ['c.jpg']],
      ['faces', { audit: ['faces'] }, 15, ['b.jpg', 'c.jpg']],
      ['best shots', { audit: ['best'] }, 15, ['b.jpg']],
    ])('%s', (_, choice, threshold, expected) => {
      expect(names(table, filtered(table, choice, threshold).visible)).toEqual(expected);
    });

    it('counts the known statuses and every album', () => {
      const { totals } = filtered(table, { status: ['ignored'] });
      expect(totals.status).toEqual({ pending: 2, selected: 2, ignored: 1 });
      expect(totals.album).toEqual({ Family: 2, Print: 2 });
    });
  });

  it('makes a proper record of what another tool wrote, keeping its other members', () => {
    const stored = {
      '/shoot/a.jpg': { status: 7, albums: 'Family', extra: 'kept' },
      '/shoot/b.jpg': { status: 'selected', albums: ['Family', 3, null, 'Print'], metrics: 'none' },
      '/shoot/c.jpg': { status: 'ignored' },
    } as unknown as Record<string, PhotoRecord>;
    const table = new PhotoTable(stored);
    expect(table.records).toEqual([
      { status: 'pending', albums: [], metrics: {}, extra: 'kept' },
      { status: 'selected', albums: ['Family', 'Print'], metrics: {} },
      { status: 'ignored', albums: [], metrics: {} },
    ]);
    expect(Object.keys(table.toDocument())).toEqual(['/shoot/a.jpg', '/shoot/b.jpg', '/shoot/c.jpg']);
    expect(table.indexOf('/shoot/c.jpg')).toBe(2);
    expect(table.indexOf('/shoot/missing.jpg')).toBe(-1);
  });
});

describe('PhotoTable with the facts of the photo files', () => {
  const facts = (seconds: number | null, file_time = 0) => timedFacts(file_time, seconds);

  it('orders two sub-folders by capture time and shows a RAW+JPEG pair as its JPEG, counted once', () => {
    const table = new PhotoTable({
      'a/IMG_1.CR2': photo('selected'),
      'a/IMG_1.JPG': photo('selected'),
      'a/IMG_2.jpg': photo('pending'),
      'b/DSC_1.jpg': photo('ignored'),
    });
    table.takeFacts(
      {
        photos: { 'a/IMG_1.JPG': facts(20), 'a/IMG_1.CR2': facts(20), 'a/IMG_2.jpg': facts(null, 5), 'b/DSC_1.jpg': facts(10) },
        pairs: { 'a/IMG_1.CR2': 'a/IMG_1.JPG' },
      },
      'capture',
    );
    expect([...table.order].map((index) => table.paths[index])).toEqual(['a/IMG_2.jpg', 'b/DSC_1.jpg', 'a/IMG_1.JPG']);
    expect(filtered(table, {}).totals.status).toEqual({ pending: 1, selected: 1, ignored: 1 });
    expect([table.shownCount, table.pairCount]).toEqual([3, 1]);
    expect(table.withPartners([table.indexOf('a/IMG_1.JPG')]).map((index) => table.paths[index]).sort()).toEqual([
      'a/IMG_1.CR2',
      'a/IMG_1.JPG',
    ]);
    table.sortBy('name');
    expect([...table.order].map((index) => table.paths[index])).toEqual(['a/IMG_1.JPG', 'a/IMG_2.jpg', 'b/DSC_1.jpg']);
  });

  it('takes in photos that join the document, in the order shown, and pairs them once their facts are read', () => {
    const table = new PhotoTable({ 'IMG_3.jpg': photo('selected'), 'IMG_1.jpg': photo('pending') });
    table.takeFacts({ photos: { 'IMG_3.jpg': facts(30), 'IMG_1.jpg': facts(10) }, pairs: {} }, 'capture');
    const shown = () => [...table.order].map((index) => table.paths[index]);
    const added = table.add({ 'IMG_2.jpg': photo('pending'), 'IMG_2.CR2': photo('pending'), 'IMG_3.jpg': photo('ignored') });
    expect(added).toEqual(['IMG_2.jpg', 'IMG_2.CR2']);
    // Already held: its record is not replaced by the one added.
    expect(table.records[table.indexOf('IMG_3.jpg')].status).toBe('selected');
    expect(table.records[table.indexOf('IMG_2.CR2')]).toEqual({ status: 'pending', albums: [], metrics: {} });
    // Without facts yet they come after the timed photos, in name order.
    expect(shown()).toEqual(['IMG_1.jpg', 'IMG_3.jpg', 'IMG_2.CR2', 'IMG_2.jpg']);
    table.takeFacts(
      {
        photos: { 'IMG_3.jpg': facts(30), 'IMG_1.jpg': facts(10), 'IMG_2.jpg': facts(20), 'IMG_2.CR2': facts(20) },
        pairs: { 'IMG_2.CR2': 'IMG_2.jpg' },
      },
      'capture',
    );
    expect(shown()).toEqual(['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg']);
    expect([table.size, table.shownCount, table.pairCount]).toEqual([4, 3, 1]);
    expect(filtered(table, {}).totals.status).toEqual({ pending: 2, selected: 1, ignored: 0 });
    expect(Object.keys(table.toDocument())).toEqual(['IMG_3.jpg', 'IMG_1.jpg', 'IMG_2.jpg', 'IMG_2.CR2']);
  });
});

describe('PhotoTable counts of a RAW+JPEG pair', () => {
  it('counts the pair once for its mark, its albums, its stars and the audit', () => {
    const blurry = { blur_score: 3, has_face: false, eyes_open: true };
    const pairHalf = (): PhotoRecord => ({ ...photo('selected', ['Family'], { ...blurry }), rating: 4 });
    const table = new PhotoTable({ 'IMG_1.CR2': pairHalf(), 'IMG_1.JPG': pairHalf(), 'IMG_2.jpg': photo('pending') });
    table.takeFacts({ photos: {}, pairs: { 'IMG_1.CR2': 'IMG_1.JPG' } }, 'name');
    const { totals } = filtered(table, {});
    expect(totals.status).toEqual({ pending: 1, selected: 1, ignored: 0 });
    expect(totals.album).toEqual({ Family: 1, Print: 0 });
    expect([1, 2, 3, 4, 5].map((stars) => totals.stars[`ge${stars}`])).toEqual([1, 1, 1, 1, 0]);
    expect(qualityCounts(table.shownRecords(), 15).blurry).toBe(1);
    expect(totals.audit.blurry).toBe(1);
    expect(names(table, filtered(table, { stars: ['ge4'] }).visible)).toEqual(['IMG_1.JPG']);
  });
});
