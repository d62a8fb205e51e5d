// What the audit found in a photo, as small signs with a tooltip that says why: warnings
// worth a second look, and plain facts (a smile, no face).
import { t } from '../i18n/i18n.svelte';
import type { PhotoMetrics } from '../api/types';
import { isAudited, isSoft, isUnderThreshold, smileShare } from '../analysis/quality';

export interface Warning {
  id: 'blur' | 'eyes' | 'mouth' | 'sad' | 'smile' | 'noFace';
  kind: 'warning' | 'fact';
  icon: string;
  text: string;
}

export function photoWarnings(metrics: PhotoMetrics, blurThreshold: number): Warning[] {
  const warnings: Warning[] = [];
  const sign = (id: Warning['id'], icon: string, text: string, kind: Warning['kind'] = 'warning') =>
    warnings.push({ id, kind, icon, text });
  const score = (metrics.blur_score ?? 0).toFixed(1);
  const reasons: string[] = [];
  if (isUnderThreshold(metrics, blurThreshold)) reasons.push(t('warning.blur', { score, threshold: blurThreshold }));
  if (isSoft(metrics)) {
    const neighbours = (metrics.neighbour_sharpness ?? 0).toFixed(1);
    reasons.push(t('warning.soft', { score, neighbours }));
  }
  if (reasons.length > 0) sign('blur', '◌', reasons.join('; '));
  if (metrics.eyes_open === false) sign('eyes', '◡', t('warning.eyes'));
  if (metrics.mouth_open === true) sign('mouth', 'o', t('warning.mouth'));
  if (metrics.sad_face === true) sign('sad', '☹', t('warning.sad'));
  const smile = smileShare(metrics);
  if (smile > 0) sign('smile', '☺', t('warning.smile', { percent: Math.round(smile * 100) }), 'fact');
  if (isAudited(metrics) && metrics.has_face !== true) sign('noFace', '⊘', t('warning.noFace'), 'fact');
  return warnings;
}
