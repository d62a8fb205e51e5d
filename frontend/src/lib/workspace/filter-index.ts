// The shown photos and every option's count for a choice of filters, kept as the photos
// change: each photo's values as bits per kind, and whether it passes each kind in use.
import { FILTER_KINDS, type Facet, type FilterChoice, type FilterOption, type FilterSource } from './filters';

export interface FilterView {
  // The photos that pass every kind, in display order.
  visible: Int32Array;
  // Per kind, per option key: the photos it shows among those the other kinds let pass.
  counts: Record<string, Record<string, number>>;
  // Per kind, per option key: the photos it holds among all those shown, filters or not.
  totals: Record<string, Record<string, number>>;
  // Per kind, its options for the shoot at hand.
  options: Record<string, readonly FilterOption[]>;
}

// What changed since the last view: the photo files (every kind worked out again), the
// records (every kind but the files' ones), only these photos' records, or nothing (a new
// choice, or a new order).
export type FilterChange = 'files' | 'records' | readonly number[] | 'none';

// The values of every photo in one kind, as bits: photo i has value v when bit v of its
// words masks[i * words ...] is set.
interface Coded {
  facet: Facet;
  words: number;
  masks: Uint32Array;
}

function coded(facet: Facet, size: number): Coded {
  const words = Math.max(1, Math.ceil(facet.values.length / 32));
  const kind = { facet, words, masks: new Uint32Array(size * words) };
  for (let index = 0; index < size; index++) codePhoto(kind, index);
  return kind;
}

function codePhoto(kind: Coded, index: number) {
  const { masks, words } = kind;
  const base = index * words;
  masks.fill(0, base, base + words);
  kind.facet.valuesOf(index, (value) => (masks[base + (value >> 5)] |= 1 << (value & 31)));
}

// Keeps every photo's values and whether it passes each kind, so that a mark of a few photos
// costs the work of those photos and one pass over the shown order, not a new look at every
// record (about 12 ms for 100,000 photos).
export class FilterIndex {
  private kinds: Coded[] = [];
  private threshold = NaN;
  private size = -1;
  private choice: FilterChoice | null = null;
  private order: ArrayLike<number> | null = null;
  private active: { at: number; passes: Uint32Array }[] = [];
  private histograms: Int32Array[] = [];
  private totals: Int32Array[] = [];
  // Per photo: how many kinds in use it fails (0, 1 or 2 for "more"), and the one it fails.
  private failures = new Uint8Array();
  private failed = new Int32Array();
  private shown = new Uint8Array();
  private visible: Int32Array = new Int32Array();

  view(source: FilterSource, choice: FilterChoice, change: FilterChange = 'records'): FilterView {
    const size = source.paths.length;
    const fresh = size !== this.size || change === 'files';
    const recordsNew = fresh || change === 'records' || source.blurThreshold !== this.threshold;
    if (recordsNew) {
      this.kinds = FILTER_KINDS.map((kind, at) =>
        kind.fromFiles && !fresh ? this.kinds[at] : coded(kind.facet(source), size),
      );
      this.size = size;
      this.threshold = source.blurThreshold;
    }
    const incremental = !recordsNew && Array.isArray(change) && choice === this.choice && source.order === this.order;
    const passing = incremental ? this.update(change as readonly number[]) : this.recount(source, choice, change);
    if (passing) this.visible = this.passing(source.order);
    return { visible: this.visible, ...this.counts() };
  }

  private recode(photos: readonly number[]) {
    FILTER_KINDS.forEach((kind, at) => {
      if (!kind.fromFiles) for (const index of photos) codePhoto(this.kinds[at], index);
    });
  }

  // Judges every photo anew; true (the shown photos may differ).
  private recount(source: FilterSource, choice: FilterChoice, change: FilterChange): boolean {
    if (Array.isArray(change)) this.recode(change);
    this.choice = choice;
    this.order = source.order;
    this.active = [];
    FILTER_KINDS.forEach((kind, at) => {
      const keys = choice[kind.id]?.length ? choice[kind.id] : kind.implicit;
      if (!keys?.length || (kind.needsFacts && !source.factsRead)) return;
      const { facet, words } = this.kinds[at];
      const passes = new Uint32Array(words);
      for (const option of facet.options) {
        if (keys.includes(option.key)) for (const value of option.accepts) passes[value >> 5] |= 1 << (value & 31);
      }
      this.active.push({ at, passes });
    });
    this.histograms = this.kinds.map(({ facet }) => new Int32Array(facet.values.length));
    this.totals = this.kinds.map(({ facet }) => new Int32Array(facet.values.length));
    this.failures = new Uint8Array(this.size);
    this.failed = new Int32Array(this.size);
    this.shown = new Uint8Array(this.size);
    const order = source.order;
    for (let at = 0; at < order.length; at++) {
      this.shown[order[at]] = 1;
      this.judge(order[at]);
      this.contribute(order[at], 1);
    }
    return true;
  }

  // Takes the photos' old counts away, works their values out again and counts them anew;
  // true when one of them came into the view or left it.
  private update(photos: readonly number[]): boolean {
    const shown = [...new Set(photos)].filter((index) => this.shown[index] === 1);
    const before = shown.map((index) => this.failures[index] === 0);
    for (const index of shown) this.contribute(index, -1);
    this.recode(photos);
    for (const index of shown) {
      this.judge(index);
      this.contribute(index, 1);
    }
    return shown.some((index, k) => (this.failures[index] === 0) !== before[k]);
  }

  private judge(index: number) {
    let failures = 0;
    for (const { at, passes } of this.active) {
      const { masks, words } = this.kinds[at];
      let passed = false;
      for (let w = 0; w < words && !passed; w++) passed = (masks[index * words + w] & passes[w]) !== 0;
      if (passed) continue;
      this.failed[index] = at;
      if (++failures > 1) break;
    }
    this.failures[index] = failures;
  }

  // A photo counts for every kind when it passes them all, and for the one kind it fails
  // when it fails only that one: it would be shown if that kind's choice were not made.
  private contribute(index: number, sign: number) {
    const failures = this.failures[index];
    for (let at = 0; at < this.kinds.length; at++) {
      this.count(this.totals[at], at, index, sign);
      if (failures === 0 || (failures === 1 && this.failed[index] === at)) this.count(this.histograms[at], at, index, sign);
    }
  }

  private count(histogram: Int32Array, at: number, index: number, sign: number) {
    const { masks, words } = this.kinds[at];
    for (let w = 0; w < words; w++) {
      let bits = masks[index * words + w];
      while (bits !== 0) {
        const low = bits & -bits;
        histogram[w * 32 + 31 - Math.clz32(low)] += sign;
        bits ^= low;
      }
    }
  }

  private passing(order: ArrayLike<number>): Int32Array {
    const visible = new Int32Array(order.length);
    let shown = 0;
    for (let at = 0; at < order.length; at++) if (this.failures[order[at]] === 0) visible[shown++] = order[at];
    return visible.slice(0, shown);
  }

  private counts(): Omit<FilterView, 'visible'> {
    const perOption = (histogram: Int32Array, at: number) => {
      const counts: Record<string, number> = {};
      for (const option of this.kinds[at].facet.options) {
        counts[option.key] = option.accepts.reduce((sum, value) => sum + histogram[value], 0);
      }
      return counts;
    };
    const view: Omit<FilterView, 'visible'> = { counts: {}, totals: {}, options: {} };
    FILTER_KINDS.forEach((kind, at) => {
      view.counts[kind.id] = perOption(this.histograms[at], at);
      view.totals[kind.id] = perOption(this.totals[at], at);
      view.options[kind.id] = this.kinds[at].facet.options;
    });
    return view;
  }
}
