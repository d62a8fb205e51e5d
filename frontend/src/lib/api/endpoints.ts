// Every backend endpoint the web UI calls, one typed function each.
import { http, urlOf } from './client';
import type {
  CacheStats,
  CameraBody,
  CameraFormats,
  CommandAnswer,
  CreatedFolder,
  FolderListing,
  ProjectDetails,
  ProjectDocument,
  PhotoChange,
  PhotoRecord,
  ProjectStats,
  RecentProject,
  Settings,
} from './types';

export interface SidecarFailure {
  photo: string;
  error: string;
}

// The background writer: photos waiting, the last write of all photos, and the photos
// whose sidecar could not be written (or read).
export interface SidecarStatus {
  pending: number;
  // Nothing waiting, being compared or written.
  idle: boolean;
  total: number;
  written: number;
  failures: SidecarFailure[];
  // Other editors' changes taken into the project ("IMG_1.JPG: took in 5 stars set in another editor").
  taken_in: string[];
}

// A loaded project with the revision of its stored document (null when the backend names none).
export type StoredProject = ProjectDetails & { revision: string | null };

// A change of the album map itself, as its endpoint takes it. Putting a deleted album back
// names its place in the map and its photos with its place in each one's list.
export type AlbumMapChange =
  | {
      action: 'create';
      album_name: string;
      color: string;
      position?: number;
      members?: { path: string; at: number }[];
    }
  | { action: 'rename'; album_name: string; new_name: string }
  | { action: 'recolor'; album_name: string; color: string }
  | { action: 'delete'; album_name: string };

// A photo change's answer: the revision it wrote, and the one it was made over.
export interface PhotoEdit {
  revision: string | null;
  previous: string | null;
}

// The answer of a change of marks: also every record the change reached as written (the
// other files of RAW+JPEG pairs too).
export type MarksEdit = PhotoEdit & { photos: Record<string, PhotoRecord> };

// The settings record with its revision (null when the backend names none).
export interface StoredSettings {
  settings: Settings;
  revision: string | null;
}

async function storedSettings(method: string, options: Parameters<typeof http.exchange>[2] = {}) {
  const { data, headers } = await http.exchange<Settings>(method, '/api/settings', options);
  return { settings: data, revision: headers.get('ETag') };
}

const editOf = (headers: Headers): PhotoEdit => ({
  revision: headers.get('ETag'),
  previous: headers.get('X-Orvane-Previous-Revision'),
});

async function photoEdit(path: string, body: unknown): Promise<PhotoEdit> {
  const { headers } = await http.exchange<CommandAnswer>('POST', path, { body });
  return editOf(headers);
}

export const api = {
  settings: (): Promise<StoredSettings> => storedSettings('GET'),
  // Sent with the revision of the record it was made from, when the page knows one: a
  // record changed since is refused (409) instead of being overwritten.
  saveSettings: (settings: Settings, revision: string | null): Promise<StoredSettings> =>
    storedSettings('PUT', { body: settings, headers: revision ? { 'If-Match': revision } : {} }),
  cacheStats: () => http.get<CacheStats>('/api/settings/cache-stats'),
  // The photos the grid shows (full paths): the server makes their thumbnails first, and
  // on the first report for an opened project starts making all its missing ones.
  reportOnScreen: (projectDir: string, paths: string[]) =>
    http.post<{ message: string }>('/api/photos/on-screen', { project_dir: projectDir, paths }),
  clearCache: () => http.post<{ deleted_count: number }>('/api/settings/clear-cache'),
  version: () => http.get<{ version: string }>('/api/settings/version'),
  photoFormats: () => http.get<Record<CameraFormats, string[]>>('/api/settings/photo-formats'),

  recentProjects: () => http.get<RecentProject[]>('/api/projects/recent'),
  projectStats: (sourceDirectory: string) =>
    http.get<ProjectStats>('/api/projects/stats', { source_directory: sourceDirectory }),
  removeRecent: (path: string, deleteDisk: boolean) =>
    http.post<CommandAnswer>('/api/projects/recent/remove', { path, delete_disk: deleteDisk }),

  createProject: (projectName: string, sourceDirectory: string) =>
    http.post<ProjectDetails>('/api/projects', { project_name: projectName, source_directory: sourceDirectory }),
  async loadProject(sourceDirectory: string): Promise<StoredProject> {
    const query = { source_directory: sourceDirectory };
    const { data, headers } = await http.exchange<ProjectDetails>('GET', '/api/projects/load', { query });
    return { ...data, revision: headers.get('ETag') };
  },
  // The document as stored, without the repairs and the bookkeeping of a load: for a page
  // that reads it again to follow another window.
  async storedDocument(sourceDirectory: string): Promise<StoredProject> {
    const query = { project_dir: sourceDirectory };
    const { data, headers } = await http.exchange<ProjectDetails>('GET', '/api/projects/document', { query });
    return { ...data, revision: headers.get('ETag') };
  },
  // Sent with the revision the page started from, when it knows one: a document changed
  // since is refused (409) instead of being overwritten.
  async saveProject(document: ProjectDocument, isManual: boolean, revision: string | null = null) {
    const { data, headers } = await http.exchange<CommandAnswer & { data: ProjectDocument }>(
      'POST',
      '/api/projects/save',
      { body: { ...document, is_manual: isManual }, headers: revision ? { 'If-Match': revision } : {} },
    );
    return { answer: data, revision: headers.get('ETag') };
  },
  closeProject: () => http.post<CommandAnswer>('/api/projects/close'),
  moveProject: (sourceDirectory: string, newDirectory: string) =>
    http.post<CommandAnswer>('/api/projects/move', { source_directory: sourceDirectory, new_directory: newDirectory }),

  listFolders: (path?: string, signal?: AbortSignal) =>
    http.get<FolderListing>('/api/projects/list-folders', { path }, signal),
  createFolder: (parentPath: string, folderName: string) =>
    http.post<CreatedFolder>('/api/projects/create-folder', { parent_path: parentPath, folder_name: folderName }),

  // Every change of marks, of any kinds and photos, made in one write.
  async changePhotos(projectDir: string, changes: PhotoChange[]): Promise<MarksEdit> {
    const body = { project_dir: projectDir, changes };
    const { data, headers } = await http.exchange<CommandAnswer & { photos: Record<string, PhotoRecord> }>(
      'POST',
      '/api/photos/changes',
      { body },
    );
    return { ...editOf(headers), photos: data.photos };
  },
  writeSidecars: (projectDir: string) => http.post<CommandAnswer>('/api/sidecars/write', { project_dir: projectDir }),
  readSidecars: (projectDir: string) =>
    http.post<CommandAnswer & { read: number; changed: number; unreadable: SidecarFailure[] }>('/api/sidecars/read', {
      project_dir: projectDir,
    }),
  sidecarStatus: (projectDir: string) => http.get<SidecarStatus>('/api/sidecars/status', { project_dir: projectDir }),
  changeAlbumMap: (projectDir: string, change: AlbumMapChange) => {
    const { action, ...fields } = change;
    return photoEdit(`/api/projects/albums/${action}`, { project_dir: projectDir, ...fields });
  },
  setClockOffset: (projectDir: string, body: CameraBody, seconds: number | null) =>
    photoEdit('/api/projects/clock-offset', { project_dir: projectDir, ...body, seconds }),
  setBurstClock: (projectDir: string, clock: 'file' | 'camera') =>
    photoEdit('/api/projects/burst-time', { project_dir: projectDir, burst_time_source: clock }),
};

export function thumbnailUrl(absolutePath: string, size: number): string {
  return urlOf('/api/photos/thumbnail', { path: absolutePath, size });
}

// Photo keys are relative to the project folder; the thumbnail endpoint wants the full path.
export function photoFilePath(sourceDirectory: string, relativePath: string): string {
  return `${sourceDirectory.replace(/[\\/]+$/, '')}/${relativePath}`;
}
