// Follows the open project's stored document: a second window's (or tab's) marks, a job's
// results and a save reach this page as they are written, through one stream of
// server-sent events per page. The stream opens with the document's revision, so a page
// that reconnects after a gap knows whether it missed anything.
import type { AlbumRecord, PhotoRecord } from '../api/types';

export interface RemoteChange {
  revision: string;
  previous: string;
  // The changed photos' records; null when the whole document may have changed.
  photos: Record<string, PhotoRecord> | null;
  albums?: Record<string, AlbumRecord>;
}

export interface LiveHost {
  // The document's revision as the stream (re)opens.
  revisionIs(revision: string): void;
  changed(change: RemoteChange): void;
}

// Starts following; the answer stops it.
export function followProject(dir: string, host: LiveHost): () => void {
  if (typeof EventSource === 'undefined') return () => {};
  const source = new EventSource(`/api/projects/events?${new URLSearchParams({ project_dir: dir })}`);
  const read = (event: Event) => JSON.parse((event as MessageEvent<string>).data);
  source.addEventListener('revision', (event) => host.revisionIs(read(event).revision));
  source.addEventListener('change', (event) => host.changed(read(event) as RemoteChange));
  return () => source.close();
}
