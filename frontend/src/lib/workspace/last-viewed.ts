// Which photo was looked at last in each project, so that opening it again lands there.
// The page keeps one entry per project folder; the backend's settings keep the latest one
// and the project's own settings the one of its last save, both used when the page has none.
import { ProjectStorage } from './project-storage';

const storage = new ProjectStorage('orvane.lastViewed');

export function rememberViewed(dir: string, photo: string) {
  storage.write(dir, photo);
}

export function recallViewed(dir: string, candidates: (string | null | undefined)[]): string[] {
  return [storage.read(dir), ...candidates].filter((path): path is string => typeof path === 'string');
}
