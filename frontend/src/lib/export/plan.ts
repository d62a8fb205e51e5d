// What an export will write, worked out from the page's photos the way the backend copies
// them: a photo in albums goes into one folder per album, a selected photo in none into
// "Selected", all under a folder named after the project. Ignored photos that are still in
// an album go with it only when the person asks for them. A RAW+JPEG pair is one photo of
// two files: it counts once among the photos and twice among the files.
import type { PhotoRecord } from '../api/types';

export const SELECTED_FOLDER = 'Selected';

export interface ExportFolder {
  name: string;
  photos: number;
}

export interface ExportPlan {
  folders: ExportFolder[];
  // Photos exported, and files written (a photo in two albums is written twice, a pair's
  // two files both), and the pairs among the photos.
  photos: number;
  files: number;
  pairs: number;
  // Ignored photos that are still in an album (exported only when asked for).
  ignoredInAlbums: number;
  // Copies that meet another of the same file name in their folder, and so are written
  // under a numbered name ("IMG_0001 (2).JPG").
  renamed: number;
}

export function exportPlan(
  paths: string[],
  records: PhotoRecord[],
  albumOrder: string[],
  includeIgnored: boolean,
  isRawHalf: (index: number) => boolean = () => false,
): ExportPlan {
  const names = new Map<string, Map<string, number>>();
  const photosIn = new Map<string, number>();
  let photos = 0;
  let pairs = 0;
  let ignoredInAlbums = 0;
  records.forEach((record, index) => {
    if (record.status !== 'selected' && record.albums.length === 0) return;
    const ignored = record.status === 'ignored';
    const rawHalf = isRawHalf(index);
    if (ignored && !rawHalf) ignoredInAlbums++;
    if (ignored && !includeIgnored) return;
    if (rawHalf) pairs++;
    else photos++;
    const fileName = paths[index].slice(paths[index].lastIndexOf('/') + 1);
    for (const folder of record.albums.length > 0 ? new Set(record.albums) : [SELECTED_FOLDER]) {
      const inFolder = names.get(folder) ?? new Map<string, number>();
      inFolder.set(fileName, (inFolder.get(fileName) ?? 0) + 1);
      names.set(folder, inFolder);
      if (!rawHalf) photosIn.set(folder, (photosIn.get(folder) ?? 0) + 1);
    }
  });
  const rank = (name: string) => {
    const at = albumOrder.indexOf(name);
    return name === SELECTED_FOLDER ? Number.MAX_SAFE_INTEGER : at < 0 ? albumOrder.length : at;
  };
  const folders = [...names.keys()]
    .sort((a, b) => rank(a) - rank(b) || a.localeCompare(b))
    .map((name) => ({ name, photos: photosIn.get(name) ?? 0 }));
  const files = sum([...names.values()].map((inFolder) => sum(inFolder.values())));
  const renamed = sum([...names.values()].flatMap((inFolder) => [...inFolder.values()].map((n) => n - 1)));
  return { folders, photos, files, pairs, ignoredInAlbums, renamed };
}

function sum(values: Iterable<number>): number {
  let total = 0;
  for (const value of values) total += value;
  return total;
}

// The folder the copies land in: the project's name under the chosen folder (straight into
// it when the project has no name).
export function exportRoot(exportDir: string, projectName: string): string {
  const base = exportDir.trim().replace(/(.)[\\/]+$/, '$1');
  if (!projectName) return base;
  return base.endsWith('/') || base.endsWith('\\') ? base + projectName : `${base}/${projectName}`;
}

export function isAbsoluteFolder(path: string): boolean {
  return /^(\/|[A-Za-z]:[\\/]|\\\\)/.test(path.trim());
}

// Copies written into the shoot folder would be taken for new photos of the shoot the next
// time its folder is scanned. Paths compare the way the backend names a folder: letter case
// and the kind of slash do not count (links are resolved by the backend, which checks again).
export function isInsideFolder(path: string, folder: string): boolean {
  const key = (text: string) => text.trim().replace(/\\/g, '/').replace(/(.)\/+$/, '$1').toLowerCase();
  const inner = key(path);
  const outer = key(folder);
  return inner === outer || inner.startsWith(outer.endsWith('/') ? outer : `${outer}/`);
}
