// Ignored photos that leave the shoot: into the folder of rejects inside it or to the
// desktop's trash, and back again. The backend moves the files and keeps each record, with
// a `moved_away` member naming where its files are now; the page then reads the stored
// document again. A move can be undone (its photos are put back) and done again.
import { http } from '../api/client';
import type { PhotoRecord } from '../api/types';
import type { PhotoTable } from './photo-table';

export type MovePlace = 'folder' | 'trash';
// Which files of a RAW+JPEG pair go; a photo without a pair always goes whole.
export type PairFiles = 'both' | 'raw' | 'jpeg';

export const DEFAULT_REJECTS_FOLDER = 'Rejected';

export interface MoveChoice {
  place: MovePlace;
  folderName: string;
  pairFiles: PairFiles;
}

export interface MovedAway {
  place: MovePlace;
  // [old path, new path] of each file, the photo's own first.
  files: [string, string][];
}

export interface MoveAnswer {
  moved: string[];
  failed: { path: string; reason: string }[];
}

export function movedAway(record: PhotoRecord): MovedAway | null {
  const member = record.moved_away as MovedAway | undefined;
  return member && Array.isArray(member.files) && member.files.length > 0 ? member : null;
}

// Where the photo's own file lies now, when it has left the shoot.
export function movedFile(record: PhotoRecord): string | null {
  return movedAway(record)?.files[0]?.[1] ?? null;
}

// The folder of rejects a move named before (the first folder of a moved file under the
// shoot folder), else the usual one.
export function rejectsFolderName(table: PhotoTable, dir: string): string {
  const root = `${dir.replace(/[\\/]+$/, '')}/`;
  for (const record of table.records) {
    const moved = movedAway(record);
    if (moved?.place !== 'folder') continue;
    const to = moved.files[0][1];
    if (to.startsWith(root)) return to.slice(root.length).split('/')[0];
  }
  return DEFAULT_REJECTS_FOLDER;
}

// What a move takes: the photos as the person sees them (a pair is one), the photo files
// among them, and the records to ask for (both halves of a pair; the backend keeps to the
// files chosen).
export interface MoveCandidates {
  photos: number;
  files: number;
  indices: number[];
}

export function moveCandidates(table: PhotoTable, pairFiles: PairFiles): MoveCandidates {
  const candidates: MoveCandidates = { photos: 0, files: 0, indices: [] };
  for (const index of table.order) {
    const record = table.records[index];
    if (record.status !== 'ignored' || movedAway(record)) continue;
    const partner = table.partner[index];
    candidates.photos++;
    candidates.indices.push(index);
    if (partner < 0) {
      candidates.files++;
      continue;
    }
    candidates.indices.push(partner);
    candidates.files += pairFiles === 'both' ? 2 : 1;
  }
  return candidates;
}

export const rejectsApi = {
  move: (projectDir: string, choice: MoveChoice, paths: string[]) =>
    http.post<MoveAnswer>('/api/photos/move-ignored', {
      project_dir: projectDir,
      place: choice.place,
      folder_name: choice.folderName,
      pair_files: choice.pairFiles,
      photos: paths.map((path) => ({ path })),
    }),
  putBack: (projectDir: string, paths: string[]) =>
    http.post<MoveAnswer>('/api/photos/put-back', {
      project_dir: projectDir,
      photos: paths.map((path) => ({ path })),
    }),
};
