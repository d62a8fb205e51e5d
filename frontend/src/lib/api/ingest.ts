// The ingest's endpoints: the cards found, the naming preview, the ingest and its progress.
import { http } from './client';
import type { CommandAnswer } from './types';

export interface SourceVolume {
  label: string;
  path: string;
  device: string;
  size: number;
  free: number;
  camera_folders: boolean;
}

export interface IngestRequest {
  sources: string[];
  primary: string;
  backup: string;
  folder_template: string;
  name_template: string;
  job_code: string;
  first_sequence: number;
  // Written into each copy's sidecar; empty fields are left out.
  caption?: IngestCaption;
}

export interface IngestCaption {
  creator: string;
  copyright: string;
  credit: string;
  city: string;
  keywords: string[];
}

export interface PlannedFile {
  source: string;
  target: string;
}

export interface IngestPreview {
  shots: number;
  files: number;
  first: PlannedFile[];
  destinations: { path: string; files: number; bytes: number }[];
}

export interface DestinationProgress {
  path: string;
  files_done: number;
  files_total: number;
  bytes_done: number;
  bytes_total: number;
  speed: number; // bytes per second
  seconds_left: number | null;
}

export interface FileReport {
  file: string;
  destination?: string;
  target?: string;
  error?: string;
}

export type IngestState = 'idle' | 'planning' | 'running' | 'cancelling' | 'cancelled' | 'done' | 'error' | 'interrupted';

export interface IngestStatus {
  ingest: IngestState;
  files_total?: number;
  card_files?: number;
  known?: number;
  already_there?: number;
  destinations?: DestinationProgress[];
  project_dir?: string;
  culling?: 'idle' | 'running' | 'done';
  landed?: string[];
  retried?: FileReport[];
  failed?: FileReport[];
  renamed?: FileReport[];
  error?: string;
  resumable?: boolean;
  verified?: { path: string; files: number }[];
  request?: IngestRequest;
}

// Follows the cards found as they come and go, through the backend's stream of the
// mounted volumes (one event when it opens, then one per change); the answer stops.
export function followSources(took: (volumes: SourceVolume[]) => void): () => void {
  if (typeof EventSource === 'undefined') return () => {};
  const stream = new EventSource('/api/ingest/sources/events');
  stream.addEventListener('sources', (event) => took(JSON.parse((event as MessageEvent<string>).data).sources));
  return () => stream.close();
}

export const ingestApi = {
  sources: async () => (await http.get<{ sources: SourceVolume[] }>('/api/ingest/sources')).sources,
  preview: (request: IngestRequest) => http.post<IngestPreview>('/api/ingest/preview', request),
  start: (request: IngestRequest) => http.post<CommandAnswer>('/api/ingest/start', request),
  status: () => http.get<IngestStatus>('/api/ingest/status'),
  cancel: () => http.post<CommandAnswer>('/api/ingest/cancel', {}),
  resume: () => http.post<CommandAnswer>('/api/ingest/resume', {}),
  deleteSources: (request: IngestRequest) =>
    http.post<{ deleted: number }>('/api/ingest/delete-sources', { ...request, confirm: true }),
  unmount: (path: string) => http.post<CommandAnswer>('/api/ingest/unmount', { path }),
};
