import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { holdBack } from './hold-back';

describe('holding back work', () => {
  let queued: FrameRequestCallback[] = [];
  beforeEach(() => {
    queued = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => queued.push(callback));
  });
  afterEach(() => vi.unstubAllGlobals());

  function frames(count: number) {
    for (let k = 0; k < count; k++) {
      const now = queued;
      queued = [];
      now.forEach((callback) => callback(0));
    }
  }

  function work() {
    const stop = vi.fn();
    return { start: vi.fn(() => stop), stop };
  }

  it('never starts what is cancelled within its frames', () => {
    const { start, stop } = work();
    const cancel = holdBack(4, start);
    frames(3);
    cancel();
    frames(10);
    expect(start).not.toHaveBeenCalled();
    expect(stop).not.toHaveBeenCalled();
  });

  it('starts what is still wanted after its frames, and cancels it once started', () => {
    const { start, stop } = work();
    const cancel = holdBack(4, start);
    frames(3);
    expect(start).not.toHaveBeenCalled();
    frames(1);
    expect(start).toHaveBeenCalledTimes(1);
    expect(stop).not.toHaveBeenCalled();
    cancel();
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it('counts each piece from when it was asked for, and stops the frame loop when none waits', () => {
    const early = work();
    const late = work();
    holdBack(2, early.start);
    frames(1);
    holdBack(2, late.start);
    frames(1);
    expect(early.start).toHaveBeenCalledTimes(1);
    expect(late.start).not.toHaveBeenCalled();
    frames(1);
    expect(late.start).toHaveBeenCalledTimes(1);
    expect(queued).toHaveLength(0);
  });

  it('starts at once without frames to wait', () => {
    const { start } = work();
    holdBack(0, start);
    expect(start).toHaveBeenCalledTimes(1);
  });
});
