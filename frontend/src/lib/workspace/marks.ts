// The marks a photographer gives photos, each kind declared once for the page: the record
// members it holds, how a change of it is made on the page, when a change would make no
// difference, and what undoes it. Every change of marks goes to the backend as a list of
// PhotoChange in one request (the sync engine's); the backend makes it to the other file
// of a RAW+JPEG pair as well and answers both records, which the page takes. The page
// itself never decides what a pair shares.
import type { PhotoChange, PhotoRecord } from '../api/types';
import type { ErrorContext } from '../errors';
import { t, tn } from '../i18n/i18n.svelte';
import { ratingOf, setRating, statusKey } from './photo-table';

export type MarkName = PhotoChange['mark'];

// One change of the mark of the photo at `index` of the photo table.
export type MarkChange =
  | { index: number; mark: 'status'; value: string }
  | { index: number; mark: 'rating'; value: number }
  | { index: number; mark: 'album'; value: string; action: 'add' | 'remove' };

type ChangeOf<N extends MarkName> = Extract<MarkChange, { mark: N }>;

// The record members marks live in.
export type Marked = Pick<PhotoRecord, 'status' | 'rating' | 'albums'>;

// What the words about a change need of the page.
export interface Described {
  // One photo's file name, else how many.
  name(indices: number[]): string;
  record(index: number): Marked;
}

interface MarkKind<N extends MarkName> {
  // What a refused change of this kind is called in its notice.
  context: ErrorContext;
  // The record members a change of it may touch.
  members: (keyof Marked)[];
  // The change would leave the record as it is.
  holds(record: Marked, change: ChangeOf<N>): boolean;
  apply(record: Marked, change: ChangeOf<N>): void;
  // The changes that give the record back what it held `before` the change.
  undo(change: ChangeOf<N>, before: Marked): MarkChange[];
  // What undoing (or doing again) the changes did, in words.
  describe(changes: ChangeOf<N>[], undone: boolean, page: Described): string;
}

const indicesOf = (changes: MarkChange[]) => [...new Set(changes.map(({ index }) => index))];

const restoreStatus = (index: number, before: Marked): MarkChange => ({
  index,
  mark: 'status',
  value: before.status,
});

export const MARKS: { [N in MarkName]: MarkKind<N> } = {
  status: {
    context: 'markPhoto',
    members: ['status'],
    holds: (record, change) => record.status === change.value,
    apply: (record, change) => void (record.status = change.value),
    undo: (change, before) => [restoreStatus(change.index, before)],
    describe: (changes, undone, page) => {
      const [index, ...others] = indicesOf(changes);
      if (others.length > 0) return tn('history.marks', others.length + 1);
      const status = t(statusKey(page.record(index).status));
      return t(undone ? 'history.markBack' : 'history.markTo', { name: page.name([index]), status });
    },
  },
  rating: {
    context: 'ratePhoto',
    members: ['rating'],
    holds: (record, change) => ratingOf(record) === change.value,
    apply: (record, change) => setRating(record as PhotoRecord, change.value),
    undo: (change, before) => [{ index: change.index, mark: 'rating', value: ratingOf(before) }],
    describe: (changes, _undone, page) => t('history.stars', { name: page.name(indicesOf(changes)) }),
  },
  // Putting a photo in an album selects it; taking it out leaves its mark as it is.
  album: {
    context: 'album',
    members: ['albums', 'status'],
    holds: (record, change) => record.albums.includes(change.value) === (change.action === 'add'),
    apply: (record, change) => {
      const at = record.albums.indexOf(change.value);
      if (change.action === 'add') {
        if (at < 0) record.albums.push(change.value);
        record.status = 'selected';
      } else if (at >= 0) {
        record.albums.splice(at, 1);
      }
    },
    undo: (change, before) => [
      { index: change.index, mark: 'album', value: change.value, action: change.action === 'add' ? 'remove' : 'add' },
      restoreStatus(change.index, before),
    ],
    describe: (changes, _undone, page) =>
      t('history.album', { name: page.name(indicesOf(changes)), album: changes[0].value }),
  },
};

function kindOf<N extends MarkName>(change: ChangeOf<N>): MarkKind<N> {
  return MARKS[change.mark] as MarkKind<N>;
}

// What undoing (or doing again) the changes did, in words: told by the kind of the first.
export function described(changes: MarkChange[], undone: boolean, page: Described): string {
  const kind = changes[0].mark;
  const same = changes.filter((change) => change.mark === kind) as ChangeOf<typeof kind>[];
  return (MARKS[kind] as MarkKind<typeof kind>).describe(same, undone, page);
}

export const holds = (record: Marked, change: MarkChange) => kindOf(change).holds(record, change);
export const applyMark = (record: Marked, change: MarkChange) => kindOf(change).apply(record, change);

// Gives the record back the members the change may have touched, as they were `before`.
export function restoreMarks(record: Marked, change: MarkChange, before: Marked) {
  for (const member of MARKS[change.mark].members) {
    if (member === 'rating') setRating(record as PhotoRecord, ratingOf(before));
    else if (member === 'albums') record.albums = [...before.albums];
    else record.status = before.status;
  }
}

export function copyOfMarks(record: Marked): Marked {
  const copy: Marked = { status: record.status, albums: [...record.albums] };
  if (record.rating !== undefined) copy.rating = record.rating;
  return copy;
}

// The changes, in order, that make a difference to the records as they are now, each
// judged after the ones before it.
export function effective(records: Marked[], changes: MarkChange[]): MarkChange[] {
  const scratch = new Map<number, Marked>();
  return changes.filter((change) => {
    if (!scratch.has(change.index)) scratch.set(change.index, copyOfMarks(records[change.index]));
    const record = scratch.get(change.index)!;
    if (holds(record, change)) return false;
    applyMark(record, change);
    return true;
  });
}

// The changes that undo `changes` (made over records that held `before`), last change first.
export function undoing(changes: MarkChange[], before: Map<number, Marked>): MarkChange[] {
  return [...changes].reverse().flatMap((change) => kindOf(change).undo(change, before.get(change.index)!));
}

// The marks of every photo the changes reach, as they are now.
export function marksBefore(records: Marked[], changes: MarkChange[]): Map<number, Marked> {
  const before = new Map<number, Marked>();
  for (const { index } of changes) if (!before.has(index)) before.set(index, copyOfMarks(records[index]));
  return before;
}

// A change as the backend takes it.
export function wireChange(path: string, change: MarkChange): PhotoChange {
  switch (change.mark) {
    case 'album':
      return { path, mark: 'album', value: change.value, action: change.action };
    case 'rating':
      return { path, mark: 'rating', value: change.value };
    case 'status':
      return { path, mark: 'status', value: change.value };
  }
}
