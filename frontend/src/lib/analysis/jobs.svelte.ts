// The long jobs of the open project: the audit, the best-shot job and the export. One runs at
// a time from this page (their progress shares one record on the backend, and each start
// resets the others' fields), each is followed every 500 ms while it runs, and the metrics an
// audit or a best-shot job stored are loaded into the page as soon as it ends.
//
// Those two jobs write the photos' metrics into the project file when they end. A whole-
// document save sends the page's photos, metrics included, so one that lands after the job's
// write would put the old metrics back. Such saves therefore wait from the start of the job
// until the page holds the new metrics; the single-photo requests of marking go on meanwhile.
import { api } from '../api/endpoints';
import type { PhotoRecord } from '../api/types';
import { describeError } from '../errors';
import { notices } from '../notices.svelte';
import { settings } from '../settings.svelte';
import { exportApi } from '../export/endpoints';
import { exportActive, exportState, IDLE_EXPORT, type ExportProgress } from '../export/progress';
import { jobsApi, type AnalysisStatus, type BurstClock, type JobState } from './endpoints';
import { follow, POLL_INTERVAL_MS, Stopped } from './poll';

export interface JobsHost {
  readonly dir: string;
  // The project's choice of clock for its bursts.
  readonly burstClock: BurstClock;
  // Puts the metrics of the project as stored into the page, keeping the page's marks.
  takeMetrics(photos: Record<string, PhotoRecord>): void;
}

export interface AuditProgress {
  state: JobState;
  current: number;
  total: number;
}

export type JobFailure = ReturnType<typeof describeError>;

const RELOAD_TRIES = 5;

function auditProgress(status: AnalysisStatus): AuditProgress {
  return { state: status.audit ?? 'idle', current: status.audit_current ?? 0, total: status.audit_total ?? 0 };
}

function auditedCount(photos: Record<string, PhotoRecord>): number {
  let count = 0;
  for (const photo of Object.values(photos)) if (typeof photo?.metrics?.has_face === 'boolean') count++;
  return count;
}

export class Jobs {
  audit = $state.raw<AuditProgress>({ state: 'idle', current: 0, total: 0 });
  cluster = $state<JobState>('idle');
  exporting = $state.raw<ExportProgress>(IDLE_EXPORT);
  // A failure to follow a job, shown beside it.
  failure = $state.raw<JobFailure | null>(null);
  // Counts the best-shot jobs whose results reached the page.
  clusterRuns = $state(0);

  private readonly stopper = new AbortController();
  private holds = 0;
  private saveWaiters: (() => void)[] = [];
  private cancelWanted = false;

  constructor(private readonly host: JobsHost) {}

  get running(): boolean {
    return this.audit.state === 'running' || this.cluster === 'running' || exportActive(this.exporting.state);
  }

  // Resolves when a whole-document save cannot undo a job's metrics any more.
  wholeSaveReady(): Promise<void> {
    if (this.holds === 0) return Promise.resolve();
    return new Promise((resolve) => this.saveWaiters.push(resolve));
  }

  // Picks up a job that was already running when the project was opened.
  async resume() {
    let status: AnalysisStatus;
    try {
      status = await jobsApi.status(this.host.dir);
    } catch {
      return;
    }
    if (status.audit === 'running') {
      this.audit = auditProgress(status);
      await this.whileHoldingSaves(() => this.followAudit());
    } else if (status.cluster === 'running') {
      this.cluster = 'running';
      await this.whileHoldingSaves(() => this.followClustering());
    } else if (status.export === 'running' || status.export === 'cancelling') {
      this.exporting = { ...IDLE_EXPORT, state: status.export };
      await this.followExport();
    }
  }

  // Stops following (the project is being left); the jobs themselves go on in the backend.
  stop() {
    this.stopper.abort();
  }

  async startAudit() {
    if (this.running) return;
    this.failure = null;
    this.audit = { state: 'running', current: 0, total: 0 };
    await this.whileHoldingSaves(async () => {
      try {
        await jobsApi.startAudit(this.host.dir, settings.value.face_search);
      } catch (error) {
        this.audit = { state: 'idle', current: 0, total: 0 };
        notices.error('audit', error);
        return;
      }
      await this.followAudit();
    });
  }

  // Resolves when the job has ended and its best shots are on the page.
  async startClustering() {
    if (this.running) return;
    this.failure = null;
    this.cluster = 'running';
    await this.whileHoldingSaves(async () => {
      try {
        await jobsApi.startClustering(this.host.dir, this.host.burstClock);
      } catch (error) {
        this.cluster = 'idle';
        notices.error('cluster', error);
        return;
      }
      await this.followClustering();
    });
  }

  // Starts copying; a refused start is thrown for the export dialog to show.
  async startExport(exportDir: string, root: string, includeIgnored: boolean, captureTimeNames = false) {
    if (this.running) return;
    this.failure = null;
    this.cancelWanted = false;
    this.exporting = { ...IDLE_EXPORT, state: 'running', root };
    try {
      await exportApi.start(this.host.dir, exportDir, includeIgnored, captureTimeNames);
    } catch (error) {
      this.exporting = IDLE_EXPORT;
      throw error;
    }
    void this.followExport();
  }

  async cancelExport() {
    if (this.exporting.state !== 'running') return;
    this.cancelWanted = true;
    this.exporting = { ...this.exporting, state: 'cancelling' };
    await this.sendCancel();
  }

  // Back to no export shown, once its end has been seen.
  dismissExport() {
    if (!exportActive(this.exporting.state)) this.exporting = IDLE_EXPORT;
  }

  dismissAudit() {
    if (this.audit.state !== 'running') this.audit = { state: 'idle', current: 0, total: 0 };
  }

  // --- inner workings ------------------------------------------------------------------

  private async whileHoldingSaves(work: () => Promise<void>) {
    this.holds++;
    try {
      await work();
    } finally {
      if (--this.holds === 0) this.saveWaiters.splice(0).forEach((resolve) => resolve());
    }
  }

  private async followAudit() {
    const last = await this.follow(
      () => jobsApi.status(this.host.dir),
      (status) => status.audit === 'running',
      (status) => (this.audit = auditProgress(status)),
    );
    if (!last) {
      this.audit = { ...this.audit, state: 'error' };
      return;
    }
    // Every photo the audit measured carries `has_face` afterwards; a reading with fewer is
    // read again.
    const measured = last.audit_total ?? 0;
    await this.reloadMetrics((photos) => auditedCount(photos) >= measured);
  }

  private async followClustering() {
    const last = await this.follow(
      () => jobsApi.status(this.host.dir),
      (status) => status.cluster === 'running',
      (status) => (this.cluster = status.cluster ?? 'idle'),
    );
    if (!last) {
      this.cluster = 'error';
      return;
    }
    await this.reloadMetrics();
    this.clusterRuns++;
  }

  private async followExport() {
    const last = await this.follow(
      () => exportApi.status(this.host.dir),
      (status) => exportActive(exportState(status)),
      (status) => {
        const state = this.cancelWanted && status.status === 'running' ? 'cancelling' : exportState(status);
        const { copied, total, percentage } = status;
        this.exporting = { ...this.exporting, state, copied, total, percentage, failures: status.failures ?? [] };
        // The export thread restarts its record once it has read the project, which drops a
        // cancellation that came before; the wish stands, so it is sent again.
        if (this.cancelWanted && status.status === 'running') void this.sendCancel();
      },
    );
    if (!last) this.exporting = { ...this.exporting, state: 'error' };
  }

  // Follows one job to its end; null when it could not be followed (or the page left it).
  private async follow<T>(read: () => Promise<T>, running: (answer: T) => boolean, seen: (answer: T) => void) {
    try {
      return await follow(read, running, seen, this.stopper.signal);
    } catch (error) {
      if (!(error instanceof Stopped)) this.failure = describeError('jobStatus', error);
      return null;
    }
  }

  private async sendCancel() {
    try {
      await exportApi.cancel(this.host.dir);
    } catch (error) {
      notices.error('exportCancel', error);
    }
  }

  // Reads the job's results into the page. A failed reading, or one that does not look
  // `complete`, is tried again a few times; the last complete-looking or not is taken.
  private async reloadMetrics(complete: (photos: Record<string, PhotoRecord>) => boolean = () => true) {
    for (let attempt = 1; ; attempt++) {
      const last = attempt >= RELOAD_TRIES || this.stopper.signal.aborted;
      try {
        const photos = (await api.loadProject(this.host.dir)).photos ?? {};
        if (complete(photos) || last) {
          this.host.takeMetrics(photos);
          return;
        }
      } catch (error) {
        if (last) {
          notices.error('jobResults', error);
          return;
        }
      }
      await new Promise((resolve) => setTimeout(resolve, POLL_INTERVAL_MS));
    }
  }
}
