import { describe, expect, it } from 'vitest';
import { applyMark, copyOfMarks, effective, marksBefore, undoing, type Marked, type MarkChange } from './marks';

const records = (): Marked[] => [
  { status: 'pending', albums: [] },
  { status: 'ignored', albums: ['Family'], rating: 2 },
];

// The records after the changes that make a difference, made on copies.
function made(start: Marked[], changes: MarkChange[]): Marked[] {
  const now = start.map(copyOfMarks);
  for (const change of effective(now, changes)) applyMark(now[change.index], change);
  return now;
}

describe('marks', () => {
  it('keeps only the changes that make a difference, each judged after the ones before it', () => {
    const changes: MarkChange[] = [
      { index: 0, mark: 'status', value: 'pending' },
      { index: 1, mark: 'album', value: 'Family', action: 'add' },
      { index: 0, mark: 'album', value: 'Family', action: 'add' },
      { index: 0, mark: 'status', value: 'selected' },
      { index: 1, mark: 'rating', value: 2 },
      { index: 1, mark: 'rating', value: 0 },
    ];
    expect(effective(records(), changes)).toEqual([changes[2], changes[5]]);
  });

  it('undoes every kind of change back to the marks from before, an album also giving back the mark', () => {
    const table: [string, MarkChange[]][] = [
      ['status', [{ index: 1, mark: 'status', value: 'selected' }]],
      ['stars', [{ index: 1, mark: 'rating', value: 5 }, { index: 0, mark: 'rating', value: 3 }]],
      ['album in', [{ index: 0, mark: 'album', value: 'Trip', action: 'add' }]],
      ['album out', [{ index: 1, mark: 'album', value: 'Family', action: 'remove' }]],
      ['album out and in', [{ index: 1, mark: 'album', value: 'Family', action: 'remove' }, { index: 1, mark: 'album', value: 'Family', action: 'add' }]],
    ];
    for (const [name, changes] of table) {
      const start = records();
      const done = made(start, changes);
      expect(done, name).not.toEqual(start);
      const back = undoing(effective(start, changes), marksBefore(start, changes));
      expect(made(done, back), name).toEqual(start);
    }
  });
});
