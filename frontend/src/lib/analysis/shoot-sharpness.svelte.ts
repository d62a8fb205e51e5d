// The sharpness scores of the open shoot, for the settings to show the blur threshold
// against. The workspace hands over a reader while a shoot is open, so nothing is
// gathered until the settings ask.
import type { PhotoRecord } from '../api/types';
import { isAudited } from './quality';

class ShootSharpness {
  reader = $state.raw<(() => PhotoRecord[]) | null>(null);

  scores(): number[] | null {
    if (!this.reader) return null;
    return this.reader()
      .filter((record) => isAudited(record.metrics) && typeof record.metrics.blur_score === 'number')
      .map((record) => record.metrics.blur_score as number);
  }
}

export const shootSharpness = new ShootSharpness();

export interface Bar {
  from: number;
  to: number;
  count: number;
}

// Bars of equal width from the lowest score to the 95th percentile, the last one holding
// every score above it too: a few very sharp photos would otherwise squeeze the rest
// into one bar.
export function sharpnessBars(scores: number[], bars = 16): Bar[] {
  if (scores.length === 0) return [];
  const sorted = [...scores].sort((a, b) => a - b);
  const low = Math.floor(sorted[0]);
  const high = Math.max(Math.ceil(sorted[Math.floor(0.95 * (sorted.length - 1))]), low + bars);
  const width = (high - low) / bars;
  const result = Array.from({ length: bars }, (_, k) => ({ from: low + k * width, to: low + (k + 1) * width, count: 0 }));
  for (const score of sorted) result[Math.min(Math.floor((score - low) / width), bars - 1)].count++;
  return result;
}
