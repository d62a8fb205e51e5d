// The sizes the page asks the backend for. The grid's is the size the audit and the burst
// grouping make as well, so all three share the thumbnail cache; the loupe and the compare
// view ask for the large one and show the grid's in its place until it arrives.
export const GRID_SIZE = 512;
export const LARGE_SIZE = 2048;
// The side of the loupe's tiles, as the backend cuts them beyond the large size.
export const TILE_SIZE = 512;
