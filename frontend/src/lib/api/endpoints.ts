// Every backend endpoint the web UI calls, one typed function each.
import { http, urlOf } from './client';
import type {
  CacheStats,
  CommandAnswer,
  CreatedFolder,
  FolderListing,
  ProjectDetails,
  ProjectDocument,
  ProjectStats,
  RecentProject,
  Settings,
  StatusChange,
} from './types';

export const api = {
  settings: () => http.get<Settings>('/api/settings'),
  saveSettings: (settings: Settings) => http.put<Settings>('/api/settings', settings),
  cacheStats: () => http.get<CacheStats>('/api/settings/cache-stats'),
  clearCache: () => http.post<{ deleted_count: number }>('/api/settings/clear-cache'),
  version: () => http.get<{ version: string }>('/api/settings/version'),

  recentProjects: () => http.get<RecentProject[]>('/api/projects/recent'),
  projectStats: (sourceDirectory: string) =>
    http.get<ProjectStats>('/api/projects/stats', { source_directory: sourceDirectory }),
  removeRecent: (path: string, deleteDisk: boolean) =>
    http.post<CommandAnswer>('/api/projects/recent/remove', { path, delete_disk: deleteDisk }),

  createProject: (projectName: string, sourceDirectory: string) =>
    http.post<ProjectDetails>('/api/projects', { project_name: projectName, source_directory: sourceDirectory }),
  loadProject: (sourceDirectory: string) =>
    http.get<ProjectDetails>('/api/projects/load', { source_directory: sourceDirectory }),
  saveProject: (document: ProjectDocument, isManual: boolean) =>
    http.post<CommandAnswer & { data: ProjectDocument }>('/api/projects/save', { ...document, is_manual: isManual }),
  closeProject: () => http.post<CommandAnswer>('/api/projects/close'),

  listFolders: (path?: string) => http.get<FolderListing>('/api/projects/list-folders', { path }),
  createFolder: (parentPath: string, folderName: string) =>
    http.post<CreatedFolder>('/api/projects/create-folder', { parent_path: parentPath, folder_name: folderName }),

  setStatus: (projectDir: string, photoPath: string, status: string) =>
    http.post<CommandAnswer>('/api/photos/action', { project_dir: projectDir, photo_path: photoPath, status }),
  setStatuses: (projectDir: string, actions: StatusChange[]) =>
    http.post<CommandAnswer>('/api/photos/batch-action', { project_dir: projectDir, actions }),
  changeAlbum: (projectDir: string, photoPath: string, albumName: string, action: 'add' | 'remove') =>
    http.post<CommandAnswer>('/api/photos/album', {
      project_dir: projectDir,
      photo_path: photoPath,
      album_name: albumName,
      action,
    }),
};

export function thumbnailUrl(absolutePath: string, size: number): string {
  return urlOf('/api/photos/thumbnail', { path: absolutePath, size });
}

// Photo keys are relative to the project folder; the thumbnail endpoint wants the full path.
export function photoFilePath(sourceDirectory: string, relativePath: string): string {
  return `${sourceDirectory.replace(/[\\/]+$/, '')}/${relativePath}`;
}
