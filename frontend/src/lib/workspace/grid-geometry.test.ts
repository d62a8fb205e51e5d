import { describe, expect, it } from 'vitest';
import { GRID_GAP, GRID_PAD, gridGeometry, rowTop, scrollToShow } from './grid-geometry';

// A grid 1000 pixels wide and 600 high of cells asked at 150: six columns of
// (1000 - 24 - 40) / 6 = 156 pixels, rows 164 apart.
const frame = { width: 1000, height: 600, scrollTop: 0, size: 150, count: 100 };

describe('gridGeometry', () => {
  it('fits as many columns as the width takes and shares what is left among them', () => {
    const cases: { width: number; size: number; columns: number }[] = [
      { width: 1000, size: 150, columns: 6 },
      { width: 2 * GRID_PAD + 6 * 150 + 5 * GRID_GAP, size: 150, columns: 6 },
      { width: 2 * GRID_PAD + 6 * 150 + 5 * GRID_GAP - 1, size: 150, columns: 5 },
      { width: 100, size: 150, columns: 1 },
    ];
    for (const { width, size, columns } of cases) {
      const geometry = gridGeometry({ ...frame, width, size });
      expect(geometry.columns, `${width} wide`).toBe(columns);
      expect(geometry.cell * columns + (columns - 1) * GRID_GAP + 2 * GRID_PAD).toBeCloseTo(
        Math.max(width, 2 * GRID_PAD + 40),
      );
    }
    expect(gridGeometry({ ...frame, width: 30 }).cell).toBe(40);
  });

  it('counts a last part-filled row and holds all rows between the paddings', () => {
    const geometry = gridGeometry(frame);
    expect(geometry.cell).toBeCloseTo(156);
    expect(geometry.rowCount).toBe(17);
    expect(geometry.contentHeight).toBeCloseTo(17 * 164 + 2 * GRID_PAD);
    expect(gridGeometry({ ...frame, count: 0 }).rowCount).toBe(0);
  });

  it('keeps the rows on screen and a screen above and below in the page, within the rows there are', () => {
    // 600 / 164 rounds up to 4 rows on screen, one more for a part row: a screen is 5 rows.
    const cases: { scrollTop: number; first: number; last: number }[] = [
      { scrollTop: 0, first: 0, last: 9 },
      { scrollTop: 20 * 164, first: 14, last: 16 },
      { scrollTop: GRID_PAD + 8 * 164, first: 3, last: 16 },
      { scrollTop: GRID_PAD + 8 * 164 - 1, first: 2, last: 16 },
    ];
    for (const { scrollTop, first, last } of cases) {
      const geometry = gridGeometry({ ...frame, scrollTop });
      expect([geometry.firstRow, geometry.lastRow], `at ${scrollTop}`).toEqual([first, last]);
      expect(geometry.lastRow - geometry.firstRow + 1).toBeLessThanOrEqual(geometry.slots);
    }
    const tall = gridGeometry({ ...frame, count: 1000, scrollTop: 50 * 164 });
    expect(tall.lastRow - tall.firstRow + 1).toBe(tall.slots);
  });

  it('scrolls a photo fully into view with the least movement, and not at all when it shows', () => {
    const geometry = gridGeometry(frame);
    expect(rowTop(geometry, 3)).toBe(GRID_PAD + 3 * 164);
    // Photo 20 is in row 3, from 504 to 668 with its gap.
    expect(scrollToShow(geometry, 20, 0, 600)).toBe(GRID_PAD + 4 * 164 - 600 + GRID_PAD);
    expect(scrollToShow(geometry, 20, 100, 600)).toBeNull();
    expect(scrollToShow(geometry, 20, 600, 600)).toBe(3 * 164);
    expect(scrollToShow(geometry, 0, 0, 600)).toBeNull();
  });
});
