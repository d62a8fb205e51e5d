// What one grid cell shows, as plain values: the grid works this out for each cell on screen
// whenever a photo, a mark or the selection changes, and the cell writes only what differs.
import { photoFilePath } from '../api/endpoints';
import { movedFile } from './rejects';
import { albumColor } from '../palette';
import { settings } from '../settings.svelte';
import { ui } from '../ui.svelte';
import { ratingOf } from './photo-table';
import { photoWarnings, requestedFacts, type Fact, type Warning } from './warnings';
import type { Workspace } from './workspace.svelte';

export interface AlbumDot {
  album: string;
  color: string;
}

export interface CellContent {
  index: number;
  path: string;
  // The photo's address for its thumbnail.
  file: string;
  name: string;
  status: string;
  cursor: boolean;
  selected: boolean;
  // One of several chosen photos: drawn with the accent, unlike a lone chosen photo.
  chosen: boolean;
  best: boolean;
  // The JPEG of a RAW+JPEG pair stands for both files.
  paired: boolean;
  stars: number;
  dots: AlbumDot[];
  warnings: Warning[];
  fit: 'cover' | 'contain';
}

// What every cell of one drawing shares, read once for the whole grid rather than once per cell.
export interface CellScene {
  ws: Workspace;
  several: boolean;
  blurThreshold: number;
  facts: Fact[];
  fit: 'cover' | 'contain';
  colors: Map<string, string>;
}

export function cellScene(ws: Workspace): CellScene {
  // Records change in place and bump the version: reading it redraws the cells after a mark.
  void ws.version;
  return {
    ws,
    several: ws.chosen.size > 1,
    blurThreshold: settings.value.blur_threshold,
    facts: requestedFacts(ws.filters),
    fit: ui.squareThumbnails ? 'cover' : 'contain',
    colors: new Map(ws.albums.map((album) => [album.name, albumColor(album.record.color)])),
  };
}

const NO_DOTS: AlbumDot[] = [];

export function cellContent(scene: CellScene, index: number): CellContent {
  const { ws } = scene;
  const record = ws.record(index);
  const path = ws.table.paths[index];
  const selected = ws.chosen.has(index);
  return {
    index,
    path,
    file: movedFile(record) ?? photoFilePath(ws.dir, path),
    name: ws.table.fileName(index),
    status: record.status,
    cursor: ws.cursor === index,
    selected,
    chosen: selected && scene.several,
    best: Boolean(record.metrics.is_best_shot),
    paired: ws.table.isPair(index),
    stars: ratingOf(record),
    dots:
      record.albums.length === 0
        ? NO_DOTS
        : record.albums.map((album) => ({ album, color: scene.colors.get(album) ?? 'var(--text-muted)' })),
    warnings: photoWarnings(record.metrics, scene.blurThreshold, scene.facts),
    fit: scene.fit,
  };
}
