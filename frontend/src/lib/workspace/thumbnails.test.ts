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
});
