import { describe, expect, it } from 'vitest';
import type { PhotoMetrics, PhotoRecord } from '../api/types';
import { photoWarnings } from '../workspace/warnings';
import { qualityCounts, qualityTest } from './quality';

const audited = (metrics: PhotoMetrics): PhotoRecord => ({ status: 'pending', albums: [], metrics: { has_face: true, ...metrics } });

describe('soft eyes', () => {
  const records = [
    audited({ soft_eyes: true, eye_sharpness: 120.25, neighbour_eye_sharpness: 410 }),
    audited({ soft_eyes: false, eye_sharpness: 400 }),
    audited({ has_face: false }),
    // Never audited: nothing is known of its eyes.
    { status: 'pending', albums: [], metrics: { soft_eyes: true } },
  ];

  it('are what the Eyes soft filter shows and counts', () => {
    const soft = qualityTest('eyesSoft', 15);
    expect(records.map(soft)).toEqual([true, false, false, false]);
    expect(qualityCounts(records, 15).eyesSoft).toBe(1);
  });

  it('say why in the tooltip, apart from the blur of the whole photo', () => {
    const warnings = photoWarnings(records[0].metrics, 15);
    expect(warnings.map((w) => w.id)).toEqual(['eyesSoft']);
    expect(warnings[0].text).toContain('120.3');
    expect(warnings[0].text).toContain('410.0');
    expect(photoWarnings(records[1].metrics, 15)).toEqual([]);
  });
});
