import { describe, expect, it } from 'vitest';
import { captureOrder, shutterText } from './facts';

describe('captureOrder', () => {
  it('interleaves two sub-folders by capture time, the file time standing in where a camera gave none', () => {
    // In name order: the first shooter's folder, then the second's.
    const paths = ['a/IMG_1.jpg', 'a/IMG_2.jpg', 'a/scan.jpg', 'b/DSC_1.jpg', 'b/DSC_2.jpg', 'gone.jpg'];
    const seconds: (number | null)[] = [100.5, 130, 115, 100.25, 120, null];
    const order = captureOrder(Int32Array.from(paths.keys()), (index) => seconds[index]);
    expect([...order].map((index) => paths[index])).toEqual([
      'b/DSC_1.jpg',
      'a/IMG_1.jpg',
      'a/scan.jpg',
      'b/DSC_2.jpg',
      'a/IMG_2.jpg',
      'gone.jpg',
    ]);
  });

  it('keeps name order among equal times', () => {
    const byName = Int32Array.from([2, 0, 1]);
    expect([...captureOrder(byName, () => 5)]).toEqual([2, 0, 1]);
  });
});

describe('shutterText', () => {
  it.each([
    [0.004, '1/250 s'],
    [1 / 30, '1/30 s'],
    [0.5, '0.5 s'],
    [30, '30 s'],
  ])('%s s reads %s', (seconds, text) => expect(shutterText(seconds)).toBe(text));
});
