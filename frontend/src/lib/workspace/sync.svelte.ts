// Carries the page's changes to the backend. With auto-sync every change is sent at once, in
// the order made (a run of mark changes of any kinds waiting behind a slow request goes as
// one request, and so does a run of whole-document saves); a change of the album map or of
// the burst clock goes to its own endpoint. A change the backend refuses is put back on the
// page and reported. Without auto-sync the changes wait for Save, which sends the waiting
// marks and then writes the whole document. Marks always go through the backend's one
// request for them, which makes each change to the other file of a RAW+JPEG pair too: the
// page takes those records from its answer.
//
// A whole-document save names the revision of the document it started from. When the file
// has changed since (another window saved, a job wrote its results), the backend refuses it
// (409): the stored document is then read again, every change not yet stored is made again
// on it, and the save is sent once more. A change that no longer fits is dropped and named.
// The page's own photo changes move the revision on too: the page follows them when they
// were made over the revision it holds, so that they alone never make its save stale.
//
// Changes written by others (another window, a job) arrive on the live stream
// (lib/workspace/live.ts), in the order written, and are taken in once the page's own
// requests are answered: a photo change made over the revision the page holds updates
// those photos in place; a change the page cannot place (a whole save, a gap in the
// stream) reads the stored document again. A photo with a change of this page still on
// its way, or made after the other one, keeps this page's change, and the notice says so.
import { ApiError } from '../api/client';
import { api, type AlbumMapChange, type PhotoEdit, type StoredProject } from '../api/endpoints';
import type { AlbumRecord, CameraBody, PhotoChange, PhotoRecord, ProjectDocument } from '../api/types';
import { errorTitle, type ErrorContext } from '../errors';
import { t, type Params } from '../i18n/i18n.svelte';
import { notices } from '../notices.svelte';
import type { Refused } from './history.svelte';
import type { RemoteChange } from './live';

export type EditRequest =
  | { kind: 'marks'; changes: PhotoChange[] }
  | { kind: 'albumMap'; change: AlbumMapChange }
  | { kind: 'burstClock'; clock: 'file' | 'camera' }
  | { kind: 'clockOffset'; body: CameraBody; seconds: number | null }
  | { kind: 'document' };

// Kinds whose waiting changes go in one request.
const BATCHED_KINDS: EditRequest['kind'][] = ['marks', 'document'];

export interface Edit {
  request: EditRequest;
  context: ErrorContext;
  params: Params;
  // Makes the change on the page, again after the stored document was read anew; false
  // when the page no longer allows it.
  apply(): boolean;
  // Undoes the change on the page, where no later change has replaced it.
  revert(): void;
  // Told when the backend refused the change, after it was put back.
  refused?: Refused;
}

export interface SyncHost {
  readonly dir: string;
  autoSync(): boolean;
  // Resolves when a whole-document save may be sent (see lib/analysis/jobs.svelte.ts).
  wholeSaveReady(): Promise<void>;
  document(): ProjectDocument;
  saved(document: ProjectDocument): void;
  // Takes the stored document's marks, albums and metrics; false when its photos are not
  // the page's own (the folder was scanned anew).
  takeStored(stored: StoredProject): boolean;
  // Takes the records the backend answered for photos the page did not change itself: the
  // other files of RAW+JPEG pairs.
  takePaired(photos: Record<string, PhotoRecord>): void;
  // The page's photos changed: counts and filtered view follow.
  pageChanged(): void;
  // Takes records (and the album map) another writer stored.
  takeRemote(photos: Record<string, PhotoRecord>, albums?: Record<string, AlbumRecord>): void;
}

// How many of its own revisions a page remembers, to know their echo on the live stream.
const OWN_REVISIONS = 200;

// The stream names revisions bare; requests and answers as entity tags.
const tagOf = (revision: string) => `"${revision}"`;

// The stored document changed in a way the page cannot follow.
class Diverged extends Error {}

export class SyncEngine {
  sending = $state(0);
  unsaved = $state(0);
  saving = $state(false);
  lastSavedAt = $state<string | null>(null);

  private queue: Edit[] = [];
  private waiting: Edit[] = [];
  private draining = false;
  private idleWaiters: (() => void)[] = [];
  // Revisions this page wrote, and the photos of its changes not yet seen on the stream.
  private own: string[] = [];
  private unconfirmed = new Map<string, string[]>();
  private remoteSteps: Promise<void> = Promise.resolve();

  constructor(
    private readonly host: SyncHost,
    // The stored document's revision as the page last read or wrote it; null while unknown
    // (a save then goes without the check, as it always has).
    private revision: string | null = null,
  ) {}

  get busy(): boolean {
    return this.sending > 0 || this.saving;
  }

  submit(edit: Edit) {
    if (!this.host.autoSync()) {
      this.waiting.push(edit);
      this.unsaved = this.waiting.length;
      return;
    }
    this.queue.push(edit);
    this.sending = this.queue.length;
    void this.drain();
  }

  // Writes the whole document (the Save button, Ctrl+S, leaving with unsaved changes).
  async save(): Promise<boolean> {
    await this.idle();
    this.saving = true;
    try {
      await this.host.wholeSaveReady();
      const included = [...this.waiting];
      await this.sendMarks(included);
      const answer = await this.saveWhole(true, () => this.waiting);
      this.waiting = this.waiting.filter((edit) => !included.includes(edit));
      this.unsaved = this.waiting.length;
      this.lastSavedAt = (answer?.settings?.last_saved_at as string | undefined) ?? new Date().toISOString();
      return true;
    } catch (error) {
      notices.error('saveProject', this.explained(error), {}, () => void this.save());
      return false;
    } finally {
      this.saving = false;
    }
  }

  // Writes the page's document now (before an export reads the file).
  async saveNow(): Promise<void> {
    await this.idle();
    await this.saveWhole(false, () => this.waiting);
  }

  // Reads the stored document into the page once the changes on their way have landed,
  // after the backend changed it by itself (photos moved out of the shoot, a burst corrected).
  async readStoredNow(): Promise<void> {
    await this.idle();
    await this.reread();
  }

  // Drops the changes that were never saved, for leaving without saving.
  discard() {
    this.waiting = [];
    this.unsaved = 0;
  }

  // The live stream (re)opened at `revision`: a page that holds another one missed changes.
  remoteRevision(revision: string) {
    this.inOrder(async () => {
      const tag = tagOf(revision);
      if (this.revision !== null && tag !== this.revision && !this.own.includes(tag)) await this.reread();
    });
  }

  remoteChange(change: RemoteChange) {
    this.inOrder(() => this.takeChange(change));
  }

  idle(): Promise<void> {
    if (!this.draining) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private async drain() {
    if (this.draining) return;
    this.draining = true;
    while (this.queue.length > 0) {
      const batch = this.takeBatch();
      try {
        await this.send(batch);
      } catch (error) {
        for (const edit of [...batch].reverse()) edit.revert();
        this.host.pageChanged();
        batch.forEach((edit) => edit.refused?.());
        const first = batch[0];
        notices.error(first.context, this.explained(error), first.params);
      }
      this.sending = this.queue.length;
    }
    this.draining = false;
    this.idleWaiters.splice(0).forEach((resolve) => resolve());
  }

  // The first waiting edit, with every edit of the same kind right behind it that can share
  // its request.
  private takeBatch(): Edit[] {
    const kind = this.queue[0].request.kind;
    if (!BATCHED_KINDS.includes(kind)) return this.queue.splice(0, 1);
    let count = 1;
    while (count < this.queue.length && this.queue[count].request.kind === kind) count++;
    return this.queue.splice(0, count);
  }

  private async send(batch: Edit[]) {
    const request = batch[0].request;
    const dir = this.host.dir;
    if (request.kind === 'albumMap') this.follow(await api.changeAlbumMap(dir, request.change), []);
    else if (request.kind === 'burstClock') this.follow(await api.setBurstClock(dir, request.clock), []);
    else if (request.kind === 'clockOffset') this.follow(await api.setClockOffset(dir, request.body, request.seconds), []);
    else if (request.kind === 'document') await this.saveWhole(false, () => [...batch, ...this.queue]);
    else await this.sendMarks(batch);
  }

  // The marks of the edits, in their order, as one request; the records the backend made
  // besides the page's own (the pairs' other files) are taken from its answer.
  private async sendMarks(edits: Edit[]) {
    const changes = edits.flatMap((edit) => (edit.request.kind === 'marks' ? edit.request.changes : []));
    if (changes.length === 0) return;
    const answer = await api.changePhotos(this.host.dir, changes);
    const own = new Set(changes.map(({ path }) => path));
    this.follow(answer, [...new Set([...own, ...Object.keys(answer.photos ?? {})])]);
    const paired = Object.entries(answer.photos ?? {}).filter(([path]) => !own.has(path));
    if (paired.length > 0) this.host.takePaired(Object.fromEntries(paired));
  }

  // A change made over the revision the page holds leaves a document the page has seen
  // whole; over any other, the document holds changes the page has not seen, and its next
  // save must be refused.
  private follow(edit: PhotoEdit, paths: string[]) {
    if (edit.revision !== null) {
      this.remember(edit.revision);
      this.unconfirmed.set(edit.revision, paths);
    }
    if (edit.previous !== null && edit.previous === this.revision) this.revision = edit.revision;
  }

  private remember(revision: string | null) {
    if (revision === null) return;
    this.own.push(revision);
    if (this.own.length > OWN_REVISIONS) this.own.shift();
  }

  private inOrder(step: () => Promise<void>) {
    this.remoteSteps = this.remoteSteps
      .then(async () => {
        await this.idle();
        await step();
      })
      .catch((error) => notices.error('follow', this.explained(error)));
  }

  private async takeChange(change: RemoteChange) {
    const revision = tagOf(change.revision);
    const previous = tagOf(change.previous);
    const own = this.own.includes(revision);
    this.unconfirmed.delete(revision);
    const placed = change.photos !== null && (own || previous === this.revision || revision === this.revision);
    if (!placed) {
      if (!own && revision !== this.revision) await this.reread();
      return;
    }
    // This page's changes answered after this one, and those still waiting for Save, stand.
    const standing = new Set([...this.unconfirmed.values()].flat());
    for (const edit of this.waiting) for (const path of pathsOf(edit.request)) standing.add(path);
    const taken: Record<string, PhotoRecord> = {};
    const kept: string[] = [];
    for (const [path, record] of Object.entries(change.photos ?? {})) {
      if (standing.has(path)) kept.push(path);
      else taken[path] = record;
    }
    this.host.takeRemote(taken, change.albums);
    if (previous === this.revision) this.revision = revision;
    if (kept.length > 0 && !own) {
      const name = kept.length === 1 ? kept[0].slice(kept[0].lastIndexOf('/') + 1) : String(kept.length);
      notices.warning(t('sync.remoteConflict', { name }), t('sync.remoteConflictKept'));
    }
  }

  // Reads the stored document again, the changes waiting for Save made again on it.
  private async reread() {
    await this.catchUp(this.waiting, await api.storedDocument(this.host.dir));
  }

  // One whole-document save; on a revision conflict, once more on the stored document with
  // the `pending` changes made again.
  private async saveWhole(isManual: boolean, pending: () => Edit[]): Promise<ProjectDocument | undefined> {
    await this.host.wholeSaveReady();
    try {
      return await this.post(isManual);
    } catch (error) {
      if (!(error instanceof ApiError) || error.status !== 409) throw error;
    }
    await this.catchUp(pending(), await api.loadProject(this.host.dir));
    return await this.post(isManual);
  }

  private async post(isManual: boolean): Promise<ProjectDocument | undefined> {
    const { answer, revision } = await api.saveProject(this.host.document(), isManual, this.revision);
    this.remember(revision);
    this.revision = revision;
    this.host.saved(answer.data);
    return answer.data;
  }

  // Takes the stored document into the page and makes the pending changes again on it.
  private async catchUp(pending: Edit[], stored: StoredProject) {
    if (!this.host.takeStored(stored)) throw new Diverged();
    this.revision = stored.revision;
    const lost = pending.filter((edit) => !edit.apply());
    this.host.pageChanged();
    if (lost.length === 0) return;
    this.queue = this.queue.filter((edit) => !lost.includes(edit));
    this.waiting = this.waiting.filter((edit) => !lost.includes(edit));
    this.unsaved = this.waiting.length;
    for (const edit of lost) {
      edit.refused?.();
      notices.warning(errorTitle(edit.context, edit.params), t('sync.conflictLost'));
    }
  }

  private explained(error: unknown): unknown {
    return error instanceof Diverged ? new Error(t('sync.diverged')) : error;
  }
}

// The photos a change names; none for a whole-document change.
function pathsOf(request: EditRequest): string[] {
  return request.kind === 'marks' ? request.changes.map((change) => change.path) : [];
}
