// "Keep the best": in a burst group the best shot is selected and every other photo ignored.
// It decides only for photos the photographer has not decided on: a burst that holds a photo
// they marked (selected or ignored it, gave it stars, filed it into an album) keeps every
// mark as it is.
import type { PhotoRecord } from '../api/types';
import { ratingOf, type KnownStatus } from '../workspace/photo-table';

export interface Mark {
  index: number;
  status: KnownStatus;
}

// What keeping the best of some groups does: the marks, how many groups got them, and the
// groups (and their photos) left alone because they hold a photographer's mark.
export interface KeptBest {
  marks: Mark[];
  kept: number;
  leftBursts: number;
  leftPhotos: number;
}

export function isMarked(record: PhotoRecord): boolean {
  return record.status !== 'pending' || ratingOf(record) > 0 || record.albums.length > 0;
}

// The marks for one group of photo indices; none when the group has no best shot yet.
export function keepBestMarks(group: number[], isBest: (index: number) => boolean): Mark[] {
  const best = group.find(isBest);
  if (best === undefined) return [];
  return group.map((index) => ({ index, status: index === best ? 'selected' : 'ignored' }));
}

export function keepBestOf(
  groups: number[][],
  isBest: (index: number) => boolean,
  record: (index: number) => PhotoRecord,
): KeptBest {
  const result: KeptBest = { marks: [], kept: 0, leftBursts: 0, leftPhotos: 0 };
  for (const group of groups) {
    if (group.some((index) => isMarked(record(index)))) {
      result.leftBursts++;
      result.leftPhotos += group.length;
      continue;
    }
    const marks = keepBestMarks(group, isBest);
    if (marks.length > 0) result.kept++;
    result.marks.push(...marks);
  }
  return result;
}
