// Where the loupe looks: fit (the whole photo) or a scale in screen pixels per photo pixel
// around a centre given as fractions of the photo's frame. Fractions, not pixels, so that
// stepping to the next photo of a sequence keeps the same part of the frame in view.
import { LARGE_SIZE, TILE_SIZE } from '../thumbnail-sizes';

export interface Frame {
  width: number;
  height: number;
}

export interface Look {
  fit: boolean;
  scale: number;
  x: number;
  y: number;
}

export const MAX_SCALE = 8;
export const MAX_TILE_LEVEL = 8;

export function fitScale(frame: Frame, box: Frame): number {
  return Math.min(box.width / frame.width, box.height / frame.height, 1);
}

export function scaleOf(look: Look, frame: Frame, box: Frame): number {
  return look.fit ? fitScale(frame, box) : look.scale;
}

// Where the photo's top-left corner lies in the box, in whole screen pixels, so that at
// 100 % each photo pixel falls on one screen pixel.
export function placement(look: Look, frame: Frame, box: Frame) {
  const scale = scaleOf(look, frame, box);
  const x = look.fit ? 0.5 : look.x;
  const y = look.fit ? 0.5 : look.y;
  return {
    scale,
    left: Math.round(box.width / 2 - x * frame.width * scale),
    top: Math.round(box.height / 2 - y * frame.height * scale),
  };
}

// The point of the frame (fractions) under a point of the box.
export function frameAt(look: Look, frame: Frame, box: Frame, px: number, py: number) {
  const { scale, left, top } = placement(look, frame, box);
  return { x: (px - left) / (frame.width * scale), y: (py - top) / (frame.height * scale) };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// The centre kept where the photo still covers the box along each side it overflows, and
// in the middle along a side it does not fill.
export function contained(look: Look, frame: Frame, box: Frame): Look {
  if (look.fit) return look;
  const half = (boxLength: number, frameLength: number) => boxLength / (2 * frameLength * look.scale);
  const side = (centre: number, h: number) => (h >= 0.5 ? 0.5 : clamp(centre, h, 1 - h));
  return {
    ...look,
    x: side(look.x, half(box.width, frame.width)),
    y: side(look.y, half(box.height, frame.height)),
  };
}

// The scale changed to `scale`, the frame point under (px, py) staying where it is.
export function zoomedAbout(look: Look, frame: Frame, box: Frame, scale: number, px: number, py: number): Look {
  const next = clamp(scale, fitScale(frame, box), MAX_SCALE);
  const at = frameAt(look, frame, box, px, py);
  const x = at.x - (px - box.width / 2) / (frame.width * next);
  const y = at.y - (py - box.height / 2) / (frame.height * next);
  return contained({ fit: false, scale: next, x, y }, frame, box);
}

// Fit and 100 % in turn, 100 % centred on the frame point under (px, py).
export function toggled(look: Look, frame: Frame, box: Frame, px: number, py: number): Look {
  if (!look.fit) return { ...look, fit: true };
  const at = frameAt(look, frame, box, px, py);
  return contained({ fit: false, scale: 1, x: at.x, y: at.y }, frame, box);
}

export function panned(look: Look, frame: Frame, box: Frame, dx: number, dy: number): Look {
  if (look.fit) return look;
  const x = look.x - dx / (frame.width * look.scale);
  const y = look.y - dy / (frame.height * look.scale);
  return contained({ ...look, x, y }, frame, box);
}

// 100 % on the middle of a box given as fractions [left, top, width, height].
export function centredOn(box: readonly number[], frame: Frame, view: Frame): Look {
  return contained({ fit: false, scale: 1, x: box[0] + box[2] / 2, y: box[1] + box[3] / 2 }, frame, view);
}

// Tiles are needed once the large thumbnail would be enlarged; their level is the
// largest reduction (1, 2, 4, 8) that still gives a photo pixel per screen pixel or more.
export function tileLevel(scale: number, frame: Frame): number {
  if (scale * Math.max(frame.width, frame.height) <= LARGE_SIZE) return 0;
  let level = 1;
  while (level * 2 <= MAX_TILE_LEVEL && scale * level * 2 <= 1) level *= 2;
  return level;
}

export interface Tile {
  level: number;
  column: number;
  row: number;
  // In screen pixels, relative to the photo's top-left corner.
  left: number;
  top: number;
  width: number;
  height: number;
}

// The tiles of `level` that the box shows.
export function visibleTiles(look: Look, frame: Frame, box: Frame, level: number): Tile[] {
  if (level === 0) return [];
  const { scale, left, top } = placement(look, frame, box);
  const span = TILE_SIZE * level;
  const range = (offset: number, boxLength: number, frameLength: number) => {
    const first = Math.max(0, Math.floor(-offset / scale / span));
    const last = Math.min(Math.ceil(frameLength / span) - 1, Math.floor((boxLength - offset - 1) / scale / span));
    return { first, last };
  };
  const columns = range(left, box.width, frame.width);
  const rows = range(top, box.height, frame.height);
  const tiles: Tile[] = [];
  for (let row = rows.first; row <= rows.last; row++)
    for (let column = columns.first; column <= columns.last; column++)
      tiles.push({
        level,
        column,
        row,
        left: column * span * scale,
        top: row * span * scale,
        width: Math.min(span, frame.width - column * span) * scale,
        height: Math.min(span, frame.height - row * span) * scale,
      });
  return tiles;
}

// What the zoom keys do in the view on screen (the loupe, or the compare view).
export interface ZoomKeys {
  toggle(): void | Promise<void>;
  step(factor: number): void | Promise<void>;
  nextFace(): void;
}

// The look the loupe and the compare view share: it stays as it is from photo to photo.
class Zoom {
  look = $state<Look>({ fit: true, scale: 1, x: 0.5, y: 0.5 });
  // Compare moves every photo together unless this is off.
  locked = $state(true);
  keys: ZoomKeys | null = null;
}

export const zoom = new Zoom();
