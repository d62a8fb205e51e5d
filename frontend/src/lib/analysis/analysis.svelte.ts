// Everything the workspace does with the audit, the bursts and the export, in one place.
import { Bursts } from './bursts.svelte';
import { Compare } from './compare.svelte';
import type { AnalysisHost } from './host';
import { Jobs } from './jobs.svelte';

export class Analysis {
  readonly jobs: Jobs;
  readonly bursts: Bursts;
  readonly compare: Compare;
  exportOpen = $state(false);

  constructor(private readonly host: AnalysisHost) {
    this.jobs = new Jobs(host);
    this.bursts = new Bursts(host, this.jobs);
    this.compare = new Compare(host, this.bursts);
  }

  // B: into the burst view, or back to the grid from it.
  toggleBursts() {
    if (this.host.view === 'bursts') this.host.view = 'grid';
    else void this.bursts.open();
  }
}
