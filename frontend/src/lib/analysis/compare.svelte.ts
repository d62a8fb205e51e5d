// Two photos side by side; marks go to the side that is active.
import { notices } from '../notices.svelte';
import { t } from '../i18n/i18n.svelte';
import type { View } from '../workspace/view';
import type { Bursts } from './bursts.svelte';
import type { AnalysisHost } from './host';

export class Compare {
  pair = $state.raw<[number, number] | null>(null);
  active = $state<0 | 1>(0);
  private back: View = 'grid';

  constructor(
    private readonly host: AnalysisHost,
    private readonly bursts: Bursts,
  ) {}

  get activePhoto(): number {
    return this.pair ? this.pair[this.active] : -1;
  }

  // From the burst view, its pair; elsewhere the two chosen photos, in the order shown.
  openFromView() {
    const { host } = this;
    if (host.view === 'compare') return this.close();
    const pair =
      host.view === 'bursts'
        ? this.bursts.comparePair()
        : host.chosen.size === 2
          ? ([...host.chosen].sort((a, b) => host.positionOf(a) - host.positionOf(b)) as [number, number])
          : null;
    if (!pair) {
      notices.info(t('compare.needTwo'));
      return;
    }
    this.back = host.view;
    this.pair = pair;
    this.active = 0;
    host.view = 'compare';
  }

  close() {
    this.host.view = this.back;
    this.pair = null;
  }
}
