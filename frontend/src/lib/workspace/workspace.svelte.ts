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
  type Album,
  type KnownStatus,
  type StatusCounts,
} from './photo-table';
import { FilterIndex, type FilterChange, type FilterView } from './filter-index';
import {
  chipsOf,
  chooseOnly,
  isFiltering,
  NO_FILTERS,
  pruneChoice,
  removeOption,
  toggleOption,
  type Chip,
  type FilterChoice,
  type FilterSource,
} from './filters';
import { recallFilters, rememberFilters } from './kept-filters';
import { createEdit, deleteEdit, recolorEdit, renameEdit, reversed, type AlbumEdit } from './album-edits';
import { Choice } from './choice.svelte';
import { RejectMoves } from './reject-moves.svelte';
import { History, type Change, type Refused } from './history.svelte';
import {
  applyMark,
  described,
  effective,
  holds,
  MARKS,
  marksBefore,
  restoreMarks,
  undoing,
  wireChange,
  type Described,
  type Marked,
  type MarkChange,
} from './marks';
import { followProject } from './live';
import { SyncEngine, type Edit, type SyncHost } from './sync.svelte';
import type { View } from './view';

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
  // The filters in use, kept per project, and what they show with each option's count.
  filters = $state.raw<FilterChoice>(NO_FILTERS);
  filterView = $state.raw<FilterView>({ visible: new Int32Array(), counts: {}, totals: {}, options: {} });
  // Photos whose files left the shoot (lib/workspace/reject-moves.svelte.ts).
  movedCount = $state(0);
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
  private readonly filterIndex = new FilterIndex();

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
    this.filters = recallFilters(this.dir);
    this.showFiltered('files');
    this.recount();
    this.setFilters(pruneChoice(this.filters, this.filterView, this));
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
      this.showFiltered('files');
      this.recount();
      this.version++;
      this.setFilters(pruneChoice(this.filters, this.filterView, this));
    } catch {
      // The grid keeps its name order; nothing the person made is touched.
    }
  }

  setSort(sort: PhotoSort) {
    this.sort = sort;
    this.table.sortBy(sort);
    this.version++;
    this.showFiltered('none');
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

  // A click on a filter shows it alone among its kind; `add` (Ctrl/⌘-click, the filter
  // keys) adds it to the others of its kind or takes it out.
  chooseFilter(kind: string, key: string, add = false) {
    this.setFilters(add ? toggleOption(this.filters, kind, key) : chooseOnly(this.filters, kind, key));
  }

  removeFilter(kind: string, key: string) {
    this.setFilters(removeOption(this.filters, kind, key));
  }

  clearFilters() {
    this.setFilters(NO_FILTERS);
  }

  get filtering(): boolean {
    return isFiltering(this.filters);
  }

  get chips(): Chip[] {
    return chipsOf(this.filters, this.filterView, this);
  }

  // The blur threshold or the album colours changed: the counts and the shown photos follow.
  refilter() {
    this.showFiltered('none');
  }

  // What the filters read; `blurThreshold` and `factsRead` are read from here as well.
  get blurThreshold(): number {
    return settings.value.blur_threshold;
  }

  keepFilters(choice: FilterChoice) {
    if (choice === this.filters) return;
    this.filters = choice;
    rememberFilters(this.dir, choice);
  }

  private setFilters(choice: FilterChoice) {
    if (choice === this.filters) return;
    this.keepFilters(choice);
    this.showFiltered('none');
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
  markEach(marks: Mark[], sentence: (summary: string) => string = (summary) => summary) {
    const unique = [...new Map(marks.map((mark) => [mark.index, mark])).values()];
    const changes = this.undoable(unique.map(({ index, status }) => ({ index, mark: 'status', value: status })));
    if (!changes) return;
    const marked = changes.made.map((change) => String(change.value));
    if (!this.history.run(changes.change) || marked.length < 2) return;
    notices.undoable(sentence(markedSummary(marked)), () => this.tell(this.history.undoLatest(changes.change), true));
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
      if (this.positionOf(change.photo) < 0) this.clearFilters();
      this.moveTo(change.photo);
    }
    notices.info(t(undone ? 'history.undone' : 'history.redone', { what: change.describe(undone) }));
  }

  // Gives the photos the stars (0 takes them away), as one change that can be undone.
  rate(stars: number, targets = this.targets()) {
    this.changeMarks(targets.map((index) => ({ index, mark: 'rating', value: stars })));
  }

  // The changes that make a difference, as one change that can be undone.
  changeMarks(changes: MarkChange[]) {
    const made = this.undoable(changes);
    if (made) this.history.run(made.change);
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
    const action = member ? 'add' : 'remove';
    this.changeMarks(targets.map((index) => ({ index, mark: 'album', value: album, action })));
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
    this.showFiltered('records');
    this.setFilters(pruneChoice(this.filters, this.filterView, this));
    return true;
  }

  pageChanged() {
    this.photosChanged();
  }

  takePaired(photos: Record<string, PhotoRecord>) {
    this.table.takeRecords(photos);
    this.photosChanged();
  }

  takeRemote(photos: Record<string, PhotoRecord>, albums?: Record<string, AlbumRecord>) {
    this.addPhotos(photos);
    this.table.takeRecords(photos);
    if (albums) this.albums = albumsFromMap(albums);
    // The echo of this page's own change names only its photos: the filters take those alone.
    const changed = Object.keys(photos).map((path) => this.table.indexOf(path)).filter((index) => index >= 0);
    this.photosChanged(albums ? 'records' : changed);
    // An album another window deleted takes its filter along.
    if (albums) this.setFilters(pruneChoice(this.filters, this.filterView, this));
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
    this.showFiltered('files');
    if (this.cursor < 0 && this.visible.length > 0) this.moveTo(this.visible[0]);
    void this.readFacts();
  }

  // One change of the page, sent; false when the page no longer allows it.
  private send(edit: Edit): boolean {
    if (!edit.apply()) return false;
    this.photosChanged(this.photosOf(edit));
    this.sync.submit(edit);
    return true;
  }

  // The changes that make a difference now, as one change of the history: done and done
  // again by sending them, undone by sending what gives each photo back its marks.
  private undoable(changes: MarkChange[]): { change: Change; made: MarkChange[] } | null {
    const records = this.table.records;
    const made = effective(records, changes);
    if (made.length === 0) return null;
    const back = undoing(made, marksBefore(records, made));
    const change: Change = {
      do: (refused) => this.sendMarks(effective(records, made), refused),
      undo: (refused) => void this.sendMarks(effective(records, back), refused),
      photo: made[0].index,
      describe: (undone) => described(made, undone, this.named),
    };
    return { change, made };
  }

  // Marks, made on the page and sent in one request; false when there is nothing to send.
  // A refused change is put back where no later change replaced it.
  private sendMarks(changes: MarkChange[], refused: Refused): boolean {
    if (changes.length === 0) return false;
    const records = this.table.records;
    const indices = [...new Set(changes.map(({ index }) => index))];
    let before = new Map<number, Marked>();
    // Adding to an album that another window deleted meanwhile no longer fits.
    const fits = () =>
      changes.every((change) => change.mark !== 'album' || change.action === 'remove' || this.hasAlbumNamed(change.value));
    const album = changes.find((change) => change.mark === 'album')?.value;
    return this.send({
      request: { kind: 'marks', changes: changes.map((change) => wireChange(this.table.paths[change.index], change)) },
      context: MARKS[changes[0].mark].context,
      params: album === undefined ? { name: this.describe(indices) } : { name: this.describe(indices), album },
      apply: () => {
        if (!fits()) return false;
        before = marksBefore(records, changes);
        changes.forEach((change) => applyMark(records[change.index], change));
        return true;
      },
      revert: () => {
        for (const change of [...changes].reverse()) {
          if (holds(records[change.index], change)) restoreMarks(records[change.index], change, before.get(change.index)!);
        }
      },
      refused,
    });
  }

  // How the words about a change name its photos.
  private readonly named: Described = {
    name: (indices) => this.describe(indices),
    record: (index) => this.table.records[index],
  };

  private hasAlbumNamed(name: string): boolean {
    return this.albums.some((other) => other.name === name);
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

  // The photos an edit changes; a whole document may change any.
  private photosOf({ request }: Edit): FilterChange {
    const indices = (paths: string[]) => paths.map((path) => this.table.indexOf(path));
    switch (request.kind) {
      case 'marks':
        return indices(request.changes.map((change) => change.path));
      case 'burstClock':
      case 'clockOffset':
        return 'none';
      case 'albumMap':
      case 'document':
        return 'records';
    }
  }

  private describe(indices: number[]): string {
    return indices.length === 1 ? this.table.fileName(indices[0]) : String(indices.length);
  }

  // The counts of the whole shoot, filters or not, kept by the filters' index as it goes.
  private recount() {
    const { status, album } = this.filterView.totals;
    this.counts = { pending: status.pending, selected: status.selected, ignored: status.ignored };
    this.albumCounts = album;
    this.shown = this.table.shownCount;
    this.pairs = this.table.pairCount;
    this.movedCount = this.filterView.totals.moved.moved;
  }

  private photosChanged(change: FilterChange = 'records') {
    this.showFiltered(change);
    this.recount();
    this.version++;
  }

  private filterSource(): FilterSource {
    const { paths, records, facts, order, partner } = this.table;
    return { paths, records, facts, order, partner, albums: this.albums, blurThreshold: this.blurThreshold, factsRead: this.factsRead };
  }

  // Rebuilds the shown list when it changed; the choice keeps what it can of itself.
  private showFiltered(change: FilterChange) {
    const view = this.filterIndex.view(this.filterSource(), this.filters, change);
    this.filterView = view;
    if (view.visible === this.visible) return;
    this.visible = view.visible;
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
