import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/client';
import { notices } from '../notices.svelte';
import type { PhotoChange, PhotoRecord, ProjectDocument } from '../api/types';
import { SyncEngine, type Edit, type SyncHost } from './sync.svelte';

const api = vi.hoisted(() => ({
  changePhotos: vi.fn(),
  changeAlbumMap: vi.fn(),
  setBurstClock: vi.fn(),
  saveProject: vi.fn(),
  loadProject: vi.fn(),
  storedDocument: vi.fn(),
}));
vi.mock('../api/endpoints', () => ({ api }));

const DIR = '/shoot';

// What reached the backend and what happened on the page, in the order it happened.
let log: string[];
// Photo statuses on the page, by file.
let page: Record<string, string>;

function host(): SyncHost {
  return {
    dir: DIR,
    autoSync: () => true,
    wholeSaveReady: () => Promise.resolve(),
    document: () => {
      throw new Error('no whole-document save expected');
    },
    saved: () => {},
    takeStored: () => true,
    takePaired: (photos) => log.push(`paired ${Object.keys(photos).join(' ')}`),
    pageChanged: () => log.push('page changed'),
    takeRemote: (photos) => {
      for (const [path, record] of Object.entries(photos)) page[path] = record.status;
      log.push(`took ${Object.keys(photos).join(' ')}`);
    },
  };
}

const record = (status: string): PhotoRecord => ({ status, albums: [], metrics: {} });

// A status change made on the page the way the workspace makes one: undone only where no
// later change replaced it.
function statusEdit(name: string, changes: Record<string, string>): Edit {
  const from = Object.fromEntries(Object.keys(changes).map((path) => [path, page[path]]));
  const apply = () => {
    Object.assign(page, changes);
    return true;
  };
  apply();
  return {
    request: {
      kind: 'marks',
      changes: Object.entries(changes).map(([path, value]) => ({ path, mark: 'status', value })),
    },
    context: 'markPhoto',
    params: { name },
    apply,
    revert: () => {
      log.push(`revert ${name}`);
      for (const [path, status] of Object.entries(changes)) if (page[path] === status) page[path] = from[path];
    },
    refused: () => log.push(`refused ${name}`),
  };
}

// A change written as a whole document (an album's colour, say).
function documentEdit(name: string): Edit {
  return {
    request: { kind: 'document' },
    context: 'albumEdit',
    params: { album: name },
    apply: () => true,
    revert: () => log.push(`revert ${name}`),
    refused: () => log.push(`refused ${name}`),
  };
}

function albumEdit(name: string, path: string): Edit {
  return {
    request: { kind: 'marks', changes: [{ path, mark: 'album', value: 'Family', action: 'add' }] },
    context: 'album',
    params: { name },
    apply: () => true,
    revert: () => log.push(`revert ${name}`),
    refused: () => log.push(`refused ${name}`),
  };
}

// Holds the first request until `release`, so that later edits queue up behind it.
// A request's changes as the log shows them.
const described = (changes: PhotoChange[]) =>
  changes.map((change) => (change.mark === 'album' ? `album ${change.action} ${change.path} ${change.value}` : `${change.path}=${change.value}`)).join(', ');

function holdFirstRequest() {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  let first = true;
  const answer = async (line: string) => {
    log.push(line);
    if (first) {
      first = false;
      await gate;
    }
    return { revision: null, previous: null, photos: {} };
  };
  api.changePhotos.mockImplementation((_dir: string, changes: PhotoChange[]) => answer(`marks ${described(changes)}`));
  return release;
}

describe('SyncEngine', () => {
  beforeEach(() => {
    log = [];
    page = { a: 'pending', b: 'pending', c: 'pending', d: 'pending' };
    vi.spyOn(notices, 'error').mockImplementation(() => {});
  });
  afterEach(() => vi.resetAllMocks());

  it('sends mark changes of every kind waiting behind a request as one request, in order', async () => {
    const sync = new SyncEngine(host());
    const release = holdFirstRequest();
    sync.submit(statusEdit('first', { a: 'selected' }));
    sync.submit(statusEdit('second', { b: 'ignored' }));
    sync.submit(statusEdit('third', { c: 'selected', d: 'selected' }));
    sync.submit(albumEdit('album a', 'a'));
    sync.submit(albumEdit('album b', 'b'));
    sync.submit(statusEdit('last', { a: 'ignored' }));
    expect(sync.sending).toBeGreaterThan(0);
    release();
    await sync.idle();
    expect(log).toEqual([
      'marks a=selected',
      'marks b=ignored, c=selected, d=selected, album add a Family, album add b Family, a=ignored',
    ]);
    expect(sync.sending).toBe(0);
    expect(notices.error).not.toHaveBeenCalled();
  });

  it('sends album map changes and the burst clock to their own endpoints and album batches as marks, never as a whole save', async () => {
    const sync = new SyncEngine(host());
    const release = holdFirstRequest();
    api.changeAlbumMap.mockImplementation(async (_dir: string, change: { action: string; album_name: string }) => {
      log.push(`albums ${change.action} ${change.album_name}`);
      return { revision: null, previous: null };
    });
    api.setBurstClock.mockImplementation(async (_dir: string, clock: string) => {
      log.push(`clock ${clock}`);
      return { revision: null, previous: null };
    });
    const edit = (name: string, request: Edit['request']): Edit => ({
      request,
      context: 'albumEdit',
      params: { album: name },
      apply: () => true,
      revert: () => log.push(`revert ${name}`),
    });
    sync.submit(statusEdit('first', { a: 'selected' }));
    sync.submit(edit('Trip', { kind: 'albumMap', change: { action: 'create', album_name: 'Trip', color: '#123456' } }));
    sync.submit(edit('Kin', { kind: 'albumMap', change: { action: 'rename', album_name: 'Family', new_name: 'Kin' } }));
    const filed = (path: string): PhotoChange => ({ path, mark: 'album', value: 'Kin', action: 'add' });
    sync.submit(edit('Kin', { kind: 'marks', changes: [filed('a'), filed('b')] }));
    sync.submit(edit('clock', { kind: 'burstClock', clock: 'camera' }));
    release();
    await sync.idle();
    expect(log).toEqual([
      'marks a=selected',
      'albums create Trip',
      'albums rename Family',
      'marks album add a Kin, album add b Kin',
      'clock camera',
    ]);
    expect(api.saveProject).not.toHaveBeenCalled();
    expect(notices.error).not.toHaveBeenCalled();
  });

  it('puts a refused batch back last change first, then tells each change, and goes on with the next', async () => {
    const sync = new SyncEngine({ ...host(), document: () => ({}) as ProjectDocument });
    const release = holdFirstRequest();
    const refusal = new ApiError(500, 'disk full');
    const held = api.changePhotos.getMockImplementation()!;
    api.changePhotos.mockImplementation(async (dir: string, changes: PhotoChange[]) => {
      if (changes[0].path === 'a') return held(dir, changes);
      log.push(`marks ${changes.map(({ path }) => path).join(' ')}`);
      throw refusal;
    });
    api.saveProject.mockImplementation(async () => (log.push('save'), { answer: { data: {} }, revision: null }));
    sync.submit(statusEdit('first', { a: 'selected' }));
    // Two changes of the same photo in one batch: only undoing the later one first gives the
    // photo back its mark from before both.
    sync.submit(statusEdit('second', { b: 'selected', c: 'ignored' }));
    sync.submit(statusEdit('third', { b: 'ignored' }));
    sync.submit(documentEdit('album colour'));
    release();
    await sync.idle();
    expect(log).toEqual([
      'marks a=selected',
      'marks b c b',
      'revert third',
      'revert second',
      'page changed',
      'refused second',
      'refused third',
      'save',
    ]);
    expect(page).toEqual({ a: 'selected', b: 'pending', c: 'pending', d: 'pending' });
    expect(notices.error).toHaveBeenCalledOnce();
    expect(notices.error).toHaveBeenCalledWith('markPhoto', refusal, { name: 'second' });
  });

  it('follows the revision of its own photo changes only when they were made over the one it holds', async () => {
    // Each photo change answers [the revision it was made over, the one it wrote]; the page
    // loaded "r1", and its save names the revision it follows.
    const cases: { answers: [string | null, string][]; saved: string }[] = [
      { answers: [['"r1"', '"r2"']], saved: '"r2"' },
      { answers: [['"r1"', '"r2"'], ['"r2"', '"r3"']], saved: '"r3"' },
      { answers: [['"r5"', '"r6"']], saved: '"r1"' }, // another window wrote in between
      { answers: [['"r1"', '"r2"'], ['"r4"', '"r5"']], saved: '"r2"' },
      { answers: [[null, '"r2"']], saved: '"r1"' }, // an answer that names no previous revision
    ];
    for (const { answers, saved } of cases) {
      const pending = [...answers];
      api.changePhotos.mockImplementation(async () => {
        const [previous, revision] = pending.shift()!;
        return { previous, revision, photos: {} };
      });
      api.saveProject.mockResolvedValue({ answer: { data: {} }, revision: '"r9"' });
      const sync = new SyncEngine({ ...host(), document: () => ({}) as ProjectDocument }, '"r1"');
      for (const index of answers.keys()) {
        sync.submit(statusEdit(`mark ${index}`, { a: index % 2 ? 'ignored' : 'selected' }));
        await sync.idle();
      }
      await sync.saveNow();
      expect(api.saveProject).toHaveBeenLastCalledWith({}, false, saved);
    }
  });

  it('takes the records the backend answered for the other files of pairs, not for its own photos', async () => {
    api.changePhotos.mockImplementation(async (_dir: string, changes: PhotoChange[]) => {
      log.push(`marks ${described(changes)}`);
      return { revision: null, previous: null, photos: { a: record('selected'), 'a.cr2': record('selected') } };
    });
    const sync = new SyncEngine(host());
    sync.submit(statusEdit('a', { a: 'selected' }));
    await sync.idle();
    expect(log).toEqual(['marks a=selected', 'paired a.cr2']);
  });

  it('sends the waiting marks through the backend before the whole save, when auto-sync is off', async () => {
    api.changePhotos.mockImplementation(async (_dir: string, changes: PhotoChange[]) => {
      log.push(`marks ${described(changes)}`);
      return { revision: null, previous: null, photos: {} };
    });
    api.saveProject.mockImplementation(async () => (log.push('save'), { answer: { data: {} }, revision: null }));
    const sync = new SyncEngine({ ...host(), autoSync: () => false, document: () => ({}) as ProjectDocument });
    sync.submit(statusEdit('first', { a: 'selected' }));
    sync.submit(documentEdit('album colour'));
    sync.submit(albumEdit('album b', 'b'));
    expect([log, sync.unsaved]).toEqual([[], 3]);
    expect(await sync.save()).toBe(true);
    expect([log, sync.unsaved]).toEqual([['marks a=selected, album add b Family', 'save'], 0]);
  });

  it("takes another window's changes in place, keeps its own later change of a photo and says so, and reads again after a gap", async () => {
    const warning = vi.spyOn(notices, 'warning').mockImplementation(() => {});
    api.changePhotos.mockResolvedValue({ previous: '"r3"', revision: '"r4"', photos: {} });
    api.storedDocument.mockResolvedValue({ revision: '"r9"', photos: {} });
    const sync = new SyncEngine({ ...host(), takeStored: () => (log.push('read again'), true) }, '"r1"');

    sync.remoteChange({ revision: 'r2', previous: 'r1', photos: { b: record('selected') } });
    await vi.waitFor(() => expect(page.b).toBe('selected'));
    // This page marks a while another window changes a and c: the other's change was written
    // first (r3), this page's after it (r4).
    sync.submit(statusEdit('mine', { a: 'ignored' }));
    await sync.idle();
    sync.remoteChange({ revision: 'r3', previous: 'r2', photos: { a: record('selected'), c: record('selected') } });
    sync.remoteChange({ revision: 'r4', previous: 'r3', photos: { a: record('ignored') } });
    await vi.waitFor(() => expect(log).toContain('took a'));
    expect(page).toEqual({ a: 'ignored', b: 'selected', c: 'selected', d: 'pending' });
    expect(warning).toHaveBeenCalledOnce();
    expect(warning.mock.calls[0][0]).toContain('a was changed in another window');
    expect(api.storedDocument).not.toHaveBeenCalled();

    // A change over a revision this page never saw: something was missed.
    sync.remoteChange({ revision: 'r6', previous: 'r5', photos: { d: record('ignored') } });
    await vi.waitFor(() => expect(log).toContain('read again'));
    expect(page.d).toBe('pending');
    // The stream reopening on the revision the page now holds changes nothing.
    sync.remoteRevision('r9');
    sync.remoteChange({ revision: 'r10', previous: 'r9', photos: { d: record('selected') } });
    await vi.waitFor(() => expect(page.d).toBe('selected'));
    expect(api.storedDocument).toHaveBeenCalledOnce();
    expect(api.loadProject).not.toHaveBeenCalled();
  });
});
