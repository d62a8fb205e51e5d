import { describe, expect, it } from 'vitest';
import { cameraText, captureOrder, capturedText, offsetText, parseOffset, shutterText } from './facts';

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

describe('capturedText', () => {
  it.each([
    ['2024-05-01T14:03:22+02:00', '2024-05-01 14:03:22 (UTC+02:00)'],
    ['2024-05-01T23:59:59.45-05:30', '2024-05-01 23:59:59.45 (UTC-05:30)'],
    ['2024-05-01T14:03:22Z', '2024-05-01 14:03:22 (UTC)'],
    ['2024-05-01T14:03:22', '2024-05-01 14:03:22'],
  ])('%s reads %s, the clock as the camera recorded it', (text, shown) => expect(capturedText(text)).toBe(shown));
});

describe('cameraText', () => {
  it.each([
    ['Canon', 'Canon EOS R5', 'Canon EOS R5'],
    ['NIKON CORPORATION', 'NIKON Z 8', 'NIKON Z 8'],
    ['SONY', 'ILCE-7M3', 'SONY ILCE-7M3'],
    ['FUJIFILM', 'X-T5', 'FUJIFILM X-T5'],
    ['OLYMPUS IMAGING CORP.', 'E-M1', 'OLYMPUS IMAGING CORP. E-M1'],
    ['', 'iPhone 15', 'iPhone 15'],
    ['Apple', '', 'Apple'],
  ])('%s and %s read %s', (make, model, shown) => expect(cameraText(make, model)).toBe(shown));
});

describe('shutterText', () => {
  it.each([
    [0.004, '1/250 s'],
    [1 / 30, '1/30 s'],
    [0.5, '0.5 s'],
    [30, '30 s'],
  ])('%s s reads %s', (seconds, text) => expect(shutterText(seconds)).toBe(text));
});

describe('clock offsets as typed and shown', () => {
  it.each([
    ['3605', 3605],
    ['-10', -10],
    ['+1:00:05', 3605],
    ['-0:30', -1800],
    [' 2:15:00 ', 8100],
    ['1:75', null],
    ['an hour', null],
    ['', null],
  ])('%s reads %s', (typed, seconds) => expect(parseOffset(typed)).toBe(seconds));

  it.each([
    [3605, '+1:00:05'],
    [-10, '-0:00:10'],
    [0, '0:00:00'],
    [90061, '+25:01:01'],
  ])('%s seconds show as %s and read back', (seconds, shown) => {
    expect(offsetText(seconds)).toBe(shown);
    expect(parseOffset(shown)).toBe(seconds);
  });
});
