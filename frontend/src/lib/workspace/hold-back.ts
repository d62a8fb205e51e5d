// Starts a piece of work only once it has been wanted for `delay` ms, so that a grid cell
// that scrolls past within a few frames never asks for its thumbnail. `start` returns its own
// cancel; the function returned here cancels either way: before the start nothing happens
// at all, after it the work's own cancel runs.
export function holdBack(delay: number, start: () => () => void): () => void {
  if (delay <= 0) return start();
  let cancel: (() => void) | undefined;
  const timer = setTimeout(() => (cancel = start()), delay);
  return () => {
    clearTimeout(timer);
    cancel?.();
  };
}
