// The endpoints of the analysis jobs: the audit, the burst grouping and its best shots, and
// the progress record they share with the export.
import { http } from '../api/client';
import type { CommandAnswer, FaceSearch } from '../api/types';
import type { ExportState } from '../export/endpoints';

export type JobState = 'idle' | 'running' | 'done' | 'error';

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

// One entry of the all-photos grouping: a burst group, or a photo on its own.
export interface PhotoGroup {
  paths: string[];
  is_burst: boolean;
}

const project = (dir: string) => ({ project_dir: dir });

// The clock the grouping reads: the files' modification times or the cameras' own times.
export type BurstClock = 'file' | 'camera';

export const jobsApi = {
  startAudit: (dir: string, faceSearch: FaceSearch) =>
    http.post<CommandAnswer>('/api/analysis/audit', { ...project(dir), face_search: faceSearch }),
  startClustering: (dir: string, clock: BurstClock) =>
    http.post<CommandAnswer>('/api/analysis/cluster', { ...project(dir), time_source: clock }),
  status: (dir: string) => http.get<AnalysisStatus>('/api/analysis/status', project(dir)),
  allGroups: (dir: string, clock: BurstClock) =>
    http.get<PhotoGroup[]>('/api/analysis/clusters/all', { ...project(dir), time_source: clock }),
};
