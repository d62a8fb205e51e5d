import { describe, expect, it } from 'vitest';
import { cameraText, captureOrder, capturedText, fileTimesLookCopied, shutterText } from './facts';
import { timedFacts } from './test-facts';

const facts = timedFacts;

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

describe('fileTimesLookCopied', () => {
  const shoot = (fileTime: (i: number) => number, cameraTime: (i: number) => number | null) =>
    Array.from({ length: 20 }, (_, i) => facts(fileTime(i), cameraTime(i)));

  it.each([
    ['a copy gave every file one second', shoot(() => 1000, (i) => i * 60), true],
    ['file times follow the camera', shoot((i) => 5000 + i * 60, (i) => i * 60), false],
    ['a quick burst, copied or not', shoot(() => 1000, (i) => i * 0.2), false],
    ['no camera times', shoot(() => 1000, () => null), false],
  ])('%s', (_, photos, copied) => {
    expect(fileTimesLookCopied(photos)).toBe(copied);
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
