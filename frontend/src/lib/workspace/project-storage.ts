// Small values the page keeps per project folder in its local storage (the photo looked at
// last, the filters in use), for the latest projects only. Storage that is full or switched
// off keeps nothing, and the page works on without it.
const MAX_PROJECTS = 50;

function keyOf(dir: string): string {
  return dir.replace(/\\/g, '/').replace(/\/+$/, '').toLowerCase();
}

export class ProjectStorage {
  constructor(private readonly storageKey: string) {}

  read(dir: string): unknown {
    return this.entries()[keyOf(dir)];
  }

  // The project's value moves to the end, so that the oldest projects are the ones let go.
  write(dir: string, value: unknown) {
    const all = this.entries();
    delete all[keyOf(dir)];
    all[keyOf(dir)] = value;
    const keys = Object.keys(all);
    for (const old of keys.slice(0, Math.max(0, keys.length - MAX_PROJECTS))) delete all[old];
    try {
      localStorage.setItem(this.storageKey, JSON.stringify(all));
    } catch {
      // Nothing kept; the backend's settings still hold what they hold.
    }
  }

  private entries(): Record<string, unknown> {
    try {
      const value = JSON.parse(localStorage.getItem(this.storageKey) ?? '{}');
      return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    } catch {
      return {};
    }
  }
}
