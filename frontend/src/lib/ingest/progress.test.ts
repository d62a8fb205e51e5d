import { describe, expect, it } from 'vitest';
import type { DestinationProgress, IngestStatus } from '../api/ingest';
import { cardMayBeDeleted, durationText, percentDone, sizeText, stillWorking } from './progress';

const destination = (done: number, total: number, files = [1, 1]): DestinationProgress => ({
  path: '/p',
  files_done: files[0],
  files_total: files[1],
  bytes_done: done,
  bytes_total: total,
  speed: 0,
  seconds_left: null,
});

describe('ingest figures', () => {
  it('words sizes and durations', () => {
    expect(sizeText(512)).toBe('1 kB');
    expect(sizeText(24_500_000)).toBe('25 MB');
    expect(sizeText(3_210_000_000)).toBe('3.2 GB');
    expect(durationText(null)).toBe('–');
    expect(durationText(59.4)).toBe('59 s');
    expect(durationText(125)).toBe('2 min 05 s');
    expect(durationText(3 * 3600 + 7 * 60)).toBe('3 h 07 min');
  });

  it('counts a destination with nothing to receive as complete and never passes 100', () => {
    expect(percentDone(destination(0, 0))).toBe(100);
    expect(percentDone(destination(999, 1000))).toBe(99);
    expect(percentDone(destination(1200, 1000))).toBe(100);
  });

  it('keeps watching while the project takes in the last photos', () => {
    expect(stillWorking({ ingest: 'running' })).toBe(true);
    expect(stillWorking({ ingest: 'done', culling: 'running' })).toBe(true);
    expect(stillWorking({ ingest: 'done', culling: 'done' })).toBe(false);
    expect(stillWorking({ ingest: 'error' })).toBe(false);
  });

  it('offers deleting the card only after every file is verified everywhere', () => {
    const done: IngestStatus = { ingest: 'done', failed: [], destinations: [destination(1, 1, [3, 3])] };
    expect(cardMayBeDeleted(done)).toBe(true);
    expect(cardMayBeDeleted({ ...done, failed: [{ file: 'DCIM/IMG_1.JPG' }] })).toBe(false);
    expect(cardMayBeDeleted({ ...done, ingest: 'cancelled' })).toBe(false);
    expect(cardMayBeDeleted({ ...done, destinations: [destination(1, 1, [3, 3]), destination(1, 1, [2, 3])] })).toBe(
      false,
    );
    expect(cardMayBeDeleted(null)).toBe(false);
  });
});
