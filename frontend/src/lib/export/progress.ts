// How far an export has come, as the page shows it.
import type { ExportFailure, ExportState, ExportStatus } from './endpoints';

export interface ExportProgress {
  state: ExportState;
  copied: number;
  total: number;
  percentage: number;
  // Where the copies go, as the page worked it out when the export was started.
  root: string;
  failures: ExportFailure[];
}

export const IDLE_EXPORT: ExportProgress = { state: 'idle', copied: 0, total: 0, percentage: 0, root: '', failures: [] };

// The photos the export is done with: copied, or named as not copied.
export function exportFinished(progress: ExportProgress): number {
  return progress.copied + progress.failures.length;
}

export function exportActive(state: ExportState): boolean {
  return state === 'running' || state === 'cancelling';
}

// "cancelling" with every photo handled is an export that finished before it saw the request.
export function exportState(status: ExportStatus): ExportState {
  const failed = status.failed ?? 0;
  if (status.status === 'cancelling' && status.copied + failed >= status.total) return failed > 0 ? 'incomplete' : 'done';
  return status.status;
}
