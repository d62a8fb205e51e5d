// Fetches thumbnails for the cells on screen. A browser opens only about six connections to
// one host, so requests wait here rather than in the browser: those of the photos the grid
// has on screen go first, then the newest (the cells below and above the screen come after
// the screen's own), a cell that scrolls away cancels its request, and the answers
// already fetched are remembered in a bounded cache. The server lets the browser keep its
// thumbnails, so an image is shown by its own address once fetched here and comes out of the
// browser's cache: an object URL for each image would cost a synchronous call into the
// browser per thumbnail, which is what made fast scrolling drop frames. A server busy with
// other decodes answers 503: the request waits its Retry-After and goes again.
import { thumbnailUrl } from '../api/endpoints';

export type ThumbnailResult = { url: string } | { error: string };
type Listener = (result: ThumbnailResult) => void;

interface Job {
  url: string;
  listeners: Set<Listener>;
  controller?: AbortController;
}

const MAX_CONCURRENT = 6;
const CACHE_SIZE = 600;
const BUSY = 503;

class ThumbnailLoader {
  private readonly cache = new Map<string, ThumbnailResult>();
  private readonly jobs = new Map<string, Job>();
  private waiting: Job[] = [];
  private running = 0;
  // After the server's cache is cleared, each image is fetched once past the browser's copy
  // too, and from then on out of the browser's cache again.
  private stale = false;
  private readonly refetched = new Set<string>();
  private onScreen = new Set<string>();

  // Calls `listener` once with the image (at once when cached); the returned function
  // cancels the request when nobody else waits for it.
  load(path: string, size: number, listener: Listener): () => void {
    const url = thumbnailUrl(path, size);
    const cached = this.cache.get(url);
    if (cached) {
      this.cache.delete(url);
      this.cache.set(url, cached);
      listener(cached);
      return () => {};
    }
    let job = this.jobs.get(url);
    if (!job) {
      job = { url, listeners: new Set() };
      this.jobs.set(url, job);
      this.waiting.push(job);
    }
    job.listeners.add(listener);
    this.pump();
    const owned = job;
    return () => this.cancel(owned, listener);
  }

  // The photos now on screen at `size`: their requests are sent before any other waiting.
  showing(paths: string[], size: number) {
    this.onScreen = new Set(paths.map((path) => thumbnailUrl(path, size)));
  }

  has(path: string, size: number): boolean {
    return this.cache.has(thumbnailUrl(path, size));
  }

  clear() {
    this.cache.clear();
    this.refetched.clear();
    this.stale = true;
  }

  private cancel(job: Job, listener: Listener) {
    job.listeners.delete(listener);
    if (job.listeners.size > 0) return;
    this.jobs.delete(job.url);
    if (job.controller) job.controller.abort();
    else this.waiting = this.waiting.filter((other) => other !== job);
  }

  private pump() {
    while (this.running < MAX_CONCURRENT && this.waiting.length > 0) {
      let at = this.waiting.length - 1;
      for (let k = at; k >= 0; k--) {
        if (this.onScreen.has(this.waiting[k].url)) {
          at = k;
          break;
        }
      }
      const [job] = this.waiting.splice(at, 1);
      void this.fetch(job);
    }
  }

  private async fetch(job: Job) {
    this.running++;
    job.controller = new AbortController();
    let result: ThumbnailResult | undefined;
    let answered = false;
    let retryAfter: number | undefined;
    const afresh = this.stale && !this.refetched.has(job.url);
    try {
      const response = await fetch(job.url, { signal: job.controller.signal, cache: afresh ? 'reload' : 'default' });
      answered = true;
      if (response.status === BUSY) {
        retryAfter = Number(response.headers.get('Retry-After')) || 1;
      } else if (response.ok) {
        // Read to the end, so that the browser's cache holds the whole image.
        await response.blob();
        if (afresh) this.refetched.add(job.url);
        result = { url: job.url };
      } else {
        const body = await response.json().catch(() => ({}));
        result = { error: String(body?.detail ?? response.statusText) };
      }
    } catch (error) {
      if (!job.controller.signal.aborted) result = { error: error instanceof Error ? error.message : String(error) };
    } finally {
      this.running--;
    }
    if (retryAfter !== undefined) {
      job.controller = undefined;
      setTimeout(() => this.retry(job), retryAfter * 1000);
    } else if (result) {
      // A server that did not answer may answer next time; a photo it could not read will not.
      if (answered) this.remember(job.url, result);
      if (this.jobs.get(job.url) === job) this.jobs.delete(job.url);
      job.listeners.forEach((listener) => listener(result));
    }
    this.pump();
  }

  // A job nobody waits for any more was dropped while it waited to go again.
  private retry(job: Job) {
    if (this.jobs.get(job.url) !== job) return;
    this.waiting.push(job);
    this.pump();
  }

  private remember(url: string, result: ThumbnailResult) {
    this.cache.set(url, result);
    while (this.cache.size > CACHE_SIZE) this.cache.delete(this.cache.keys().next().value!);
  }
}

export const thumbnails = new ThumbnailLoader();
