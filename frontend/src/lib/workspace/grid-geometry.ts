// Where the grid's rows and cells go. Rows are all the same height, so which rows are on
// screen is plain arithmetic on the scroll position.

// Space between cells, and around them all, in CSS pixels.
export const GRID_GAP = 8;
export const GRID_PAD = 12;
// A cell never shrinks below this, however narrow the grid.
const SMALLEST_CELL = 40;

export interface GridFrame {
  width: number; // the scroller's inner size
  height: number;
  scrollTop: number;
  size: number; // the wanted cell size
  count: number; // photos shown
}

export interface GridGeometry {
  columns: number;
  cell: number; // a cell's side
  rowHeight: number; // a row with the gap below it
  rowCount: number;
  contentHeight: number; // all rows with the padding above and below
  // The rows that exist in the page: those on screen and one screen above and below.
  firstRow: number;
  lastRow: number;
  // How many rows can exist at once, so that a row scrolling in can take the place of one
  // scrolling out.
  slots: number;
}

export function gridGeometry({ width, height, scrollTop, size, count }: GridFrame): GridGeometry {
  const columns = Math.max(1, Math.floor((width - 2 * GRID_PAD + GRID_GAP) / (size + GRID_GAP)));
  const cell = Math.max(SMALLEST_CELL, (width - 2 * GRID_PAD - (columns - 1) * GRID_GAP) / columns);
  const rowHeight = cell + GRID_GAP;
  const rowCount = Math.ceil(count / columns);
  const screenRows = Math.ceil(height / rowHeight) + 1;
  const atTop = Math.floor((scrollTop - GRID_PAD) / rowHeight);
  return {
    columns,
    cell,
    rowHeight,
    rowCount,
    contentHeight: rowCount * rowHeight + 2 * GRID_PAD,
    firstRow: Math.max(0, atTop - screenRows),
    lastRow: Math.min(rowCount - 1, atTop + 2 * screenRows),
    slots: 3 * screenRows + 1,
  };
}

type RowShape = Pick<GridGeometry, 'columns' | 'rowHeight'>;

// The top of a row in the scrolled content.
export function rowTop(geometry: RowShape, row: number): number {
  return GRID_PAD + row * geometry.rowHeight;
}

// The scroll position that brings the photo at `position` (in shown order) fully on screen
// with the least movement, or null when it is on screen already.
export function scrollToShow(geometry: RowShape, position: number, scrollTop: number, height: number): number | null {
  const top = rowTop(geometry, Math.floor(position / geometry.columns));
  if (top < scrollTop) return top - GRID_PAD;
  if (top + geometry.rowHeight > scrollTop + height) return top + geometry.rowHeight - height + GRID_PAD;
  return null;
}
