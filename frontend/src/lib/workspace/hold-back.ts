// Starts a piece of work only once it has been wanted for a number of animation frames, so
// that a grid cell that scrolls past within a few frames never asks for its thumbnail.
// Frames rather than milliseconds: on a busy machine frames grow longer, and a cell scrolled
// past still lives the same few frames. `start` returns its own cancel; the function
// returned here cancels either way: before the start nothing happens at all, after it the
// work's own cancel runs. One frame loop serves every waiting piece and stops when none waits.
interface Waiting {
  due: number;
  start: () => () => void;
  cancel?: () => void;
}

const waiting = new Set<Waiting>();
let frame = 0;
let ticking = false;

function tick() {
  frame++;
  for (const entry of waiting) {
    if (entry.due > frame) continue;
    waiting.delete(entry);
    entry.cancel = entry.start();
  }
  ticking = waiting.size > 0;
  if (ticking) requestAnimationFrame(tick);
}

export function holdBack(frames: number, start: () => () => void): () => void {
  if (frames <= 0) return start();
  const entry: Waiting = { due: frame + frames, start };
  waiting.add(entry);
  if (!ticking) {
    ticking = true;
    requestAnimationFrame(tick);
  }
  return () => {
    if (!waiting.delete(entry)) entry.cancel?.();
  };
}
