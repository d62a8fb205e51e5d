// How the compare view lays out its photos: the number of columns that shows them largest
// in the space there is. Landscape frames in a wide window go two by two, portrait ones
// side by side.
import type { Frame } from '../workspace/zoom.svelte';

// The frame most cameras write, for a photo whose size is not known yet.
const USUAL_FRAME: Frame = { width: 3, height: 2 };

export function compareColumns(frames: (Frame | undefined)[], box: Frame, gap = 0): number {
  const count = frames.length;
  if (count <= 1 || box.width <= 0 || box.height <= 0) return Math.max(1, count);
  let best = count;
  let bestArea = -1;
  for (let columns = count; columns >= 1; columns--) {
    const rows = Math.ceil(count / columns);
    const cell = { width: (box.width - (columns - 1) * gap) / columns, height: (box.height - (rows - 1) * gap) / rows };
    // The area the photos cover, each fitted into its cell.
    const area = frames.reduce((sum, given) => {
      const frame = given ?? USUAL_FRAME;
      const scale = Math.min(cell.width / frame.width, cell.height / frame.height);
      return sum + frame.width * scale * frame.height * scale;
    }, 0);
    // A layout wins only by showing more; a tie keeps the one with more columns.
    if (area > bestArea * 1.0001) {
      best = columns;
      bestArea = area;
    }
  }
  return best;
}
