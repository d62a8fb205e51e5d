// The export's endpoints: start copying, ask for a cancellation, follow the copying.
import { http } from '../api/client';
import type { CommandAnswer } from '../api/types';

// "incomplete": it ended with every photo that could be copied copied, and some that could not.
export type ExportState = 'idle' | 'running' | 'done' | 'incomplete' | 'cancelling' | 'cancelled' | 'error';

// A photo that could not be copied (its file or folder gone, or unreadable), with the reason.
export interface ExportFailure {
  path: string;
  reason: string;
}

export interface ExportStatus {
  copied: number;
  current: number;
  total: number;
  status: ExportState;
  percentage: number;
  failed?: number;
  failures?: ExportFailure[];
}

const project = (dir: string) => ({ project_dir: dir });

export const exportApi = {
  // With `captureTimeNames` each copy's name starts with its timeline time (the bodies'
  // clock offsets applied): "20240501_140322_IMG_0001.JPG".
  start: (dir: string, exportDir: string, includeIgnored: boolean, captureTimeNames = false) =>
    http.post<CommandAnswer>('/api/projects/export', {
      project_dir: dir,
      export_dir: exportDir,
      include_ignored: includeIgnored,
      capture_time_names: captureTimeNames,
    }),
  cancel: (dir: string) => http.post<CommandAnswer>('/api/projects/export/cancel', project(dir)),
  status: (dir: string) => http.get<ExportStatus>('/api/projects/export/status', project(dir)),
};
