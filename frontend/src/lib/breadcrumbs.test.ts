import { describe, expect, it } from 'vitest';
import { breadcrumbs } from './breadcrumbs';

describe('breadcrumbs', () => {
  it.each([
    ['/', [['/', '/']]],
    ['/home/ana/Pictures', [['/', '/'], ['home', '/home'], ['ana', '/home/ana'], ['Pictures', '/home/ana/Pictures']]],
    ['/home//ana/', [['/', '/'], ['home', '/home'], ['ana', '/home/ana']]],
    ['C:/', [['C:', 'C:/']]],
    ['C:/Users/ana', [['C:', 'C:/'], ['Users', 'C:/Users'], ['ana', 'C:/Users/ana']]],
    ['/Fotos/Reise nach Köln', [['/', '/'], ['Fotos', '/Fotos'], ['Reise nach Köln', '/Fotos/Reise nach Köln']]],
  ])('%s', (path, expected) => {
    expect(breadcrumbs(path).map(({ name, path }) => [name, path])).toEqual(expected);
  });
});
