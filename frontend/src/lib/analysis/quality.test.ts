import { describe, expect, it } from 'vitest';
import type { PhotoMetrics, PhotoRecord } from '../api/types';
import { photoWarnings } from '../workspace/warnings';
import { qualityCounts, qualityTest } from './quality';

const photo = (metrics: PhotoMetrics): PhotoRecord => ({ status: 'pending', albums: [], metrics });

describe('the Smiling filter', () => {
  // Smile values the audit gives faces: neutral, talking, a gentle smile, laughing, a broad smile.
  it.each([
    [{ has_face: true, smile_score: 0 }, false],
    [{ has_face: true, smile_score: 0.0079 }, false],
    [{ has_face: true, smile_score: 0.0146 }, true],
    [{ has_face: true, smile_score: 0.0206 }, true],
    [{ has_face: true, smile_score: 0.0494 }, true],
    [{ has_face: false, smile_score: 0.03 }, false],
    [{ has_face: true }, false],
  ])('takes %o: %s', (metrics, smiling) => {
    expect(qualityTest('smiling', 50)(photo(metrics as PhotoMetrics))).toBe(smiling);
  });

  it('shows fewer photos than With faces when some faces do not smile', () => {
    const records = [0, 0.0079, 0.0146, 0.0494].map((smile_score) => photo({ has_face: true, smile_score }));
    const counts = qualityCounts([...records, photo({ has_face: false, smile_score: 0 })], 50);
    expect([counts.faces, counts.smiling, counts.noFace]).toEqual([4, 2, 1]);
  });

  it('names the smile beside a photo only where a face smiles', () => {
    const smiles = (smile_score: number) =>
      photoWarnings({ has_face: true, smile_score }, 50, ['smile']).filter((warning) => warning.id === 'smile');
    expect(smiles(0.0079)).toEqual([]);
    expect(smiles(0.02).map((warning) => warning.text)).toEqual(['Smiling: 50 % of a full smile']);
  });
});
