// What the audit found in a photo, as signs with a tooltip that says why: warnings worth
// a second look (blur, soft eyes, closed eyes, an open mouth, a sad face), always shown, and plain
// facts (a smile, no face), shown only when the person asks for them with their filter.
import { t } from '../i18n/i18n.svelte';
import type { FaceCalls, PhotoMetrics } from '../api/types';
import { FULL_SMILE, hasNoFace, hasSoftEyes, isSmiling, isSoft, isUnderThreshold, smileShare } from '../analysis/quality';
import type { FilterChoice } from './filters';

export type Fact = 'smile' | 'noFace';

export interface Warning {
  id: 'blur' | 'eyesSoft' | 'eyes' | 'mouth' | 'sad' | Fact;
  kind: 'warning' | 'fact';
  icon: string;
  text: string;
}

const ICONS = { blur: '≋', eyesSoft: '◎', eyes: '◡', mouth: 'O', sad: '☹', smile: '☺', noFace: '⊘' } as const;

// The facts that the filters in use ask for.
export function requestedFacts(choice: FilterChoice): Fact[] {
  const audit = choice.audit ?? [];
  const facts: Fact[] = [];
  if (audit.includes('smiling')) facts.push('smile');
  if (audit.includes('noFace')) facts.push('noFace');
  return facts;
}

function warning(id: Warning['id'], text: string, kind: Warning['kind'] = 'warning'): Warning {
  return { id, kind, icon: ICONS[id], text };
}

function percent(share: number): number {
  return Math.round(share * 100);
}

export function photoWarnings(metrics: PhotoMetrics, blurThreshold: number, facts: Fact[] = []): Warning[] {
  const warnings: Warning[] = [];
  const score = (metrics.blur_score ?? 0).toFixed(1);
  const reasons: string[] = [];
  if (isUnderThreshold(metrics, blurThreshold)) reasons.push(t('warning.blur', { score, threshold: blurThreshold }));
  if (isSoft(metrics)) {
    const neighbours = (metrics.neighbour_sharpness ?? 0).toFixed(1);
    reasons.push(t('warning.soft', { score, neighbours }));
  }
  if (reasons.length > 0) warnings.push(warning('blur', reasons.join('; ')));
  if (hasSoftEyes(metrics)) {
    const eyes = (metrics.eye_sharpness ?? 0).toFixed(1);
    const neighbours = (metrics.neighbour_eye_sharpness ?? 0).toFixed(1);
    warnings.push(warning('eyesSoft', t('warning.eyesSoft', { score: eyes, neighbours })));
  }
  if (metrics.eyes_open === false) warnings.push(warning('eyes', t('warning.eyes')));
  if (metrics.mouth_open === true) warnings.push(warning('mouth', t('warning.mouth')));
  if (metrics.sad_face === true) warnings.push(warning('sad', t('warning.sad')));
  if (facts.includes('smile') && isSmiling(metrics)) {
    warnings.push(warning('smile', t('warning.smile', { percent: percent(smileShare(metrics)) }), 'fact'));
  }
  if (facts.includes('noFace') && hasNoFace(metrics)) warnings.push(warning('noFace', t('warning.noFace'), 'fact'));
  return warnings;
}

// The calls of one face, in words: its warnings, then its smile.
export function faceWarnings(face: FaceCalls): Warning[] {
  const warnings: Warning[] = [];
  if (face.eyes_closed) warnings.push(warning('eyes', t('warning.eyes')));
  if (face.mouth_open) warnings.push(warning('mouth', t('warning.mouth')));
  if (face.sad_face) warnings.push(warning('sad', t('warning.sad')));
  const smile = Math.min(Math.max(face.smile_score, 0), FULL_SMILE) / FULL_SMILE;
  if (smile > 0) warnings.push(warning('smile', t('warning.smile', { percent: percent(smile) }), 'fact'));
  return warnings;
}
