import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Each request the loader makes, with the browser cache mode it asked for.
let requests: { url: string; cache: RequestCache | undefined }[];

beforeEach(() => {
  requests = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    requests.push({ url, cache: init.cache });
    return { ok: true, blob: async () => new Blob() };
  });
});
afterEach(() => vi.unstubAllGlobals());

async function freshLoader() {
  vi.resetModules();
  return (await import('./thumbnails')).thumbnails;
}

function loaded(loader: Awaited<ReturnType<typeof freshLoader>>, path: string) {
  return new Promise((resolve) => loader.load(path, 512, resolve));
}

// More photos than the loader remembers, so that the first of them is fetched again.
async function pastItsMemory(loader: Awaited<ReturnType<typeof freshLoader>>) {
  for (let k = 0; k < 600; k++) await loaded(loader, `/shoot/other_${k}.jpg`);
}

describe('thumbnail loader', () => {
  it('fetches each image past the browser cache once after the cache is cleared', async () => {
    const loader = await freshLoader();
    await loaded(loader, '/shoot/a.jpg');
    loader.clear();
    await loaded(loader, '/shoot/a.jpg');
    await pastItsMemory(loader);
    await loaded(loader, '/shoot/a.jpg');

    const ofA = requests.filter(({ url }) => url.includes('a.jpg')).map(({ cache }) => cache);
    expect(ofA).toEqual(['default', 'reload', 'default']);
    expect(requests.filter(({ url }) => url.includes('other_0.jpg')).map(({ cache }) => cache)).toEqual(['reload']);
  });

  it('sends the waiting requests of photos on screen before newer ones off screen', async () => {
    // Answers held until released, so that requests queue behind the six in flight.
    const held: (() => void)[] = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      requests.push({ url, cache: init.cache });
      return new Promise((resolve) => held.push(() => resolve({ ok: true, blob: async () => new Blob() })));
    });
    const loader = await freshLoader();
    loader.showing(['/shoot/seen_1.jpg', '/shoot/seen_2.jpg'], 512);
    for (let k = 0; k < 6; k++) loader.load(`/shoot/busy_${k}.jpg`, 512, () => {});
    for (const name of ['seen_1', 'below_1', 'seen_2', 'below_2'])
      loader.load(`/shoot/${name}.jpg`, 512, () => {});
    while (requests.length < 10) {
      held.shift()!();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    const order = requests.slice(6).map(({ url }) => decodeURIComponent(url).match(/shoot\/(\w+)\.jpg/)![1]);
    // On screen first (the newest of them first), then the rest newest first.
    expect(order).toEqual(['seen_2', 'seen_1', 'below_2', 'below_1']);
  });

  it('sends a request the busy server refused again after its Retry-After, and only then answers', async () => {
    vi.useFakeTimers();
    const answers = [
      { ok: false, status: 503, headers: new Headers({ 'Retry-After': '2' }), json: async () => ({ detail: 'busy' }) },
      { ok: true, status: 200, headers: new Headers(), blob: async () => new Blob() },
    ];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      requests.push({ url, cache: init.cache });
      return answers.shift();
    });
    const loader = await freshLoader();
    const results: unknown[] = [];
    loader.load('/shoot/a.jpg', 512, (result) => results.push(result));
    await vi.advanceTimersByTimeAsync(1999);
    expect(requests).toHaveLength(1);
    expect(results).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(requests).toHaveLength(2);
    expect(results).toEqual([{ url: requests[1].url }]);
    vi.useRealTimers();
  });

  it('drops a refused request whose cell scrolled away before its Retry-After', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      requests.push({ url, cache: init.cache });
      return { ok: false, status: 503, headers: new Headers({ 'Retry-After': '1' }), json: async () => ({}) };
    });
    const loader = await freshLoader();
    const cancel = loader.load('/shoot/a.jpg', 512, () => {});
    await vi.advanceTimersByTimeAsync(0);
    cancel();
    await vi.advanceTimersByTimeAsync(5000);
    expect(requests).toHaveLength(1);
    vi.useRealTimers();
  });
});
