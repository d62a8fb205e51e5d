// What the audit and the best-shot job found in a photo, read from its metrics record, and
// the filters built on it.
import type { PhotoMetrics, PhotoRecord } from '../api/types';

export const QUALITIES = ['blurry', 'eyesSoft', 'eyesClosed', 'faces', 'smiling', 'noFace', 'best'] as const;
export type Quality = (typeof QUALITIES)[number];

// The best-shot score counts a smile of this strength and more as a full smile: the lip
// centre this share of the face's height under the mouth's corners.
export const FULL_SMILE = 0.08;
// A face smiles from this strength on; below it the mouth corners barely lift, as in
// talking or a neutral face (set on the labelled faces of tests/fixtures/faces).
export const SMILING = 0.025;

// The audit appends `has_face` to every photo it measures; before that a photo holds only
// the values it was created with, and its sharpness of 0 means "not measured".
export function isAudited(metrics: PhotoMetrics): boolean {
  return typeof metrics.has_face === 'boolean';
}

// Under the person's own threshold.
export function isUnderThreshold(metrics: PhotoMetrics, threshold: number): boolean {
  return isAudited(metrics) && typeof metrics.blur_score === 'number' && metrics.blur_score < threshold;
}

// Far less sharp than the photos taken just before and after it, as the audit found.
export function isSoft(metrics: PhotoMetrics): boolean {
  return isAudited(metrics) && metrics.soft_blur === true;
}

// The eyes of its largest face far softer than those of the faces in the photos taken
// around it: the focus went to the ear or the background.
export function hasSoftEyes(metrics: PhotoMetrics): boolean {
  return isAudited(metrics) && metrics.soft_eyes === true;
}

// What the Blurry filter shows: under the threshold, or soft against its neighbours.
export function isBlurry(metrics: PhotoMetrics, threshold: number): boolean {
  return isUnderThreshold(metrics, threshold) || isSoft(metrics);
}

// Smile strength as a share of a full smile, 0 to 1; 0 without a face.
export function smileShare(metrics: PhotoMetrics): number {
  if (metrics.has_face !== true || typeof metrics.smile_score !== 'number') return 0;
  return Math.min(Math.max(metrics.smile_score, 0), FULL_SMILE) / FULL_SMILE;
}

// Some face of the photo smiles.
export function isSmiling(metrics: PhotoMetrics): boolean {
  return metrics.has_face === true && typeof metrics.smile_score === 'number' && metrics.smile_score >= SMILING;
}

// The audit found no face in it.
export function hasNoFace(metrics: PhotoMetrics): boolean {
  return isAudited(metrics) && metrics.has_face !== true;
}

// How many faces the audit found; audits before faces were listed count one for a face.
export function faceCount(metrics: PhotoMetrics): number {
  if (Array.isArray(metrics.faces)) return metrics.faces.length;
  return metrics.has_face === true ? 1 : 0;
}

// Photos a thorough face search may read better: several faces, where small ones may
// have been missed, or none.
export function faceSearchCandidates(records: PhotoRecord[]): number {
  return records.filter((record) => hasNoFace(record.metrics) || faceCount(record.metrics) > 1).length;
}

// The sign of the best shot of a burst: a crown, so that it is never read as a rating star.
export const BEST_SHOT_SIGN = '♛';

export function isBestShot(metrics: PhotoMetrics): boolean {
  return metrics.is_best_shot === true;
}

export function qualityTest(quality: Quality, blurThreshold: number): (record: PhotoRecord) => boolean {
  switch (quality) {
    case 'blurry':
      return (record) => isBlurry(record.metrics, blurThreshold);
    case 'eyesSoft':
      return (record) => hasSoftEyes(record.metrics);
    case 'eyesClosed':
      return (record) => record.metrics.eyes_open === false;
    case 'faces':
      return (record) => record.metrics.has_face === true;
    case 'smiling':
      return (record) => isSmiling(record.metrics);
    case 'noFace':
      return (record) => hasNoFace(record.metrics);
    case 'best':
      return (record) => isBestShot(record.metrics);
  }
}

export function qualityCounts(records: PhotoRecord[], blurThreshold: number): Record<Quality, number> {
  const tests = QUALITIES.map((quality) => [quality, qualityTest(quality, blurThreshold)] as const);
  const counts = { blurry: 0, eyesSoft: 0, eyesClosed: 0, faces: 0, smiling: 0, noFace: 0, best: 0 };
  for (const record of records) {
    for (const [quality, passes] of tests) if (passes(record)) counts[quality]++;
  }
  return counts;
}
