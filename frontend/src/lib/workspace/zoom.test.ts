import { describe, expect, it } from 'vitest';
import { contained, frameAt, placement, tileLevel, toggled, visibleTiles, zoomedAbout, type Look } from './zoom.svelte';

const frame = { width: 6000, height: 4000 };
const box = { width: 1200, height: 800 };
const fit: Look = { fit: true, scale: 1, x: 0.5, y: 0.5 };

describe('zoom geometry', () => {
  it('goes to 100 % with the point under the pointer staying under it', () => {
    const look = toggled(fit, frame, box, 300, 200); // a quarter into the fitted photo
    expect(look).toMatchObject({ fit: false, scale: 1 });
    const at = frameAt(look, frame, box, box.width / 2, box.height / 2);
    expect(at.x).toBeCloseTo(0.25, 3);
    expect(at.y).toBeCloseTo(0.25, 3);
    expect(toggled(look, frame, box, 0, 0).fit).toBe(true);
  });

  it('zooms about the pointer', () => {
    const start: Look = { fit: false, scale: 0.5, x: 0.5, y: 0.5 };
    const before = frameAt(start, frame, box, 900, 300);
    const after = frameAt(zoomedAbout(start, frame, box, 1, 900, 300), frame, box, 900, 300);
    expect(after.x).toBeCloseTo(before.x, 3);
    expect(after.y).toBeCloseTo(before.y, 3);
  });

  it.each([
    [{ x: -1, y: 2 }, { x: 0.1, y: 0.9 }],
    [{ x: 0.3, y: 0.4 }, { x: 0.3, y: 0.4 }],
  ])('keeps the photo over the box: %o becomes %o', (centre, expected) => {
    const look = contained({ fit: false, scale: 1, ...centre }, frame, box);
    expect(look.x).toBeCloseTo(expected.x, 5);
    expect(look.y).toBeCloseTo(expected.y, 5);
  });

  it('places whole pixels at 100 %', () => {
    const { left, top } = placement({ fit: false, scale: 1, x: 0.33333, y: 0.7777 }, frame, box);
    expect(Number.isInteger(left) && Number.isInteger(top)).toBe(true);
  });

  it.each([
    [0.2, 0],
    [0.4, 2],
    [1, 1],
    [3, 1],
    [0.13, 0],
  ])('scale %d uses tile level %d', (scale, level) => {
    expect(tileLevel(scale, frame)).toBe(level);
  });

  it('asks only for the tiles on screen, edge tiles clipped', () => {
    const look: Look = { fit: false, scale: 1, x: 1, y: 1 }; // bottom-right corner
    const tiles = visibleTiles(contained(look, frame, box), frame, box, 1);
    const columns = new Set(tiles.map((tile) => tile.column));
    const rows = new Set(tiles.map((tile) => tile.row));
    expect([...columns].sort((a, b) => a - b)).toEqual([9, 10, 11]);
    expect([...rows].sort((a, b) => a - b)).toEqual([6, 7]);
    const corner = tiles.find((tile) => tile.column === 11 && tile.row === 7)!;
    expect(corner.width).toBe(6000 - 11 * 512);
    expect(corner.height).toBe(4000 - 7 * 512);
  });
});
