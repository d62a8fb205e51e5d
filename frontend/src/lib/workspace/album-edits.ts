// Changes of the album map itself (create, recolour, rename, delete), each with its way
// back and the request that makes each direction in the stored document. Each
// direction answers false when the page no longer allows it (the album is gone, or the new
// name is taken), which happens when the change is made again on a project that another
// window changed meanwhile.
import type { AlbumMapChange } from '../api/endpoints';
import { removeOption, renameOption, type FilterChoice } from './filters';
import type { Album, PhotoTable } from './photo-table';

export interface AlbumHost {
  albums: Album[];
  readonly filters: FilterChoice;
  // Takes the filters an album edit renamed or dropped; the edit's own redraw applies them.
  keepFilters(choice: FilterChoice): void;
  readonly table: PhotoTable;
}

export interface AlbumEdit {
  // The album named in messages about the change.
  album: string;
  forward(): boolean;
  backward(): boolean;
  // Asked after the other direction has been made, when there is one.
  forwardRequest(): AlbumMapChange;
  backwardRequest(): AlbumMapChange;
}

const exists = (host: AlbumHost, name: string) => host.albums.some((album) => album.name === name);

export function reversed(edit: AlbumEdit): AlbumEdit {
  return {
    album: edit.album,
    forward: edit.backward,
    backward: edit.forward,
    forwardRequest: edit.backwardRequest,
    backwardRequest: edit.forwardRequest,
  };
}

export function createEdit(host: AlbumHost, name: string, color: string): AlbumEdit {
  return {
    album: name,
    forward() {
      if (exists(host, name)) return false;
      host.albums = [...host.albums, { name, record: { color } }];
      return true;
    },
    backward() {
      if (!exists(host, name)) return false;
      host.albums = host.albums.filter((album) => album.name !== name);
      return true;
    },
    forwardRequest: () => ({ action: 'create', album_name: name, color }),
    backwardRequest: () => ({ action: 'delete', album_name: name }),
  };
}

export function recolorEdit(host: AlbumHost, name: string, color: string): AlbumEdit {
  const before = host.albums.find((album) => album.name === name)?.record.color ?? color;
  const paint = (to: string) => () => {
    if (!exists(host, name)) return false;
    host.albums = host.albums.map((album) =>
      album.name === name ? { name, record: { ...album.record, color: to } } : album,
    );
    return true;
  };
  return {
    album: name,
    forward: paint(color),
    backward: paint(before),
    forwardRequest: () => ({ action: 'recolor', album_name: name, color }),
    backwardRequest: () => ({ action: 'recolor', album_name: name, color: before }),
  };
}

export function renameEdit(host: AlbumHost, from: string, to: string): AlbumEdit {
  return {
    album: to,
    forward: () => renameEverywhere(host, from, to),
    backward: () => renameEverywhere(host, to, from),
    forwardRequest: () => ({ action: 'rename', album_name: from, new_name: to }),
    backwardRequest: () => ({ action: 'rename', album_name: to, new_name: from }),
  };
}

// Deleting takes the album out of every photo; the way back puts it at its place again,
// in the photos' lists too.
export function deleteEdit(host: AlbumHost, name: string): AlbumEdit {
  let removed: { album: Album; position: number; members: { index: number; at: number }[] } | null = null;
  return {
    album: name,
    forward() {
      const position = host.albums.findIndex((album) => album.name === name);
      if (position < 0) return false;
      const members: { index: number; at: number }[] = [];
      host.table.records.forEach((record, index) => {
        const at = record.albums.indexOf(name);
        if (at < 0) return;
        members.push({ index, at });
        record.albums.splice(at, 1);
      });
      removed = { album: host.albums[position], position, members };
      host.albums = host.albums.filter((album) => album.name !== name);
      host.keepFilters(removeOption(host.filters, 'album', name));
      return true;
    },
    backward() {
      if (!removed || exists(host, name)) return false;
      const albums = [...host.albums];
      albums.splice(Math.min(removed.position, albums.length), 0, removed.album);
      host.albums = albums;
      for (const { index, at } of removed.members) {
        const list = host.table.records[index].albums;
        if (!list.includes(name)) list.splice(Math.min(at, list.length), 0, name);
      }
      return true;
    },
    forwardRequest: () => ({ action: 'delete', album_name: name }),
    backwardRequest: () => ({
      action: 'create',
      album_name: name,
      color: String(removed?.album.record.color ?? ''),
      position: removed?.position,
      members: (removed?.members ?? []).map(({ index, at }) => ({ path: host.table.paths[index], at })),
    }),
  };
}

function renameEverywhere(host: AlbumHost, from: string, to: string): boolean {
  if (!exists(host, from) || exists(host, to)) return false;
  host.albums = host.albums.map((album) => (album.name === from ? { name: to, record: album.record } : album));
  for (const record of host.table.records) {
    const at = record.albums.indexOf(from);
    if (at >= 0) record.albums[at] = to;
  }
  host.keepFilters(renameOption(host.filters, 'album', from, to));
  return true;
}
