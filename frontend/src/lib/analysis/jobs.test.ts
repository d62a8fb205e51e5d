import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/client';
import type { PhotoRecord } from '../api/types';
import { notices } from '../notices.svelte';
import { Jobs } from './jobs.svelte';

const jobsApi = vi.hoisted(() => ({ startAudit: vi.fn(), status: vi.fn() }));
vi.mock('./endpoints', () => ({ jobsApi }));
const api = vi.hoisted(() => ({ loadProject: vi.fn() }));
vi.mock('../api/endpoints', () => ({ api }));
vi.mock('../settings.svelte', () => ({ settings: { value: { face_search: 'fast' } } }));

type Photos = Record<string, PhotoRecord>;
const measured = (hasFace: boolean): PhotoRecord => ({ status: 'pending', albums: [], metrics: { has_face: hasFace } });
const unmeasured: PhotoRecord = { status: 'pending', albums: [], metrics: {} };
// Both photos measured, one with a face; the same before the audit's write reached the file.
const COMPLETE: Photos = { a: measured(true), b: measured(false) };
const PARTIAL: Photos = { a: measured(true), b: unmeasured };
const LOST = new ApiError(0, 'connection reset');

describe('Jobs, after an audit', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(notices, 'error').mockImplementation(() => {});
    jobsApi.startAudit.mockResolvedValue({ status: 'success' });
    jobsApi.status.mockResolvedValue({ audit: 'done', audit_current: 2, audit_total: 2 });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.resetAllMocks();
  });

  // Each reading of the project answers the next entry: photos, or a failure.
  it.each<[string, (Photos | ApiError)[], Photos | null, boolean]>([
    ['reads again through a failure and a reading without every result', [LOST, PARTIAL, COMPLETE], COMPLETE, false],
    ['takes the last reading when the results never look complete', Array(5).fill(PARTIAL), PARTIAL, false],
    ['says so when no reading succeeds', Array(5).fill(LOST), null, true],
  ])('%s', async (_, readings, taken, failed) => {
    const answers = [...readings];
    api.loadProject.mockImplementation(async () => {
      const next = answers.shift();
      if (next instanceof ApiError) throw next;
      return { photos: next };
    });
    const takeMetrics = vi.fn();
    const audit = new Jobs({ dir: '/shoot', burstClock: 'file', takeMetrics }).startAudit();
    await vi.runAllTimersAsync();
    await audit;
    expect(api.loadProject).toHaveBeenCalledTimes(readings.length);
    if (taken) expect(takeMetrics).toHaveBeenCalledExactlyOnceWith(taken);
    else expect(takeMetrics).not.toHaveBeenCalled();
    expect(vi.mocked(notices.error).mock.calls.map(([context]) => context)).toEqual(failed ? ['jobResults'] : []);
  });
});
