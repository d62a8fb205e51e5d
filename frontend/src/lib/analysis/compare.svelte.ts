// Two to four photos side by side; marks go to the photo in hand (the one under the
// pointer, or the one clicked), and the arrows put the photo before or after it in the
// sequence in its place.
import { notices } from '../notices.svelte';
import { t } from '../i18n/i18n.svelte';
import type { View } from '../workspace/view';
import { zoom } from '../workspace/zoom.svelte';
import type { Bursts } from './bursts.svelte';
import type { AnalysisHost } from './host';

export const MAX_COMPARED = 4;

export class Compare {
  photos = $state.raw<number[] | null>(null);
  active = $state(0);
  private back: View = 'grid';

  constructor(
    private readonly host: AnalysisHost,
    private readonly bursts: Bursts,
  ) {}

  get activePhoto(): number {
    return this.photos?.[this.active] ?? -1;
  }

  // From the burst view, its pair; elsewhere the two to four chosen photos, in the order shown.
  openFromView() {
    const { host } = this;
    if (host.view === 'compare') return this.close();
    const chosen = [...host.chosen].sort((a, b) => host.positionOf(a) - host.positionOf(b));
    const photos =
      host.view === 'bursts'
        ? this.bursts.comparePair()
        : chosen.length >= 2 && chosen.length <= MAX_COMPARED
          ? chosen
          : null;
    if (!photos) {
      notices.info(t('compare.needTwo'));
      return;
    }
    this.back = host.view;
    this.photos = photos;
    this.active = 0;
    // Whole photos first, wherever the loupe was zoomed in.
    zoom.look = { ...zoom.look, fit: true };
    host.view = 'compare';
  }

  // The photo in hand gives its place to the next (or previous) photo of the sequence
  // that is not shown already.
  replaceActive(step: 1 | -1) {
    const { host, photos } = this;
    if (!photos) return;
    let position = host.positionOf(photos[this.active]);
    for (position += step; position >= 0 && position < host.visible.length; position += step) {
      const candidate = host.visible[position];
      if (!photos.includes(candidate)) {
        this.photos = photos.map((index, at) => (at === this.active ? candidate : index));
        return;
      }
    }
  }

  close() {
    this.host.view = this.back;
    this.photos = null;
  }
}
