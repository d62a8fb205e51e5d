// The loupe's sources beyond the large thumbnail: the size of each photo's full frame, its
// tiles' addresses and its faces, each asked for once per photo; and fetching ahead what
// the next photo will need for the same look.
import { http, urlOf } from '../api/client';
import type { FaceCalls } from '../api/types';
import type { Frame, Look } from './zoom.svelte';
import { placement, tileLevel, visibleTiles } from './zoom.svelte';

interface FullView extends Frame {
  tile_size: number;
}

const frames = new Map<string, Promise<Frame>>();
const faces = new Map<string, Promise<FaceCalls[]>>();
const KEPT = 400;

function remembered<T>(cache: Map<string, Promise<T>>, key: string, ask: () => Promise<T>): Promise<T> {
  let known = cache.get(key);
  if (!known) {
    known = ask();
    known.catch(() => cache.delete(key));
    cache.set(key, known);
    if (cache.size > KEPT) cache.delete(cache.keys().next().value!);
  }
  return known;
}

export function frameOf(path: string): Promise<Frame> {
  return remembered(frames, path, () => http.get<FullView>('/api/photos/full-view', { path }));
}

export function facesOf(path: string): Promise<FaceCalls[]> {
  return remembered(faces, path, async () => (await http.get<{ faces: FaceCalls[] }>('/api/analysis/faces', { path })).faces);
}

export function tileUrl(path: string, level: number, column: number, row: number): string {
  return urlOf('/api/photos/tile', { path, scale: level, column, row });
}

// The next photo's frame and the tiles it will show for `look`, into the browser's cache.
export async function fetchAhead(path: string, look: Look, box: Frame): Promise<void> {
  if (look.fit) return;
  const frame = await frameOf(path);
  const level = tileLevel(placement(look, frame, box).scale, frame);
  for (const tile of visibleTiles(look, frame, box, level)) {
    const image = new Image();
    image.src = tileUrl(path, tile.level, tile.column, tile.row);
  }
}
