// One open project: its photos, what is shown (filter, view), where the person is (cursor and
// multi-selection) and every change they make. Changes land on the page first and go to the
// backend through the sync engine.
import { Analysis } from '../analysis/analysis.svelte';
import type { BurstClock } from '../analysis/endpoints';
import type { AnalysisHost } from '../analysis/host';
import type { Mark } from '../analysis/keep-best';
import type { AlbumRecord, CameraBody, ClockOffset, ProjectDetails, ProjectDocument, PhotoRecord } from '../api/types';
import { paletteColor } from '../palette';
import { t, tn } from '../i18n/i18n.svelte';
import { notices } from '../notices.svelte';
import { settings } from '../settings.svelte';
import { bodyOf, factsApi, sameBody, shotSeconds, type PhotoSort } from '../shoot/facts';
import {
  albumMap,
  albumsFromMap,
  PhotoTable,
  ratingOf,
  setRating,
  statusKey,
  type Album,
  type Filter,
  type KnownStatus,
  type StatusCounts,
} from './photo-table';
import { createEdit, deleteEdit, recolorEdit, renameEdit, reversed, type AlbumEdit } from './album-edits';
import { Choice } from './choice.svelte';
import { RejectMoves } from './reject-moves.svelte';
import { History, type Change, type Refused } from './history.svelte';
import { followProject } from './live';
import { SyncEngine, type Edit, type SyncHost } from './sync.svelte';
import type { View } from './view';

// Beyond this many photos an album change is sent as one batch instead of one request per
// photo.
const ALBUM_REQUESTS_LIMIT = 50;

export class Workspace implements SyncHost, AnalysisHost {
  readonly dir: string;
  readonly table: PhotoTable;
  readonly sync: SyncEngine;
  readonly history = new History();
  readonly folderExists: boolean;
  readonly analysis: Analysis;
  readonly rejects: RejectMoves;
  name = $state('');
  albums = $state.raw<Album[]>([]);
  version = $state(0);
  counts = $state.raw<StatusCounts>({ pending: 0, selected: 0, ignored: 0 });
  albumCounts = $state.raw<Record<string, number>>({});
  // How many photos have at least 1, 2, ... 5 stars.
  ratingCounts = $state.raw<number[]>([]);
  // Photos whose files left the shoot (lib/workspace/reject-moves.svelte.ts).
  movedCount = $state(0);
  filter = $state.raw<Filter>({ kind: 'all' });
  visible = $state.raw<Int32Array>(new Int32Array());
  readonly choice = new Choice();
  view = $state<View>('grid');
  // By capture time once the files have been read and any has one; else by name.
  sort = $state<PhotoSort>('name');
  // Photos as the person sees them (a RAW+JPEG pair is one) and how many are pairs.
  shown = $state(0);
  pairs = $state(0);
  factsRead = $state(false);
  // The loupe's side panel of camera facts (key I).
  infoShown = $state(false);
  private clock = $state<BurstClock>('camera');
  // Seconds each camera body's clock is moved by, the project's own (services/metadata/timeline_time).
  clockOffsets = $state<ClockOffset[]>([]);

  private createdAt: string | null;
  private projectSettings: Record<string, unknown>;

  constructor(details: ProjectDetails & { revision?: string | null }, lastViewed: string[]) {
    this.dir = details.source_directory;
    this.name = details.project_name;
    this.createdAt = details.created_at ?? null;
    this.projectSettings = { ...details.settings };
    this.clock = this.projectSettings.burst_time_source === 'file' ? 'file' : 'camera';
    this.clockOffsets = details.clock_offsets ?? [];
    this.folderExists = details.source_dir_exists !== false;
    this.table = new PhotoTable(details.photos ?? {});
    this.albums = albumsFromMap(details.albums ?? {});
    this.sync = new SyncEngine(this, details.revision ?? null);
    this.analysis = new Analysis(this);
    this.rejects = new RejectMoves(this);
    this.recount();
    this.showFiltered();
    const restored = lastViewed.map((path) => this.table.indexOf(path)).find((index) => index >= 0);
    this.moveTo(restored ?? this.visible[0] ?? -1);
  }

  // Capture times, camera facts and pairs, read from the photo files once the grid shows;
  // until then (or when they cannot be had) the grid stays in name order.
  // One read at a time; photos that join meanwhile are read by one more.
  readFacts(): Promise<void> {
    if (this.factsReading) {
      this.factsStale = true;
      return this.factsReading;
    }
    this.factsReading = this.readFactsOnce().finally(() => {
      this.factsReading = null;
      if (this.factsStale) {
        this.factsStale = false;
        void this.readFacts();
      }
    });
    return this.factsReading;
  }

  private factsReading: Promise<void> | null = null;
  private factsStale = false;

  // The first read shows the photos by capture time when any has one; later reads keep the
  // order the person chose.
  private async readFactsOnce() {
    try {
      const facts = await factsApi.shootFacts(this.dir);
      this.table.takeFacts(facts, this.sort);
      if (!this.factsRead && this.table.hasCaptureTimes()) this.table.sortBy((this.sort = 'capture'));
      this.factsRead = true;
      this.recount();
      this.version++;
      this.showFiltered();
    } catch {
      // The grid keeps its name order; nothing the person made is touched.
    }
  }

  setSort(sort: PhotoSort) {
    this.sort = sort;
    this.table.sortBy(sort);
    this.version++;
    this.showFiltered();
  }

  // The burst grouping's clock, the project's own choice, kept in its settings.
  get burstClock(): BurstClock {
    return this.clock;
  }

  setBurstClock(clock: BurstClock) {
    const before = this.burstClock;
    this.send({
      request: { kind: 'burstClock', clock },
      context: 'saveProject',
      params: {},
      apply: () => ((this.projectSettings.burst_time_source = this.clock = clock), true),
      revert: () => void (this.projectSettings.burst_time_source = this.clock = before),
    });
  }

  // The seconds a body's clock is moved by (none takes its offset away). Once stored, the
  // facts are read again: their timeline times place the body's photos in the grid.
  clockOffsetOf(body: CameraBody): number {
    return this.clockOffsets.find((offset) => sameBody(offset, body))?.seconds ?? 0;
  }

  async setClockOffset(body: CameraBody, seconds: number | null) {
    const before = this.clockOffsets;
    const others = before.filter((offset) => !sameBody(offset, body));
    this.send({
      request: { kind: 'clockOffset', body, seconds },
      context: 'saveProject',
      params: {},
      apply: () => ((this.clockOffsets = seconds === null ? others : [...others, { ...body, seconds }]), true),
      revert: () => void (this.clockOffsets = before),
    });
    await this.sync.idle();
    await this.readFacts();
  }

  // The offset that puts `photo`'s body at the moment `reference` (of another body) shows:
  // both were taken at the same moment.
  async matchClocks(photo: number, reference: number) {
    const facts = this.table.facts[photo];
    const other = this.table.facts[reference];
    const body = facts && bodyOf(facts);
    if (!body || !other || facts.capture_seconds == null) return;
    const target = shotSeconds(other);
    if (target == null) return;
    await this.setClockOffset(body, target - facts.capture_seconds);
  }

  // --- what is shown -------------------------------------------------------------------

  get total(): number {
    return this.shown;
  }

  positionOf(index: number): number {
    return this.choice.positionOf(index);
  }

  record(index: number): PhotoRecord {
    return this.table.records[index];
  }

  setFilter(filter: Filter) {
    this.filter = filter;
    this.showFiltered();
  }

  isFilter(filter: Filter): boolean {
    const current = this.filter;
    if (current.kind !== filter.kind) return false;
    if (current.kind === 'status' && filter.kind === 'status') return current.status === filter.status;
    if (current.kind === 'album' && filter.kind === 'album') return current.name === filter.name;
    if (current.kind === 'quality' && filter.kind === 'quality') return current.quality === filter.quality;
    if (current.kind === 'rating' && filter.kind === 'rating') return current.atLeast === filter.atLeast;
    return true;
  }

  // --- where the person is -------------------------------------------------------------

  get cursor(): number {
    return this.choice.cursor;
  }

  get chosen(): Set<number> {
    return this.choice.chosen;
  }

  moveTo(index: number, extend = false) {
    this.choice.moveTo(index, extend);
  }

  moveBy(delta: number, extend = false) {
    this.choice.moveBy(delta, extend);
  }

  moveToEdge(last: boolean, extend = false) {
    this.choice.moveToEdge(last, extend);
  }

  click(index: number, modifiers: { shift: boolean; toggle: boolean }) {
    this.choice.click(index, modifiers);
  }

  chooseAll() {
    this.choice.chooseAll();
  }

  clearChoice() {
    this.choice.clearChoice();
  }

  targets(): number[] {
    return this.choice.targets();
  }

  currentPath(): string | null {
    return this.cursor >= 0 ? this.table.paths[this.cursor] : null;
  }

  // --- marks ---------------------------------------------------------------------------

  mark(status: KnownStatus) {
    const targets = this.targets();
    if (targets.length === 0) return;
    const marked = this.cursor;
    this.markEach(targets.map((index) => ({ index, status })));
    this.advanceFrom(targets, marked);
  }

  // Stars from the keyboard, which move on like a mark.
  rateChosen(stars: number) {
    const targets = this.targets();
    const rated = this.cursor;
    this.rate(stars, targets);
    this.advanceFrom(targets, rated);
  }

  // With auto-advance, a mark of one photo moves the cursor on to the next; a photo that left
  // the filtered view has already given its place to the next one.
  private advanceFrom(targets: number[], marked: number) {
    if (targets.length === 1 && settings.value.auto_advance && this.cursor === marked) this.moveBy(1);
  }

  // Gives each photo its own mark, sent as one change that can be undone; the cursor stays
  // where it is. A change of several photos says so, with an Undo: "3 photos ignored", or the
  // caller's sentence around that summary.
  // The RAW half of a pair takes its JPEG's mark in the same change.
  markEach(marks: Mark[], sentence: (summary: string) => string = (summary) => summary) {
    const records = this.table.records;
    const partner = this.table.partner;
    const paired = marks.flatMap((mark) => (partner[mark.index] >= 0 ? [mark, { ...mark, index: partner[mark.index] }] : [mark]));
    const unique = [...new Map(paired.map((mark) => [mark.index, mark])).values()];
    const changed = unique.filter(({ index, status }) => records[index].status !== status);
    if (changed.length === 0) return;
    const indices = changed.map(({ index }) => index);
    const before = indices.map((index) => records[index].status);
    const after = changed.map(({ status }) => status);
    const seen = changed.filter(({ index }) => !this.table.isRawHalf(index));
    const shown = seen.map(({ index }) => index);
    const change: Change = {
      do: (refused) => this.sendStatuses(indices, after, refused),
      undo: (refused) => void this.sendStatuses(indices, before, refused),
      photo: shown[0],
      describe: (undone) => {
        if (shown.length !== 1) return tn('history.marks', shown.length);
        const status = records[shown[0]].status;
        return t(undone ? 'history.markBack' : 'history.markTo', { name: this.table.fileName(shown[0]), status: t(statusKey(status)) });
      },
    };
    if (!this.history.run(change) || seen.length < 2) return;
    notices.undoable(sentence(markedSummary(seen.map(({ status }) => status))), () => this.tell(this.history.undoLatest(change), true));
  }

  // Ctrl+Z and Ctrl+Shift+Z: each says what it did and brings its photo into view.
  undo() {
    this.tell(this.history.undo(), true);
  }

  redo() {
    this.tell(this.history.redo(), false);
  }

  private tell(change: Change | null, undone: boolean) {
    if (!change) {
      notices.info(t(undone ? 'history.nothingToUndo' : 'history.nothingToRedo'));
      return;
    }
    if (change.photo !== undefined) {
      if (this.positionOf(change.photo) < 0) this.setFilter({ kind: 'all' });
      this.moveTo(change.photo);
    }
    notices.info(t(undone ? 'history.undone' : 'history.redone', { what: change.describe(undone) }));
  }

  // Gives the photos the stars (0 takes them away), as one change that can be undone.
  rate(stars: number, targets = this.targets()) {
    const records = this.table.records;
    const indices = targets.filter((index) => ratingOf(records[index]) !== stars);
    if (indices.length === 0) return;
    const before = indices.map((index) => ratingOf(records[index]));
    this.history.run({
      do: (refused) => this.sendRatings(indices, indices.map(() => stars), refused),
      undo: (refused) => void this.sendRatings(indices, before, refused),
      photo: indices[0],
      describe: () => t('history.stars', { name: this.describe(indices) }),
    });
  }

  // Puts the photos in the album, or takes them all out when every one is in it already.
  toggleAlbum(album: string) {
    const targets = this.targets();
    if (targets.length === 0) return;
    const inAlbum = (index: number) => this.table.records[index].albums.includes(album);
    this.setAlbum(targets, album, !targets.every(inAlbum));
  }

  // Putting a photo in an album selects it; undoing takes it out and gives it back its mark.
  setAlbum(targets: number[], album: string, member: boolean) {
    const records = this.table.records;
    const affected = this.table.withPartners(targets).filter((index) => records[index].albums.includes(album) !== member);
    if (affected.length === 0) return;
    const before = new Map(affected.map((index) => [index, records[index].status]));
    const shown = affected.filter((index) => !this.table.isRawHalf(index));
    this.history.run({
      photo: shown[0],
      describe: () => t('history.album', { name: this.describe(shown), album }),
      do: (refused) => this.sendMembership(affected, album, member, refused),
      undo: (refused) => {
        this.sendMembership(affected, album, !member, refused);
        const marked = affected.filter((index) => records[index].status !== before.get(index));
        this.sendStatuses(marked, marked.map((index) => before.get(index)!), refused);
      },
    });
  }

  // --- albums themselves (each change to its own endpoint) ------------------------------

  createAlbum(name: string, color = paletteColor(this.albums.length)) {
    this.editAlbums(createEdit(this, name, color));
  }

  recolorAlbum(name: string, color: string) {
    this.editAlbums(recolorEdit(this, name, color));
  }

  renameAlbum(from: string, to: string) {
    this.editAlbums(renameEdit(this, from, to));
  }

  deleteAlbum(name: string) {
    this.editAlbums(deleteEdit(this, name));
  }

  hasAlbum(name: string): boolean {
    const wanted = name.toLowerCase();
    return this.albums.some((album) => album.name.toLowerCase() === wanted);
  }

  // --- the document, for whole saves ---------------------------------------------------

  document(): ProjectDocument {
    return {
      source_directory: this.dir,
      project_name: this.name,
      created_at: this.createdAt,
      settings: { ...this.projectSettings, last_viewed_photo: this.currentPath() },
      albums: albumMap(this.albums),
      photos: this.table.toDocument(),
      clock_offsets: this.clockOffsets,
    };
  }

  saved(document: ProjectDocument | undefined) {
    if (document?.settings) this.projectSettings = { ...document.settings };
  }

  takeStored(stored: ProjectDetails): boolean {
    const photos = stored.photos ?? {};
    if (!this.table.paths.every((path) => path in photos)) return false;
    this.addPhotos(photos);
    this.table.takeRecords(photos);
    this.albums = albumsFromMap(stored.albums ?? {});
    this.name = stored.project_name;
    this.createdAt = stored.created_at ?? null;
    this.projectSettings = { ...stored.settings };
    this.clockOffsets = stored.clock_offsets ?? [];
    const filter = this.filter;
    if (filter.kind === 'album' && !this.albums.some((album) => album.name === filter.name)) {
      this.filter = { kind: 'all' };
    }
    return true;
  }

  pageChanged() {
    this.photosChanged();
    this.showFiltered();
  }

  takeRemote(photos: Record<string, PhotoRecord>, albums?: Record<string, AlbumRecord>) {
    this.addPhotos(photos);
    this.table.takeRecords(photos);
    if (albums) this.albums = albumsFromMap(albums);
    this.photosChanged();
  }

  // Follows the stored document while the project is open; the answer stops.
  followStored(): () => void {
    return followProject(this.dir, {
      revisionIs: (revision) => this.sync.remoteRevision(revision),
      changed: (change) => this.sync.remoteChange(change),
    });
  }

  autoSync(): boolean {
    return settings.value.auto_sync;
  }

  wholeSaveReady(): Promise<void> {
    return this.analysis.jobs.wholeSaveReady();
  }

  // The metrics a job stored, taken into the page; marks and albums stay the page's own.
  takeMetrics(photos: Record<string, PhotoRecord>) {
    this.table.records.forEach((record, index) => {
      const stored = photos[this.table.paths[index]]?.metrics;
      if (stored && typeof stored === 'object') record.metrics = stored;
    });
    this.photosChanged();
  }

  // --- inner workings ------------------------------------------------------------------

  // Photos the document gained after the page read it (an import from a card filling the
  // project) join the grid; their capture times and pairs are read once they are in.
  private addPhotos(photos: Record<string, PhotoRecord>) {
    if (this.table.add(photos).length === 0) return;
    this.showFiltered();
    if (this.cursor < 0 && this.visible.length > 0) this.moveTo(this.visible[0]);
    void this.readFacts();
  }

  // One change of the page, sent; false when the page no longer allows it.
  private send(edit: Edit): boolean {
    if (!edit.apply()) return false;
    this.photosChanged();
    this.sync.submit(edit);
    return true;
  }

  private sendStatuses(indices: number[], statuses: string[], refused: Refused): boolean {
    if (indices.length === 0) return false;
    const records = this.table.records;
    const from = indices.map((index) => records[index].status);
    return this.send({
      request: {
        kind: 'status',
        changes: indices.map((index, k) => ({ path: this.table.paths[index], status: statuses[k] })),
      },
      context: 'markPhoto',
      params: { name: this.describe(indices) },
      apply: () => {
        indices.forEach((index, k) => (records[index].status = statuses[k]));
        return true;
      },
      revert: () => {
        indices.forEach((index, k) => {
          if (records[index].status === statuses[k]) records[index].status = from[k];
        });
      },
      refused,
    });
  }

  private sendRatings(indices: number[], ratings: number[], refused: Refused): boolean {
    const records = this.table.records;
    const from = indices.map((index) => ratingOf(records[index]));
    return this.send({
      request: {
        kind: 'rating',
        changes: indices.map((index, k) => ({ path: this.table.paths[index], rating: ratings[k] })),
      },
      context: 'ratePhoto',
      params: { name: this.describe(indices) },
      apply: () => {
        indices.forEach((index, k) => setRating(records[index], ratings[k]));
        return true;
      },
      revert: () => {
        indices.forEach((index, k) => {
          if (ratingOf(records[index]) === ratings[k]) setRating(records[index], from[k]);
        });
      },
      refused,
    });
  }

  // Album membership goes photo by photo through the album endpoint, or as one document
  // save for many photos.
  private sendMembership(indices: number[], album: string, member: boolean, refused: Refused): boolean {
    const records = this.table.records;
    const affected = indices.filter((index) => records[index].albums.includes(album) !== member);
    if (affected.length === 0) return false;
    const snapshots = affected.map((index) => ({ status: records[index].status, albums: [...records[index].albums] }));
    const applyOne = (index: number) => {
      const record = records[index];
      const at = record.albums.indexOf(album);
      if (member && at < 0) record.albums.push(album);
      if (member) record.status = 'selected';
      if (!member && at >= 0) record.albums.splice(at, 1);
    };
    const revertOne = (index: number, k: number) => {
      if (records[index].albums.includes(album) !== member) return;
      records[index].albums = snapshots[k].albums;
      records[index].status = snapshots[k].status;
    };
    // Adding to an album that another window deleted meanwhile no longer fits.
    const fits = () => !member || this.albums.some((other) => other.name === album);
    if (affected.length > ALBUM_REQUESTS_LIMIT) {
      return this.send({
        request: {
          kind: 'albums',
          paths: affected.map((index) => this.table.paths[index]),
          album,
          action: member ? 'add' : 'remove',
        },
        context: 'album',
        params: { name: this.describe(affected), album },
        apply: () => fits() && (affected.forEach(applyOne), true),
        revert: () => affected.forEach(revertOne),
        refused,
      });
    }
    affected.forEach((index, k) =>
      this.send({
        request: { kind: 'album', path: this.table.paths[index], album, action: member ? 'add' : 'remove' },
        context: 'album',
        params: { name: this.table.fileName(index), album },
        apply: () => fits() && (applyOne(index), true),
        revert: () => revertOne(index, k),
        refused,
      }),
    );
    return true;
  }

  private editAlbums(edit: AlbumEdit) {
    const send = (change: AlbumEdit, refused: Refused) =>
      this.send({
        request: { kind: 'albumMap', change: change.forwardRequest() },
        context: 'albumEdit',
        params: { album: change.album },
        apply: change.forward,
        revert: () => void change.backward(),
        refused,
      });
    this.history.run({
      do: (refused) => send(edit, refused),
      undo: (refused) => void send(reversed(edit), refused),
      describe: () => t('history.albumEdit', { album: edit.album }),
    });
  }

  private describe(indices: number[]): string {
    return indices.length === 1 ? this.table.fileName(indices[0]) : String(indices.length);
  }

  private recount() {
    const counts = this.table.counts();
    this.counts = counts.status;
    this.albumCounts = counts.albums;
    this.ratingCounts = counts.ratings;
    this.shown = this.table.shownCount;
    this.pairs = this.table.pairCount;
    this.movedCount = this.table.movedCount();
  }

  private photosChanged() {
    this.recount();
    this.version++;
    if (this.filter.kind !== 'all') this.showFiltered();
  }

  // Rebuilds the shown list; the choice keeps what it can of itself.
  private showFiltered() {
    this.visible = this.table.filtered(this.filter);
    this.choice.show(this.visible, this.table.size);
  }
}

// "3 photos ignored, 1 photo selected": what a change of several marks did.
const SUMMARY_ORDER: KnownStatus[] = ['ignored', 'selected', 'pending'];

function markedSummary(statuses: string[]): string {
  const counts = new Map<string, number>();
  for (const status of statuses) counts.set(status, (counts.get(status) ?? 0) + 1);
  return SUMMARY_ORDER.filter((status) => counts.has(status))
    .map((status) => tn(`toast.${status}`, counts.get(status)!))
    .join(', ');
}
