// The folder browser's path bar: one entry for each folder from the root down.
import type { FolderEntry } from './api/types';

// "/home/ana/Pictures" gives /, home, ana, Pictures; "C:/Users/ana" gives C:, Users, ana.
export function breadcrumbs(path: string): FolderEntry[] {
  const root = /^[A-Za-z]:\//.exec(path)?.[0] ?? '/';
  const result: FolderEntry[] = [{ name: root === '/' ? '/' : root.slice(0, 2), path: root }];
  let sofar = root;
  for (const part of path.slice(root.length).split('/').filter(Boolean)) {
    sofar = sofar.endsWith('/') ? sofar + part : `${sofar}/${part}`;
    result.push({ name: part, path: sofar });
  }
  return result;
}
