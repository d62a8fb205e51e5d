import { describe, expect, it } from 'vitest';
import type { PhotoRecord } from '../api/types';
import { FilterIndex } from './filter-index';
import type { FilterChoice } from './filters';
import { PhotoTable } from './photo-table';
import { moveCandidates, rejectsFolderName } from './rejects';

const photo = (status: string, movedTo?: string): PhotoRecord => ({
  status,
  albums: [],
  metrics: {},
  ...(movedTo ? { moved_away: { place: 'folder', files: [[`/shoot/x`, movedTo]] } } : {}),
});

function pairedTable(records: Record<string, PhotoRecord>): PhotoTable {
  const table = new PhotoTable(records);
  table.takeFacts({ photos: {}, pairs: { 'IMG_1.CR2': 'IMG_1.JPG' } }, 'name');
  return table;
}

const paths = (table: PhotoTable, indices: Iterable<number>) => [...indices].map((index) => table.paths[index]).sort();

// The photos the filters show.
function filtered(table: PhotoTable, choice: FilterChoice): Int32Array {
  const { paths: all, records, facts, order, partner } = table;
  const source = { paths: all, records, facts, order, partner, albums: [], blurThreshold: 15, factsRead: false };
  return new FilterIndex().view(source, choice).visible;
}

describe('moving ignored photos', () => {
  it('counts a pair as one photo and its files by the choice, asking for both records', () => {
    const table = pairedTable({
      'IMG_1.CR2': photo('ignored'),
      'IMG_1.JPG': photo('ignored'),
      'IMG_2.jpg': photo('ignored'),
      'IMG_3.jpg': photo('pending'),
      'IMG_4.jpg': photo('ignored', '/shoot/Rejected/IMG_4.jpg'),
    });
    const cases = [
      { pairFiles: 'both', photos: 2, files: 3 },
      { pairFiles: 'raw', photos: 2, files: 2 },
      { pairFiles: 'jpeg', photos: 2, files: 2 },
    ] as const;
    for (const { pairFiles, photos, files } of cases) {
      const candidates = moveCandidates(table, pairFiles);
      expect([candidates.photos, candidates.files]).toEqual([photos, files]);
      expect(paths(table, candidates.indices)).toEqual(['IMG_1.CR2', 'IMG_1.JPG', 'IMG_2.jpg']);
    }
  });

  it('shows moved photos only under "Moved away", a pair with one file moved under both', () => {
    const table = pairedTable({
      'IMG_1.CR2': photo('ignored', '/shoot/Rejected/IMG_1.CR2'),
      'IMG_1.JPG': photo('ignored'),
      'IMG_2.jpg': photo('ignored', '/shoot/Weg/IMG_2.jpg'),
      'IMG_3.jpg': photo('ignored'),
    });
    expect(paths(table, filtered(table, { moved: ['moved'] }))).toEqual(['IMG_1.JPG', 'IMG_2.jpg']);
    expect(paths(table, filtered(table, {}))).toEqual(['IMG_1.JPG', 'IMG_3.jpg']);
    expect(paths(table, filtered(table, { status: ['ignored'] }))).toEqual(['IMG_1.JPG', 'IMG_3.jpg']);
    expect(table.movedCount()).toBe(2);
  });

  it('offers the folder name a move used before', () => {
    expect(rejectsFolderName(new PhotoTable({ 'a.jpg': photo('ignored', '/shoot/Weg/a.jpg') }), '/shoot/')).toBe('Weg');
    expect(rejectsFolderName(new PhotoTable({ 'a.jpg': photo('ignored') }), '/shoot')).toBe('Rejected');
  });
});
