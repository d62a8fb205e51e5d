import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { holdBack } from './hold-back';

describe('holding back work', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function work() {
    const stop = vi.fn();
    return { start: vi.fn(() => stop), stop };
  }

  it('never starts what is cancelled within the delay', () => {
    const { start, stop } = work();
    const cancel = holdBack(80, start);
    vi.advanceTimersByTime(79);
    cancel();
    vi.advanceTimersByTime(1000);
    expect(start).not.toHaveBeenCalled();
    expect(stop).not.toHaveBeenCalled();
  });

  it('starts what is still wanted after the delay, and cancels it once started', () => {
    const { start, stop } = work();
    const cancel = holdBack(80, start);
    vi.advanceTimersByTime(80);
    expect(start).toHaveBeenCalledTimes(1);
    expect(stop).not.toHaveBeenCalled();
    cancel();
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it('starts at once without a delay', () => {
    const { start } = work();
    holdBack(0, start);
    expect(start).toHaveBeenCalledTimes(1);
  });
});
