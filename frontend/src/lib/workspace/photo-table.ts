// The project's photos as flat arrays indexed by number, so that 100,000 photos cost a few
// arrays instead of 100,000 reactive objects. Index order is the document's own (saves keep
// it); `order` is the order they are shown in: by folder and file name, numbers compared as
// numbers (IMG_2 before IMG_10), or by capture time once the photo files have been read.
// The RAW half of a RAW+JPEG pair keeps its own record but is shown and counted through its
// JPEG; the backend gives it the JPEG's marks.
import type { AlbumRecord, PhotoRecord } from '../api/types';
import { captureOrder, shotSeconds, type PhotoFacts, type PhotoSort, type ShootFacts } from '../shoot/facts';
import type { MessageKey } from '../i18n/i18n.svelte';
import { movedAway } from './rejects';

export const STATUSES = ['pending', 'selected', 'ignored'] as const;
export type KnownStatus = (typeof STATUSES)[number];

export const MAX_RATING = 5;

export interface Album {
  name: string;
  record: AlbumRecord;
}

export type StatusCounts = Record<KnownStatus, number>;

export class PhotoTable {
  readonly paths: string[];
  readonly records: PhotoRecord[];
  order: Int32Array;
  // The other file of each photo's pair, -1 for none; a RAW half is hidden behind its JPEG.
  partner: Int32Array;
  readonly facts: (PhotoFacts | undefined)[];
  private byName: Int32Array;
  private readonly indexOfPath = new Map<string, number>();
  private rawHalf: Uint8Array;
  private sort: PhotoSort = 'name';

  constructor(photos: Record<string, PhotoRecord>) {
    this.paths = Object.keys(photos);
    this.records = this.paths.map((path) => normaliseRecord(photos[path]));
    this.paths.forEach((path, index) => this.indexOfPath.set(path, index));
    this.byName = displayOrder(this.paths);
    this.order = this.byName;
    this.partner = new Int32Array(this.paths.length).fill(-1);
    this.rawHalf = new Uint8Array(this.paths.length);
    this.facts = new Array(this.paths.length);
  }

  // Takes what the photo files say and shows the photos in `sort` order.
  takeFacts(shoot: ShootFacts, sort: PhotoSort) {
    this.paths.forEach((path, index) => (this.facts[index] = shoot.photos[path]));
    for (const [raw, jpeg] of Object.entries(shoot.pairs)) {
      const rawIndex = this.indexOf(raw);
      const jpegIndex = this.indexOf(jpeg);
      if (rawIndex < 0 || jpegIndex < 0) continue;
      this.partner[rawIndex] = jpegIndex;
      this.partner[jpegIndex] = rawIndex;
      this.rawHalf[rawIndex] = 1;
    }
    this.sortBy(sort);
  }

  sortBy(sort: PhotoSort) {
    this.sort = sort;
    const order = sort === 'capture' ? captureOrder(this.byName, (index) => shotSeconds(this.facts[index])) : this.byName;
    this.order = order.filter((index) => !this.rawHalf[index]);
  }

  hasCaptureTimes(): boolean {
    return this.facts.some((facts) => facts?.capture_seconds != null);
  }

  // Photos as the person sees them (a pair is one), and how many of them are pairs.
  get shownCount(): number {
    return this.order.length;
  }

  get pairCount(): number {
    return this.rawHalf.reduce((sum, half) => sum + half, 0);
  }

  isRawHalf(index: number): boolean {
    return this.rawHalf[index] === 1;
  }

  isPair(index: number): boolean {
    return this.partner[index] >= 0;
  }

  // The photos with the other files of their pairs (a file move takes both files).
  withPartners(indices: number[]): number[] {
    const all = new Set(indices);
    for (const index of indices) if (this.partner[index] >= 0) all.add(this.partner[index]);
    return [...all];
  }

  get size(): number {
    return this.paths.length;
  }

  indexOf(path: string): number {
    return this.indexOfPath.get(path) ?? -1;
  }

  fileName(index: number): string {
    const path = this.paths[index];
    return path.slice(path.lastIndexOf('/') + 1);
  }

  // The records of the photos as the person sees them (a pair once), for the audit's counts.
  shownRecords(): PhotoRecord[] {
    return Array.from(this.order, (index) => this.records[index]);
  }

  // A shown photo whose own file, or its pair's other file, has left the shoot.
  leftTheShoot(index: number): boolean {
    const partner = this.partner[index];
    return movedAway(this.records[index]) !== null || (partner >= 0 && movedAway(this.records[partner]) !== null);
  }

  // How many shown photos have left the shoot, wholly or in part.
  movedCount(): number {
    return this.order.reduce((sum, index) => sum + (this.leftTheShoot(index) ? 1 : 0), 0);
  }

  // Stored records of this table's photos (a stored document read anew after a conflict,
  // the records a change of marks answered, or the photos another window changed), taken
  // into the page's own record objects: views keep a record and redraw it when the workspace's version moves on, so a record replaced
  // by another object would go unseen. Paths the table does not hold are left out.
  takeRecords(photos: Record<string, PhotoRecord>) {
    for (const [path, photo] of Object.entries(photos)) {
      const index = this.indexOf(path);
      if (index < 0) continue;
      const record = this.records[index];
      const stored = normaliseRecord(photo);
      for (const key of Object.keys(record)) if (!(key in stored)) delete record[key];
      Object.assign(record, stored);
    }
  }

  // Photos that joined the document after the page read it (files landing from a card),
  // added behind the others in index order and shown in the current sort order; paths the
  // table holds already are left out. The paths added.
  add(photos: Record<string, PhotoRecord>): string[] {
    const added = Object.keys(photos).filter((path) => !this.indexOfPath.has(path));
    if (added.length === 0) return added;
    for (const path of added) {
      this.indexOfPath.set(path, this.paths.length);
      this.paths.push(path);
      this.records.push(normaliseRecord({ ...photos[path] }));
      this.facts.push(undefined);
    }
    this.partner = grown(this.partner, this.paths.length, -1);
    this.rawHalf = grown(this.rawHalf, this.paths.length, 0);
    this.byName = displayOrder(this.paths);
    this.sortBy(this.sort);
    return added;
  }

  // The document's `photos` map, rebuilt from the records in their original order.
  toDocument(): Record<string, PhotoRecord> {
    const photos: Record<string, PhotoRecord> = {};
    this.paths.forEach((path, index) => (photos[path] = this.records[index]));
    return photos;
  }
}

export function isKnownStatus(status: string): status is KnownStatus {
  return (STATUSES as readonly string[]).includes(status);
}

// A photo's stars; anything but a whole number from 1 to 5 counts as none.
export function ratingOf(record: Pick<PhotoRecord, 'rating'>): number {
  const stars = record.rating;
  return typeof stars === 'number' && Number.isInteger(stars) && stars >= 1 && stars <= MAX_RATING ? stars : 0;
}

// Sets the stars the way the backend stores them: no stars, no member.
export function setRating(record: PhotoRecord, stars: number) {
  if (stars === 0) delete record.rating;
  else record.rating = stars;
}

// The words for a photo's mark; a status this page does not know reads as pending.
export function statusKey(status: string): MessageKey {
  return `status.${isKnownStatus(status) ? status : 'pending'}`;
}

// A record written by some other tool may lack `albums` or hold something else there; the
// page works on a proper list and keeps every other member as it came.
function normaliseRecord(record: PhotoRecord): PhotoRecord {
  if (!Array.isArray(record.albums) || record.albums.some((name) => typeof name !== 'string')) {
    record.albums = Array.isArray(record.albums) ? record.albums.filter((name) => typeof name === 'string') : [];
  }
  if (!record.metrics || typeof record.metrics !== 'object') record.metrics = {};
  if (typeof record.status !== 'string') record.status = 'pending';
  return record;
}

// Folder by folder (the shoot's own folder first), by file name within a folder, letter case
// ignored and runs of digits compared as numbers. Written as one sort key per photo because
// comparing with Intl.Collator takes five times as long on 100,000 photos (about 0.9 s).
function displayOrder(paths: string[]): Int32Array {
  const padNumber = (digits: string) => digits.replace(/^0+(?=\d)/, '').padStart(16, '0');
  const keys = paths.map((path) => {
    const slash = path.lastIndexOf('/');
    const folder = slash < 0 ? '' : path.slice(0, slash);
    return `${folder}\u0000${path.slice(slash + 1)}`.toLowerCase().replace(/\d+/g, padNumber);
  });
  const order = Int32Array.from(paths.keys());
  return order.sort((a, b) => (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : a - b));
}

function grown<T extends Int32Array | Uint8Array>(array: T, length: number, fill: number): T {
  const larger = new (array.constructor as new (length: number) => T)(length);
  larger.set(array);
  larger.fill(fill, array.length);
  return larger;
}

export function albumsFromMap(map: Record<string, AlbumRecord>): Album[] {
  return Object.entries(map).map(([name, record]) => ({ name, record }));
}

export function albumMap(albums: Album[]): Record<string, AlbumRecord> {
  const map: Record<string, AlbumRecord> = {};
  for (const album of albums) map[album.name] = album.record;
  return map;
}
