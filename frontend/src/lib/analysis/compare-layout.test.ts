import { describe, expect, it } from 'vitest';
import { compareColumns } from './compare-layout';

const landscape = { width: 6000, height: 4000 };
const portrait = { width: 4000, height: 6000 };
const wide = { width: 1600, height: 800 };

describe('compareColumns', () => {
  it.each([
    ['four landscape frames in a wide window', [landscape, landscape, landscape, landscape], wide, 2],
    ['four portrait frames in a wide window', [portrait, portrait, portrait, portrait], wide, 4],
    ['two landscape frames in a wide window', [landscape, landscape], wide, 2],
    ['two landscape frames in a tall window', [landscape, landscape], { width: 800, height: 1400 }, 1],
    ['three landscape frames in a wide window', [landscape, landscape, landscape], wide, 2],
    ['three portrait frames in a wide window', [portrait, portrait, portrait], wide, 3],
    ['four frames not known yet', [undefined, undefined, undefined, undefined], wide, 2],
  ])('lays %s', (_, frames, box, columns) => {
    expect(compareColumns(frames, box, 10)).toBe(columns);
  });

  it('keeps one column per photo before the space is known', () => {
    expect(compareColumns([landscape, landscape, landscape, landscape], { width: 0, height: 0 })).toBe(4);
  });
});
