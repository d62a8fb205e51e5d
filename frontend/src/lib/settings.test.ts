import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, type Settings } from './api/types';

const api = vi.hoisted(() => ({ settings: vi.fn(), saveSettings: vi.fn() }));
vi.mock('./api/endpoints', () => ({ api }));

// The backend's settings file: a record and a revision that every write moves on.
let stored: Settings;
let revision: number;
const tag = () => `"r${revision}"`;
// The backend's answer to a save from an older revision, made with the fresh store's own
// error class.
let refusal: () => Error;

// Another window, or the backend opening a project.
function changedElsewhere(change: Partial<Settings>) {
  stored = { ...stored, ...change };
  revision++;
}

async function freshStore() {
  vi.resetModules();
  const { ApiError } = await import('./api/client');
  refusal = () => new ApiError(409, 'The settings have changed since they were read');
  const { notices } = await import('./notices.svelte');
  vi.spyOn(notices, 'error').mockImplementation(() => {});
  const { settings } = await import('./settings.svelte');
  return { settings, notices };
}

async function read() {
  return { settings: { ...stored }, revision: tag() };
}

async function save(record: Settings, ifMatch: string | null) {
  if (ifMatch !== tag()) throw refusal();
  stored = { ...record };
  revision++;
  return read();
}

// The next call of `mock` waits until the answer is released.
function held(mock: typeof api.settings, answer: (...args: never[]) => unknown): () => void {
  let release = () => {};
  const gate = new Promise<void>((resolve) => (release = resolve));
  mock.mockImplementationOnce(async (...args: never[]) => {
    await gate;
    return answer(...args);
  });
  return release;
}

beforeEach(() => {
  stored = { ...DEFAULT_SETTINGS, active_project_path: '/shoots/Trip' };
  revision = 1;
  api.settings.mockReset().mockImplementation(read);
  api.saveSettings.mockReset().mockImplementation(save);
});

describe('settings store', () => {
  it('makes a change again on a record changed elsewhere, keeping both', async () => {
    const { settings, notices } = await freshStore();
    await settings.load();
    changedElsewhere({ language: 'kn', active_project_path: null });

    expect(await settings.update({ last_viewed_photo: 'a.jpg' })).toBe(true);
    expect(stored).toEqual({ ...DEFAULT_SETTINGS, language: 'kn', last_viewed_photo: 'a.jpg' });
    expect(settings.value).toEqual(stored);
    expect(api.saveSettings).toHaveBeenCalledTimes(2);
    expect(notices.error).not.toHaveBeenCalled();
  });

  it('sends changes in order, each onto the record the one before confirmed', async () => {
    const { settings } = await freshStore();
    await settings.load();
    const first = settings.update({ theme: 'dark' });
    const second = settings.update({ theme: 'light', auto_sync: false });
    expect(settings.value).toMatchObject({ theme: 'light', auto_sync: false });
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(api.saveSettings.mock.calls.map(([record, ifMatch]) => [record.theme, record.auto_sync, ifMatch])).toEqual([
      ['dark', true, '"r1"'],
      ['light', false, '"r2"'],
    ]);
    expect(stored.active_project_path).toBe('/shoots/Trip');
  });

  it('keeps an unsent change shown over a refreshed record', async () => {
    const { settings } = await freshStore();
    await settings.load();
    const answerRead = held(api.settings, read);
    const answerSave = held(api.saveSettings, save);
    const refreshed = settings.refresh();
    const change = settings.update({ theme: 'dark' });
    expect(settings.value.theme).toBe('dark');

    changedElsewhere({ auto_advance: false });
    answerRead();
    await refreshed;
    expect(settings.value).toMatchObject({ theme: 'dark', auto_advance: false });
    answerSave();
    expect(await change).toBe(true);
    expect(stored).toMatchObject({ theme: 'dark', auto_advance: false });
    expect(settings.value).toEqual(stored);
  });

  it('gives a change up after repeated refusals and shows what the backend confirmed', async () => {
    const { settings, notices } = await freshStore();
    await settings.load();
    api.saveSettings.mockImplementation(async () => {
      changedElsewhere({ blur_threshold: stored.blur_threshold + 1 });
      throw refusal();
    });

    expect(await settings.update({ theme: 'dark' })).toBe(false);
    expect(api.saveSettings).toHaveBeenCalledTimes(3);
    expect(notices.error).toHaveBeenCalledOnce();
    expect(settings.value).toEqual({ ...stored, blur_threshold: stored.blur_threshold - 1 });
  });

  it('reads the record before a first change when it has none', async () => {
    const { settings } = await freshStore();
    expect(await settings.update({ theme: 'dark' })).toBe(true);
    expect(stored).toMatchObject({ theme: 'dark', active_project_path: '/shoots/Trip' });
  });
});
