// A generated shoot of 100,000 photos for the measurements of the web UI: one real JPEG per
// folder, hard-linked 1,000 times there, so that every photo has its own path (and so its
// own thumbnail) without 100,000 files' worth of disk.
import { copyFileSync, linkSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { makeShoot } from './shoot.mjs';

export const FOLDERS = 100;
export const PER_FOLDER = 1000;

export function makeBigShoot(dir) {
  const [sample] = makeShoot(join(dir, 'sample'), 1);
  for (let f = 1; f <= FOLDERS; f++) {
    const folder = join(dir, 'shoot', `day${String(f).padStart(3, '0')}`);
    mkdirSync(folder, { recursive: true });
    const first = join(folder, 'IMG_00001.JPG');
    copyFileSync(join(dir, 'sample', sample), first);
    for (let k = 2; k <= PER_FOLDER; k++) linkSync(first, join(folder, `IMG_${String(k).padStart(5, '0')}.JPG`));
  }
  return join(dir, 'shoot');
}
