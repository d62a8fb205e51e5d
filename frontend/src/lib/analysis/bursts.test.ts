import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PhotoRecord } from '../api/types';
import { notices } from '../notices.svelte';
import { PhotoTable } from '../workspace/photo-table';
import type { View } from '../workspace/view';
import { burstGroups, Bursts } from './bursts.svelte';
import type { PhotoGroup } from './endpoints';
import type { AnalysisHost } from './host';
import { Jobs } from './jobs.svelte';
import type { Mark } from './keep-best';

const settings = vi.hoisted(() => ({ value: { auto_advance: false } }));
vi.mock('../settings.svelte', () => ({ settings }));
const jobsApi = vi.hoisted(() => ({ allGroups: vi.fn() }));
vi.mock('./endpoints', () => ({ jobsApi }));

const burst = (...paths: string[]): PhotoGroup => ({ paths, is_burst: true });

describe('burstGroups', () => {
  const known = ['a', 'b', 'c', 'd', 'e'];
  const indexOf = (path: string) => known.indexOf(path);

  it.each<[string, PhotoGroup[], number[][]]>([
    ['bursts in the order answered', [burst('c', 'd'), burst('a', 'b', 'e')], [[2, 3], [0, 1, 4]]],
    ['photos on their own left out', [{ paths: ['a'], is_burst: false }, { paths: ['b', 'c'], is_burst: false }], []],
    ['a path the page does not know dropped', [burst('a', 'gone', 'b')], [[0, 1]]],
    ['a burst left with one known photo dropped', [burst('a', 'gone'), burst('c', 'd')], [[2, 3]]],
    ['no groups', [], []],
  ])('%s', (_, groups, expected) => {
    expect(burstGroups(groups, indexOf)).toEqual(expected);
  });
});

// The project's photos a0..a2 (a1 the best shot), b0..b1 (no best shot) and c0..c1 (c0 the best).
const PHOTOS = ['a0', 'a1', 'a2', 'b0', 'b1', 'c0', 'c1'];
const BEST = new Set(['a1', 'c0']);
const GROUPS = [burst('a0', 'a1', 'a2'), burst('b0', 'b1'), burst('c0', 'c1')];

function fakeHost() {
  const photos: Record<string, PhotoRecord> = {};
  for (const name of PHOTOS) photos[name] = { status: 'pending', albums: [], metrics: { is_best_shot: BEST.has(name) } };
  const table = new PhotoTable(photos);
  const marked: { marks: Mark[]; sentence?: (summary: string) => string }[] = [];
  const host: AnalysisHost = {
    dir: '/shoot',
    burstClock: 'file',
    view: 'grid' as View,
    table,
    chosen: new Set<number>(),
    albums: [],
    record: (index) => table.records[index],
    visible: PHOTOS.map((_, at) => at),
    positionOf: (index) => index,
    moveTo: () => {},
    clearFilters: () => {},
    markEach: (marks, sentence) => marked.push({ marks, sentence }),
    changeMarks: () => {},
    takeMetrics: () => {},
  };
  return { host, table, marked };
}

async function readBursts() {
  const fake = fakeHost();
  const bursts = new Bursts(fake.host, new Jobs(fake.host));
  jobsApi.allGroups.mockResolvedValue(GROUPS);
  await bursts.read();
  const index = (name: string) => fake.table.indexOf(name);
  // Marks as file name and status, for reading.
  const named = (marks: Mark[]) => marks.map(({ index, status }) => `${PHOTOS[index]} ${status}`);
  return { ...fake, bursts, index, named };
}

describe('Bursts', () => {
  beforeEach(() => {
    settings.value.auto_advance = false;
    vi.restoreAllMocks();
  });

  it('reads the groups as photo indices and keeps its place and the photos put aside that are still in a group', async () => {
    const { bursts, index } = await readBursts();
    expect(bursts.state).toBe('ready');
    expect(bursts.groups).toEqual([[0, 1, 2], [3, 4], [5, 6]]);
    expect(bursts.photoCount).toBe(7);

    bursts.moveTo(2, 1);
    bursts.togglePick(index('b0'));
    bursts.togglePick(index('c1'));
    jobsApi.allGroups.mockResolvedValue([burst('a0', 'a1'), burst('b0', 'b1')]);
    await bursts.read();
    expect(bursts.at).toEqual({ group: 1, member: 1 });
    expect(bursts.picked).toEqual([index('b0')]);
  });

  it('says so when the groups cannot be read', async () => {
    const { bursts } = await readBursts();
    const error = new Error('offline');
    jobsApi.allGroups.mockRejectedValue(error);
    const reported = vi.spyOn(notices, 'error').mockImplementation(() => {});
    await bursts.read();
    expect(bursts.state).toBe('failed');
    expect(reported).toHaveBeenCalledWith('bursts', error);
  });

  it('steps through the photos group after group and stops at both ends', async () => {
    const { bursts } = await readBursts();
    const seen = [bursts.current];
    for (let step = 0; step < 8; step++) {
      bursts.step(1);
      seen.push(bursts.current);
    }
    expect(seen).toEqual([0, 1, 2, 3, 4, 5, 6, 6, 6]);
    bursts.moveTo(1, 0);
    bursts.step(-1);
    expect(bursts.at).toEqual({ group: 0, member: 2 });
  });

  describe('keep the best', () => {
    it('selects the best shot of the current group and ignores the rest', async () => {
      const { bursts, marked, named } = await readBursts();
      bursts.keepBestOfCurrent();
      expect(marked.map(({ marks }) => named(marks))).toEqual([['a0 ignored', 'a1 selected', 'a2 ignored']]);
      expect(bursts.at.group).toBe(0);
    });

    it.each([
      ['a group with a best shot moves on with auto-advance', 0, true, 1, 1],
      ['a group with a best shot stays without auto-advance', 0, false, 1, 0],
      ['a group without one marks nothing and stays', 1, true, 0, 1],
      ['the last group stays', 2, true, 1, 2],
    ])('%s', async (_, group, autoAdvance, changes, groupAfter) => {
      settings.value.auto_advance = autoAdvance;
      const { bursts, marked } = await readBursts();
      bursts.moveTo(group);
      bursts.keepBestOfCurrent();
      expect(marked).toHaveLength(changes);
      expect(bursts.at.group).toBe(groupAfter);
    });

    it('over all groups is one change, skips groups without a best shot and says how many were kept', async () => {
      const { bursts, marked, named } = await readBursts();
      expect(bursts.keepBestOfAll()).toBe(2);
      expect(marked).toHaveLength(1);
      expect(named(marked[0].marks)).toEqual(['a0 ignored', 'a1 selected', 'a2 ignored', 'c0 selected', 'c1 ignored']);
      expect(marked[0].sentence?.('3 photos ignored')).toBe('Kept the best shot of 2 bursts: 3 photos ignored.');
    });

    // Bursts of four, each with a best shot: one holding a selected photo, one a starred
    // photo, one a photo in an album, one left undecided.
    it('changes only undecided bursts and says how many it left alone because they were marked', async () => {
      const names = ['s0', 's1', 's2', 's3', 'r0', 'r1', 'r2', 'r3', 'm0', 'm1', 'm2', 'm3', 'u0', 'u1', 'u2', 'u3'];
      const photos: Record<string, PhotoRecord> = {};
      for (const name of names)
        photos[name] = { status: 'pending', albums: [], metrics: { is_best_shot: name.endsWith('1') } };
      photos.s2.status = 'selected';
      photos.r3.rating = 3;
      photos.m0 = { ...photos.m0, status: 'ignored', albums: ['Family'] };
      const fake = fakeHost();
      const table = new PhotoTable(photos);
      const marked: { marks: Mark[]; sentence?: (summary: string) => string }[] = [];
      const host: AnalysisHost = {
        ...fake.host,
        table,
        record: (index) => table.records[index],
        markEach: (marks, sentence) => marked.push({ marks, sentence }),
      };
      const bursts = new Bursts(host, new Jobs(host));
      jobsApi.allGroups.mockResolvedValue([burst('s0', 's1', 's2', 's3'), burst('r0', 'r1', 'r2', 'r3'), burst('m0', 'm1', 'm2', 'm3'), burst('u0', 'u1', 'u2', 'u3')]);
      await bursts.read();

      expect(bursts.keepBestOfAll()).toBe(1);
      expect(marked).toHaveLength(1);
      expect(marked[0].marks.map(({ index, status }) => `${names[index]} ${status}`)).toEqual([
        'u0 ignored',
        'u1 selected',
        'u2 ignored',
        'u3 ignored',
      ]);
      expect(marked[0].sentence?.('3 photos ignored')).toBe(
        'Kept the best shot of 1 burst: 3 photos ignored. Left 3 bursts (12 photos) as they were: they hold photos you marked.',
      );

      // A burst of marked photos alone: nothing changes, and the notice says why.
      const info = vi.spyOn(notices, 'info').mockImplementation(() => {});
      bursts.moveTo(1);
      bursts.keepBestOfCurrent();
      expect(marked).toHaveLength(1);
      expect(info).toHaveBeenCalledWith('Left 1 burst (4 photos) as it was: it holds photos you marked.');
      expect(bursts.at.group).toBe(1);
    });
  });

  it.each<[string, number, number, string[], [string, string] | null]>([
    ['the current photo beside its best shot', 0, 2, [], ['a2', 'a1']],
    ['the best shot beside the next photo', 0, 1, [], ['a1', 'a2']],
    ['without a best shot, beside the next photo, round the group', 1, 1, [], ['b1', 'b0']],
    ['the two photos put aside', 0, 0, ['c1', 'b0'], ['c1', 'b0']],
  ])('compares %s', async (_, group, member, picks, expected) => {
    const { bursts, index } = await readBursts();
    bursts.moveTo(group, member);
    picks.forEach((name) => bursts.togglePick(index(name)));
    expect(bursts.comparePair()?.map((at) => PHOTOS[at]) ?? null).toEqual(expected);
  });
});
