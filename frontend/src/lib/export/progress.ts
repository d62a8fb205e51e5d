// How far an export has come, as the page shows it.
import type { ExportState, ExportStatus } from './endpoints';

export interface ExportProgress {
  state: ExportState;
  copied: number;
  total: number;
  percentage: number;
  // Where the copies go, as the page worked it out when the export was started.
  root: string;
}

export const IDLE_EXPORT: ExportProgress = { state: 'idle', copied: 0, total: 0, percentage: 0, root: '' };

export function exportActive(state: ExportState): boolean {
  return state === 'running' || state === 'cancelling';
}

// "cancelling" with every photo handled is an export that finished before it saw the request.
export function exportState(status: ExportStatus): ExportState {
  if (status.status === 'cancelling' && status.copied >= status.total) return 'done';
  return status.status;
}
