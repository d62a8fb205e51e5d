import { describe, expect, it } from 'vitest';
import type { PhotoMetrics, PhotoRecord } from '../api/types';
import { timedFacts } from '../shoot/test-facts';
import { qualityCounts } from '../analysis/quality';
import { PhotoTable, type Filter } from './photo-table';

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
    expect(table.counts().ratings).toEqual([3, 2, 2, 1, 1]);
    const cases: [number, string[]][] = [
      [1, ['a.jpg', 'b.jpg', 'g.jpg']],
      [3, ['a.jpg', 'b.jpg']],
      [5, ['a.jpg']],
    ];
    for (const [atLeast, expected] of cases) {
      expect(names(table, table.filtered({ kind: 'rating', atLeast }))).toEqual(expected);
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

    it.each<[string, Filter, string[]]>([
      ['all', { kind: 'all' }, ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg', 'e.jpg', 'f.jpg']],
      ['selected', { kind: 'status', status: 'selected' }, ['b.jpg', 'c.jpg']],
      ['ignored', { kind: 'status', status: 'ignored' }, ['a.jpg']],
      // A status this page does not know is not taken for pending by the filter.
      ['pending', { kind: 'status', status: 'pending' }, ['d.jpg', 'e.jpg']],
      ['an album', { kind: 'album', name: 'Print' }, ['b.jpg', 'e.jpg']],
      ['an album with no photos', { kind: 'album', name: 'Trip' }, []],
      // d.jpg is under the threshold but was never audited (no has_face), so it is not blurry.
      ['blurry under 15', { kind: 'quality', quality: 'blurry', blurThreshold: 15 }, ['a.jpg', 'e.jpg']],
      ['blurry under 25', { kind: 'quality', quality: 'blurry', blurThreshold: 25 }, ['a.jpg', 'b.jpg', 'e.jpg']],
      ['eyes closed', { kind: 'quality', quality: 'eyesClosed', blurThreshold: 15 }, ['c.jpg']],
      ['faces', { kind: 'quality', quality: 'faces', blurThreshold: 15 }, ['b.jpg', 'c.jpg']],
      ['best shots', { kind: 'quality', quality: 'best', blurThreshold: 15 }, ['b.jpg']],
    ])('%s', (_, filter, expected) => {
      expect(names(table, table.filtered(filter))).toEqual(expected);
    });

    it('counts the known statuses and every album', () => {
      expect(table.counts().status).toEqual({ pending: 2, selected: 2, ignored: 1 });
      expect(table.counts().albums).toEqual({ Family: 2, Print: 2 });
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
    expect(table.counts().status).toEqual({ pending: 1, selected: 1, ignored: 1 });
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
    expect(table.counts().status).toEqual({ pending: 2, selected: 1, ignored: 0 });
    expect(Object.keys(table.toDocument())).toEqual(['IMG_3.jpg', 'IMG_1.jpg', 'IMG_2.jpg', 'IMG_2.CR2']);
  });
});

describe('PhotoTable counts of a RAW+JPEG pair', () => {
  it('counts the pair once for its mark, its albums, its stars and the audit', () => {
    const blurry = { blur_score: 3, has_face: false, eyes_open: true };
    const pairHalf = (): PhotoRecord => ({ ...photo('selected', ['Family'], { ...blurry }), rating: 4 });
    const table = new PhotoTable({ 'IMG_1.CR2': pairHalf(), 'IMG_1.JPG': pairHalf(), 'IMG_2.jpg': photo('pending') });
    table.takeFacts({ photos: {}, pairs: { 'IMG_1.CR2': 'IMG_1.JPG' } }, 'name');
    const counts = table.counts();
    expect(counts.status).toEqual({ pending: 1, selected: 1, ignored: 0 });
    expect(counts.albums).toEqual({ Family: 1 });
    expect(counts.ratings).toEqual([1, 1, 1, 1, 0]);
    expect(qualityCounts(table.shownRecords(), 15).blurry).toBe(1);
    expect(names(table, table.filtered({ kind: 'rating', atLeast: 4 }))).toEqual(['IMG_1.JPG']);
  });
});
