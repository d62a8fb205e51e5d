import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, type PhotoRecord } from '../api/types';
import { settings } from '../settings.svelte';
import { Workspace } from './workspace.svelte';

// Every write the workspace sends is answered as done.
const api = vi.hoisted(() => ({ changePhotos: vi.fn(async () => ({ revision: null, previous: null, photos: {} })) }));
vi.mock('../api/endpoints', () => ({ api }));

const photo = (): PhotoRecord => ({ status: 'pending', albums: [], metrics: {} });

function workspaceOf(names: string[]): Workspace {
  const photos = Object.fromEntries(names.map((name) => [`/shoot/${name}`, photo()]));
  return new Workspace(
    {
      project_name: 'Shoot',
      source_directory: '/shoot',
      created_at: '2026-05-01T10:00:00',
      settings: DEFAULT_SETTINGS,
      photos,
      albums: {},
      photos_count: names.length,
      source_dir_exists: true,
    },
    [],
  );
}

const fileAt = (ws: Workspace) => ws.table.fileName(ws.cursor);

beforeEach(() => {
  settings.value = { ...settings.value, auto_advance: true };
});

describe('Workspace', () => {
  it('moves on after the stars of one photo as after its mark, only with auto-advance on', () => {
    for (const autoAdvance of [true, false]) {
      settings.value = { ...settings.value, auto_advance: autoAdvance };
      const ws = workspaceOf(['a.jpg', 'b.jpg', 'c.jpg']);
      ws.rateChosen(4);
      expect(ws.record(ws.table.indexOf('/shoot/a.jpg')).rating).toBe(4);
      expect(fileAt(ws)).toBe(autoAdvance ? 'b.jpg' : 'a.jpg');
      ws.mark('selected');
      expect(fileAt(ws)).toBe(autoAdvance ? 'c.jpg' : 'a.jpg');
    }
  });

  it('stays on a run of photos given stars together', () => {
    const ws = workspaceOf(['a.jpg', 'b.jpg', 'c.jpg']);
    ws.click(ws.table.indexOf('/shoot/b.jpg'), { shift: true, toggle: false });
    ws.rateChosen(2);
    expect(['a.jpg', 'b.jpg'].map((name) => ws.record(ws.table.indexOf(`/shoot/${name}`)).rating)).toEqual([2, 2]);
    expect(fileAt(ws)).toBe('b.jpg');
  });

  it('sends the mark of a RAW+JPEG pair for its JPEG alone and shows the RAW half as the backend answers', async () => {
    const ws = workspaceOf(['a.jpg', 'a.cr2', 'b.jpg']);
    ws.table.takeFacts({ photos: {}, pairs: { '/shoot/a.cr2': '/shoot/a.jpg' } }, 'name');
    const raw = ws.table.indexOf('/shoot/a.cr2');
    ws.moveTo(ws.table.indexOf('/shoot/a.jpg'));
    api.changePhotos.mockImplementationOnce(async () => ({
      revision: null,
      previous: null,
      photos: { '/shoot/a.jpg': { ...photo(), status: 'ignored' }, '/shoot/a.cr2': { ...photo(), status: 'ignored' } },
    }));
    ws.mark('ignored');
    expect(api.changePhotos).toHaveBeenLastCalledWith('/shoot', [{ path: '/shoot/a.jpg', mark: 'status', value: 'ignored' }]);
    expect(ws.record(raw).status).toBe('pending');
    await ws.sync.idle();
    expect(ws.record(raw).status).toBe('ignored');
    expect(ws.counts).toEqual({ pending: 1, selected: 0, ignored: 1 });
  });
});
