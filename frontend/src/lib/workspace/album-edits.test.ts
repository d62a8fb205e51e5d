import { describe, expect, it } from 'vitest';
import { createEdit, deleteEdit, renameEdit, reversed } from './album-edits';
import type { FilterChoice } from './filters';
import { PhotoTable, albumsFromMap, type Album } from './photo-table';

function host() {
  return {
    albums: albumsFromMap({ First: { color: '#111111' }, Family: { color: '#222222' } }) as Album[],
    filters: {} as FilterChoice,
    keepFilters(choice: FilterChoice) {
      this.filters = choice;
    },
    table: new PhotoTable({
      'a.jpg': { status: 'selected', albums: ['First', 'Family'], metrics: {} },
      'b.jpg': { status: 'ignored', albums: ['Family'], metrics: {} },
      'c.jpg': { status: 'pending', albums: [], metrics: {} },
    }),
  };
}

describe('album edits', () => {
  it('name the request of each direction', () => {
    const page = host();
    const rename = renameEdit(page, 'Family', 'Kin');
    expect(rename.forwardRequest()).toEqual({ action: 'rename', album_name: 'Family', new_name: 'Kin' });
    expect(reversed(rename).forwardRequest()).toEqual({ action: 'rename', album_name: 'Kin', new_name: 'Family' });
    const create = createEdit(page, 'Trip', '#333333');
    expect(create.forwardRequest()).toEqual({ action: 'create', album_name: 'Trip', color: '#333333' });
    expect(create.backwardRequest()).toEqual({ action: 'delete', album_name: 'Trip' });
  });

  it('put a deleted album back where it was, in its photos lists too', () => {
    const page = host();
    const remove = deleteEdit(page, 'Family');
    expect(remove.forwardRequest()).toEqual({ action: 'delete', album_name: 'Family' });
    expect(remove.forward()).toBe(true);
    expect(reversed(remove).forwardRequest()).toEqual({
      action: 'create',
      album_name: 'Family',
      color: '#222222',
      position: 1,
      members: [
        { path: 'a.jpg', at: 1 },
        { path: 'b.jpg', at: 0 },
      ],
    });
  });
});
