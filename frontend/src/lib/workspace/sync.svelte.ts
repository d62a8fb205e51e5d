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
import { ApiError } from '../api/client';
import { api, type AlbumMapChange, type PhotoEdit, type StoredProject } from '../api/endpoints';
import type { PhotoChange, PhotoRecord, ProjectDocument } from '../api/types';
import { errorTitle, type ErrorContext } from '../errors';
import { t, type Params } from '../i18n/i18n.svelte';
import { notices } from '../notices.svelte';
import type { Refused } from './history.svelte';

export type EditRequest =
  | { kind: 'marks'; changes: PhotoChange[] }
  | { kind: 'albumMap'; change: AlbumMapChange }
  | { kind: 'burstClock'; clock: 'file' | 'camera' }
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
}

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

  // Drops the changes that were never saved, for leaving without saving.
  discard() {
    this.waiting = [];
    this.unsaved = 0;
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
    if (request.kind === 'albumMap') this.follow(await api.changeAlbumMap(dir, request.change));
    else if (request.kind === 'burstClock') this.follow(await api.setBurstClock(dir, request.clock));
    else if (request.kind === 'document') await this.saveWhole(false, () => [...batch, ...this.queue]);
    else await this.sendMarks(batch);
  }

  // The marks of the edits, in their order, as one request; the records the backend made
  // besides the page's own (the pairs' other files) are taken from its answer.
  private async sendMarks(edits: Edit[]) {
    const changes = edits.flatMap((edit) => (edit.request.kind === 'marks' ? edit.request.changes : []));
    if (changes.length === 0) return;
    const answer = await api.changePhotos(this.host.dir, changes);
    this.follow(answer);
    const own = new Set(changes.map(({ path }) => path));
    const paired = Object.entries(answer.photos ?? {}).filter(([path]) => !own.has(path));
    if (paired.length > 0) this.host.takePaired(Object.fromEntries(paired));
  }

  // A change made over the revision the page holds leaves a document the page has seen
  // whole; over any other, the document holds changes the page has not seen, and its next
  // save must be refused.
  private follow(edit: PhotoEdit) {
    if (edit.previous !== null && edit.previous === this.revision) this.revision = edit.revision;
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
    await this.catchUp(pending());
    return await this.post(isManual);
  }

  private async post(isManual: boolean): Promise<ProjectDocument | undefined> {
    const { answer, revision } = await api.saveProject(this.host.document(), isManual, this.revision);
    this.revision = revision;
    this.host.saved(answer.data);
    return answer.data;
  }

  // Reads the stored document into the page and makes the pending changes again on it.
  private async catchUp(pending: Edit[]) {
    const stored = await api.loadProject(this.host.dir);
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
