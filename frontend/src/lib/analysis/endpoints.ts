// The endpoints of the long jobs: the audit, the burst grouping and its best shots, and the
// export, with the records they answer.
import { http } from '../api/client';
import type { CommandAnswer, FaceSearch } from '../api/types';

export type JobState = 'idle' | 'running' | 'done' | 'error';
export type ExportState = 'idle' | 'running' | 'done' | 'cancelling' | 'cancelled' | 'error';

// A project's progress record: each job start writes its own members, so any may be missing.
export interface AnalysisStatus {
  audit?: JobState;
  audit_current?: number;
  audit_total?: number;
  cluster?: JobState;
  export?: ExportState;
  copied?: number;
  total?: number;
  cancel_requested?: boolean;
}

export interface ExportStatus {
  copied: number;
  current: number;
  total: number;
  status: ExportState;
  percentage: number;
}

// One entry of the all-photos grouping: a burst group, or a photo on its own.
export interface PhotoGroup {
  paths: string[];
  is_burst: boolean;
}

const project = (dir: string) => ({ project_dir: dir });

export const jobsApi = {
  startAudit: (dir: string, faceSearch: FaceSearch) =>
    http.post<CommandAnswer>('/api/analysis/audit', { ...project(dir), face_search: faceSearch }),
  startClustering: (dir: string) => http.post<CommandAnswer>('/api/analysis/cluster', project(dir)),
  status: (dir: string) => http.get<AnalysisStatus>('/api/analysis/status', project(dir)),
  allGroups: (dir: string) => http.get<PhotoGroup[]>('/api/analysis/clusters/all', project(dir)),

  startExport: (dir: string, exportDir: string, includeIgnored: boolean) =>
    http.post<CommandAnswer>('/api/projects/export', {
      project_dir: dir,
      export_dir: exportDir,
      include_ignored: includeIgnored,
    }),
  cancelExport: (dir: string) => http.post<CommandAnswer>('/api/projects/export/cancel', project(dir)),
  exportStatus: (dir: string) => http.get<ExportStatus>('/api/projects/export/status', project(dir)),
};
