// Records exchanged with the backend, as its endpoints answer them.

export type Language = 'en' | 'kn';
export type Theme = 'dark' | 'light' | 'system';

export interface Settings {
  language: string;
  theme: string;
  auto_advance: boolean;
  blur_threshold: number;
  active_project_path: string | null;
  last_viewed_photo: string | null;
  export_directory: string | null;
  last_saved_at: string | null;
  has_seen_tour: boolean;
  auto_sync: boolean;
  thumbnail_cache_max_mb: number;
  face_search: FaceSearch;
  keyboard_scheme: KeyboardScheme;
  write_sidecars: boolean;
  sidecar_naming: SidecarNaming;
  camera_formats: CameraFormats;
  pair_raw_jpeg: boolean;
  burst_time_source: 'file' | 'camera';
}

// What the digit keys do: 1-9 file into albums, or 0-5 set the stars (albums on Alt+1-9).
export type KeyboardScheme = 'albums' | 'ratings';
// A photo's sidecar: IMG_0001.xmp (the base name) or IMG_0001.CR2.xmp (the full name).
export type SidecarNaming = 'base' | 'full';

// Which files a new project takes: today's eight extensions, or every format Orvane can read.
export type CameraFormats = 'standard' | 'every';

// How the audit looks for faces: the short-range detector alone (up to five faces), or
// the full-range one beside it for small faces too (up to twenty).
export type FaceSearch = 'standard' | 'thorough';

export const DEFAULT_SETTINGS: Settings = {
  language: 'en',
  theme: 'system',
  auto_advance: true,
  blur_threshold: 15.0,
  active_project_path: null,
  last_viewed_photo: null,
  export_directory: null,
  last_saved_at: null,
  has_seen_tour: false,
  auto_sync: true,
  thumbnail_cache_max_mb: 1000,
  face_search: 'thorough',
  keyboard_scheme: 'albums',
  write_sidecars: false,
  sidecar_naming: 'base',
  camera_formats: 'every',
  pair_raw_jpeg: true,
  burst_time_source: 'camera',
};

export interface RecentProject {
  name: string;
  path: string;
  project_file?: string;
}

export interface AlbumCount {
  name: string;
  color: string;
  count: number;
}

export interface ProjectStats {
  project_name: string;
  source_directory: string;
  total: number;
  selected: number;
  ignored: number;
  pending: number;
  album_counts: AlbumCount[];
  // Photos with audit results.
  audited?: number;
  // RAW+JPEG pairs, each counted as one photo above; absent when there are none.
  pairs?: number;
}

export interface PhotoMetrics {
  blur_score?: number;
  eyes_open?: boolean;
  is_best_shot?: boolean;
  mouth_open?: boolean;
  sad_face?: boolean;
  smile_score?: number;
  has_face?: boolean;
  soft_blur?: boolean;
  neighbour_sharpness?: number;
  eye_sharpness?: number;
  soft_eyes?: boolean;
  neighbour_eye_sharpness?: number;
  faces?: FaceCalls[];
  [key: string]: unknown;
}

// One face the audit found: its landmarks' box (fractions of the width and height) and
// its own calls.
export interface FaceCalls {
  box: [number, number, number, number];
  eyes_closed: boolean;
  mouth_open: boolean;
  sad_face: boolean;
  smile_score: number;
  sharpness: number;
  eye_sharpness?: number;
}

export interface PhotoRecord {
  status: string;
  albums: string[];
  metrics: PhotoMetrics;
  // Stars, 1 to 5; absent when the photo has none.
  rating?: number;
  [key: string]: unknown;
}

export interface AlbumRecord {
  color: string;
  [key: string]: unknown;
}

export interface ProjectDetails {
  project_name: string;
  source_directory: string;
  created_at: string;
  settings: Settings;
  albums: Record<string, AlbumRecord>;
  photos_count: number;
  photos: Record<string, PhotoRecord>;
  clock_offsets?: ClockOffset[];
  source_dir_exists: boolean;
  // Selected photos in no album that the load put into `album`; absent when there were none.
  repaired_selection?: { album: string; count: number };
  // Photo files of formats a new project did not take; absent when there were none.
  left_out_files?: { format: string; count: number; taken_by_every_format: boolean }[];
}

export interface ProjectDocument {
  source_directory: string;
  project_name: string;
  created_at: string | null;
  settings: Record<string, unknown>;
  albums: Record<string, AlbumRecord>;
  photos: Record<string, PhotoRecord>;
  clock_offsets?: ClockOffset[];
}

// One camera body and the seconds its clock is moved by to join the project's timeline.
export interface CameraBody {
  make: string;
  model: string;
  serial: string;
}
export interface ClockOffset extends CameraBody {
  seconds: number;
}

export interface FolderEntry {
  name: string;
  path: string;
}

export interface FolderListing {
  current_path: string;
  parent_path: string;
  folders: FolderEntry[];
}

export interface CreatedFolder {
  status: string;
  path: string;
  name: string;
}

export interface CommandAnswer {
  status: string;
  message?: string;
}

export interface CacheStats {
  file_count: number;
  total_size_mb: number;
  max_size_mb: number;
}

// One change of a photo's mark, as the backend takes it (lib/workspace/marks.ts).
export type PhotoChange =
  | { path: string; mark: 'status'; value: string }
  | { path: string; mark: 'rating'; value: number }
  | { path: string; mark: 'album'; value: string; action: 'add' | 'remove' };
