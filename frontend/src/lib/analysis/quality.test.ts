import { describe, expect, it } from 'vitest';
import type { PhotoMetrics, PhotoRecord } from '../api/types';
import { photoWarnings } from '../workspace/warnings';
import { qualityCounts, qualityTest } from './quality';

const photo = (metrics: PhotoMetrics): PhotoRecord => ({ status: 'pending', albums: [], metrics });
const audited = (metrics: PhotoMetrics): PhotoRecord => ({ status: 'pending', albums: [], metrics: { has_face: true, ...metrics } });

describe('the Smiling filter', () => {
  // Smile values the audit gives faces (shares of the face's height): neutral, talking, a
  // gentle smile, laughing, a broad smile.
  it.each([
    [{ has_face: true, smile_score: 0 }, false],
    [{ has_face: true, smile_score: 0.02 }, false],
    [{ has_face: true, smile_score: 0.035 }, true],
    [{ has_face: true, smile_score: 0.05 }, true],
    [{ has_face: true, smile_score: 0.08 }, true],
    [{ has_face: false, smile_score: 0.06 }, false],
    [{ has_face: true }, false],
  ])('takes %o: %s', (metrics, smiling) => {
    expect(qualityTest('smiling', 50)(photo(metrics as PhotoMetrics))).toBe(smiling);
  });

  it('shows fewer photos than With faces when some faces do not smile', () => {
    const records = [0, 0.02, 0.035, 0.08].map((smile_score) => photo({ has_face: true, smile_score }));
    const counts = qualityCounts([...records, photo({ has_face: false, smile_score: 0 })], 50);
    expect([counts.faces, counts.smiling, counts.noFace]).toEqual([4, 2, 1]);
  });

  it('names the smile beside a photo only where a face smiles', () => {
    const smiles = (smile_score: number) =>
      photoWarnings({ has_face: true, smile_score }, 50, ['smile']).filter((warning) => warning.id === 'smile');
    expect(smiles(0.02)).toEqual([]);
    expect(smiles(0.04).map((warning) => warning.text)).toEqual(['Smiling: 50 % of a full smile']);
  });
});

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
