import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/client';
import { RequestState } from './request-state.svelte';

// A request whose answer (or failure) comes when the test says, and which sees its signal.
function held<T>() {
  let answer!: (value: T) => void;
  let refuse!: (error: unknown) => void;
  let signal!: AbortSignal;
  const ask = (given: AbortSignal) => {
    signal = given;
    return new Promise<T>((resolve, reject) => ((answer = resolve), (refuse = reject)));
  };
  return { ask, answer: (value: T) => answer(value), refuse: (error: unknown) => refuse(error), signal: () => signal };
}

describe('RequestState', () => {
  it('answers only the latest request: an older one is cancelled and its late answer dropped', async () => {
    const state = new RequestState();
    const slow = held<string>();
    const fast = held<string>();
    const first = state.run('listFolders', slow.ask);
    const second = state.run('listFolders', fast.ask);
    expect(slow.signal().aborted).toBe(true);
    expect(fast.signal().aborted).toBe(false);
    fast.answer('/photos/new');
    expect(await second).toBe('/photos/new');
    slow.answer('/photos/old');
    expect(await first).toBeUndefined();
    expect(state.busy).toBe(false);
    expect(state.error).toBeNull();
  });

  it('stays busy while the latest request is under way, and shows its failure but not an older one', async () => {
    const state = new RequestState();
    const older = held<string>();
    const newer = held<string>();
    const first = state.run('listFolders', older.ask);
    expect(state.busy).toBe(true);
    const second = state.run('listFolders', newer.ask, { path: '/gone' });
    older.refuse(new ApiError(500, 'older failure'));
    expect(await first).toBeUndefined();
    expect(state.busy).toBe(true);
    expect(state.error).toBeNull();
    newer.refuse(new ApiError(404, "Path '/gone' not found."));
    expect(await second).toBeUndefined();
    expect(state.busy).toBe(false);
    expect(state.error?.detail).toBe("Path '/gone' not found.");

    expect(await state.run('createFolder', async () => 'again')).toBe('again');
    expect(state.error).toBeNull();
  });
});
