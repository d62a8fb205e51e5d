// A shoot of real photos for the audit, burst and export tests, each photo's modification
// time set as its capture time: a slow pan over a street (three frames that group, and a
// fourth that has moved too far), two frames of one scene, faces (a smile, closed eyes, an
// open mouth), a cat, a cup of coffee and a blurred frame, spread out over several minutes.
import { copyFileSync, existsSync, linkSync, mkdirSync, utimesSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const fixtures = join(repo, 'tests', 'fixtures');
// Group photos fetched by scripts/setup (see tests/fixtures/faces/SOURCES).
const groupPhotos = join(repo, '.cache', 'face-test-photos');

const START = 1_700_000_000;

// A talking face, its jaw open: one cell of the fetched grid of faces, enlarged and framed.
function talkingFace(path) {
  const grid = join(groupPhotos, 'screenshot-facematch.jpg');
  if (!existsSync(grid)) throw new Error(`${grid} is missing: run scripts/setup`);
  execFileSync('convert', [grid, '-crop', '102x106+108+728', '+repage', '-filter', 'Lanczos', '-resize', '300%',
    '-bordercolor', 'black', '-border', '150x120', '-quality', '92', path]);
}

// Source, seconds after the first photo.
const PLAN = [
  ['bursts/leuven_x00.jpg', 0],
  ['bursts/leuven_x12.jpg', 2],
  ['bursts/leuven_x16.jpg', 4],
  ['bursts/leuven_x20.jpg', 6],
  ['bursts/rubberwhale_1.jpg', 100],
  ['bursts/rubberwhale_2.jpg', 102],
  ['bursts/fruits.jpg', 200],
  ['faces/astronaut.jpg', 300],
  ['faces/chelsea.jpg', 400],
  ['faces/coffee.jpg', 500],
  ['sample2.jpg', 600],
  [talkingFace, 700],
];

export const name = (k) => `IMG_${String(k).padStart(4, '0')}.JPG`;

// What the photos are, by file name.
export const SHOT = {
  street: [name(1), name(2), name(3)],
  streetMoved: name(4),
  scene: [name(5), name(6)],
  fruits: name(7),
  smile: name(8),
  cat: name(9),
  cup: name(10),
  eyesClosed: name(11),
  mouthOpen: name(12),
  blurred: name(13),
};
export const BURSTS = [SHOT.street, SHOT.scene];

function sourceOf(file) {
  if (file.includes('/')) return join(fixtures, file);
  const path = join(groupPhotos, file);
  if (!existsSync(path)) throw new Error(`${path} is missing: run scripts/setup`);
  return path;
}

function stamp(path, seconds) {
  utimesSync(path, START + seconds, START + seconds);
}

// The thirteen photos in `dir`; answers their file names.
export function makeAnalysisShoot(dir) {
  mkdirSync(dir, { recursive: true });
  PLAN.forEach(([file, seconds], k) => {
    const path = join(dir, name(k + 1));
    if (typeof file === 'function') file(path);
    else copyFileSync(sourceOf(file), path);
    stamp(path, seconds);
  });
  const blurred = join(dir, SHOT.blurred);
  execFileSync('convert', [join(fixtures, 'bursts/fruits.jpg'), '-blur', '0x8', '-quality', '90', blurred]);
  stamp(blurred, 800);
  return Object.values(SHOT).flat();
}

// `count` photos in `dir`, all links to one small copy of a fixture photo: a large shoot
// that costs next to nothing on disk, whose export takes long enough to be cancelled.
export function makeLargeShoot(dir, count) {
  mkdirSync(join(dir, 'frames'), { recursive: true });
  const small = `${dir}-frame.jpg`;
  execFileSync('convert', [join(fixtures, 'bursts/fruits.jpg'), '-resize', '64x64', '-quality', '80', small]);
  const paths = [];
  for (let k = 0; k < count; k++) {
    const path = `frames/F_${String(k).padStart(6, '0')}.JPG`;
    linkSync(small, join(dir, path));
    paths.push(path);
  }
  return paths;
}
