// The burst view's model: the project's burst groups (computed by the backend from capture
// times and likeness), where the person is among them, and keeping the best shots.
import { tn } from '../i18n/i18n.svelte';
import { notices } from '../notices.svelte';
import { settings } from '../settings.svelte';
import { jobsApi, type PhotoGroup } from './endpoints';
import type { AnalysisHost } from './host';
import type { Jobs } from './jobs.svelte';
import { keepBestOf, type KeptBest } from './keep-best';
import { isBestShot } from './quality';

export interface BurstSpot {
  group: number;
  member: number;
}

// The burst groups of an all-photos answer as photo indices; a path the page does not know
// (the file changed since the page loaded) is left out, and a group needs two photos.
export function burstGroups(groups: PhotoGroup[], indexOf: (path: string) => number): number[][] {
  return groups
    .filter((group) => group.is_burst)
    .map((group) => group.paths.map(indexOf).filter((index) => index >= 0))
    .filter((members) => members.length >= 2);
}

export class Bursts {
  groups = $state.raw<number[][]>([]);
  state = $state<'unread' | 'reading' | 'ready' | 'failed'>('unread');
  at = $state.raw<BurstSpot>({ group: 0, member: 0 });
  // Photos put aside with Ctrl/⌘-click, to be compared.
  picked = $state.raw<number[]>([]);

  // The best-shot run whose groups are shown; a later run reads them again.
  private readRun = -1;
  private askedForBest = false;

  constructor(
    private readonly host: AnalysisHost,
    private readonly jobs: Jobs,
  ) {}

  get current(): number {
    return this.groups[this.at.group]?.[this.at.member] ?? -1;
  }

  get photoCount(): number {
    return this.groups.reduce((sum, group) => sum + group.length, 0);
  }

  bestOf(group: number): number {
    return this.groups[group]?.find((index) => isBestShot(this.host.record(index).metrics)) ?? -1;
  }

  // Shows the burst view. A project whose best shots were never picked gets them picked
  // first (once per opening); the groups are read again after every best-shot run.
  async open() {
    const { host, jobs } = this;
    host.view = 'bursts';
    const anyBest = host.table.records.some((record) => isBestShot(record.metrics));
    if (!anyBest && !this.askedForBest && !jobs.running) {
      this.askedForBest = true;
      await jobs.startClustering();
    }
    if (this.state !== 'ready' || this.readRun !== jobs.clusterRuns) await this.read();
  }

  // Runs the best-shot job again and shows its groups.
  async findBest() {
    await this.jobs.startClustering();
    await this.read();
  }

  async read() {
    const { host } = this;
    const run = this.jobs.clusterRuns;
    this.state = 'reading';
    try {
      // A RAW+JPEG pair shows as its JPEG; the RAW half follows every mark of it.
      const shown = (path: string) => {
        const index = host.table.indexOf(path);
        return index >= 0 && host.table.isRawHalf(index) ? -1 : index;
      };
      this.groups = burstGroups(await jobsApi.allGroups(host.dir, host.burstClock), shown);
      this.readRun = run;
      this.state = 'ready';
      this.picked = this.picked.filter((index) => this.groups.some((group) => group.includes(index)));
      this.moveTo(Math.min(this.at.group, this.groups.length - 1), this.at.member);
    } catch (error) {
      this.state = 'failed';
      notices.error('bursts', error);
    }
  }

  moveTo(group: number, member = 0) {
    if (this.groups.length === 0) {
      this.at = { group: 0, member: 0 };
      return;
    }
    const g = Math.min(Math.max(group, 0), this.groups.length - 1);
    this.at = { group: g, member: Math.min(Math.max(member, 0), this.groups[g].length - 1) };
  }

  // One step through the photos, group after group.
  step(delta: 1 | -1) {
    const { group, member } = this.at;
    const next = member + delta;
    if (next >= 0 && next < (this.groups[group]?.length ?? 0)) this.moveTo(group, next);
    else if (delta > 0 && group + 1 < this.groups.length) this.moveTo(group + 1, 0);
    else if (delta < 0 && group > 0) this.moveTo(group - 1, this.groups[group - 1].length - 1);
  }

  togglePick(index: number) {
    const picked = this.picked.filter((other) => other !== index);
    this.picked = picked.length < this.picked.length ? picked : [...picked, index].slice(-2);
  }

  // The current group: its best shot selected, the others ignored; then on to the next group
  // when auto-advance is on.
  keepBestOfCurrent() {
    const group = this.at.group;
    if (this.keepBest([group]) > 0 && settings.value.auto_advance && group + 1 < this.groups.length) {
      this.moveTo(group + 1, 0);
    }
  }

  keepBestOfAll(): number {
    const groups = this.groups.map((_, group) => group);
    return this.keepBest(groups, (outcome, marked) =>
      [tn('bursts.keptAll', outcome.kept, { marked }), leftAlone(outcome)].filter(Boolean).join(' '),
    );
  }

  // Groups that have a best shot, of those asked for.
  keptCount(groups: number[]): number {
    return groups.filter((group) => this.bestOf(group) >= 0).length;
  }

  // The pair the compare view shows from here: the two photos put aside, or else the
  // current photo beside its group's best shot (or beside the next photo, when it is the best).
  comparePair(): [number, number] | null {
    if (this.picked.length === 2) return [this.picked[0], this.picked[1]];
    const group = this.groups[this.at.group];
    const current = this.current;
    if (!group || current < 0) return null;
    const best = this.bestOf(this.at.group);
    const other = best >= 0 && best !== current ? best : group[(this.at.member + 1) % group.length];
    return [current, other];
  }

  // Keeps the best of the groups the photographer left undecided; says which it left alone.
  private keepBest(groups: number[], sentence?: (outcome: KeptBest, marked: string) => string): number {
    const { host } = this;
    const isBest = (index: number) => isBestShot(host.record(index).metrics);
    const members = groups.map((group) => this.groups[group] ?? []);
    const outcome = keepBestOf(members, isBest, (index) => host.record(index));
    if (outcome.marks.length > 0) host.markEach(outcome.marks, sentence && ((marked) => sentence(outcome, marked)));
    else if (outcome.leftBursts > 0) notices.info(leftAlone(outcome));
    return outcome.kept;
  }
}

// "Left 2 bursts (7 photos) as they were: they hold photos you marked."; empty when none.
function leftAlone({ leftBursts, leftPhotos }: KeptBest): string {
  if (leftBursts === 0) return '';
  return tn('bursts.leftAlone', leftBursts, { photos: tn('bursts.photoCount', leftPhotos) });
}
