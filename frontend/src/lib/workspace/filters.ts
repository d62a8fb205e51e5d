// Filters that combine: a photo is shown when it passes every kind of filter in use (status
// AND stars AND album ...), and it passes a kind when it has any of the options chosen there
// (Selected OR Pending). Each option counts the photos it would show among those that pass
// the other kinds, so the counts answer "how many if I add this".
//
// A kind is one declaration in FILTER_KINDS: the values a photo can have in it, which value
// each photo has, and the options made of those values. Everything else (the side panel, the
// chips, the counts, the stored choice) reads that list.
import type { PhotoRecord } from '../api/types';
import { QUALITIES, qualityTest } from '../analysis/quality';
import { t, type MessageKey } from '../i18n/i18n.svelte';
import { cameraText, type PhotoFacts } from '../shoot/facts';
import type { FilterView } from './filter-index';
import { MAX_RATING, ratingOf, STATUSES } from './photo-table';
import { movedAway } from './rejects';

// What the filters read of the open project.
export interface FilterSource {
  readonly paths: readonly string[];
  readonly records: readonly PhotoRecord[];
  readonly facts: readonly (PhotoFacts | undefined)[];
  // The photos as shown (a RAW+JPEG pair is one, its JPEG), in display order.
  readonly order: ArrayLike<number>;
  // The other file of each photo's pair, -1 for none.
  readonly partner: ArrayLike<number>;
  readonly albums: readonly { name: string; record: { color: string } }[];
  readonly blurThreshold: number;
  // The photo files' facts have been read (the camera of each photo is known).
  readonly factsRead: boolean;
}

// A sign drawn before an option: a glyph, a colour dot, or a status dot.
export interface OptionSign {
  glyph?: string;
  color?: string;
  tone?: string;
}

export interface FilterOption {
  key: string;
  label: string;
  sign: OptionSign;
  // The values of its kind that pass it. Only kinds where a photo has one value give an
  // option more than one value, so that its count is the sum of its values' counts.
  accepts: number[];
  // The comparison it belongs to, for kinds that offer several (stars: = ≥ ≤).
  mode?: string;
}

// What one kind knows of the shoot at hand: its values, the options built on them, and the
// values of every photo.
export interface Facet {
  values: readonly string[];
  options: readonly FilterOption[];
  // Calls `add` with each value the photo at `index` has.
  valuesOf(index: number, add: (value: number) => void): void;
}

export interface FilterKind {
  id: string;
  // The title of the side list it shows in; kinds with the same title share the list. A kind
  // without one is offered elsewhere (the moved photos, by the rejects panel).
  panel?: MessageKey;
  // What passes while nothing of the kind is chosen; absent: every photo.
  implicit?: readonly string[];
  // Its values come from the photo files and the paths only, not from the marks or the
  // audit: they are worked out again only when those change.
  fromFiles?: boolean;
  // Its values are known only once the photo files' facts have been read; until then a
  // choice of it is kept but not applied.
  needsFacts?: boolean;
  modes?: { key: string; label: string }[];
  // Listed only when the shoot has two options or more of it (one folder tells nothing).
  onlyWhenSeveral?: boolean;
  facet(source: FilterSource): Facet;
}

// Per kind, the keys of the options chosen; a kind with none chosen lets every photo pass.
export type FilterChoice = Readonly<Record<string, readonly string[]>>;

const STATUS_SIGN: Record<string, OptionSign> = {
  pending: { tone: 'pending' },
  selected: { tone: 'selected' },
  ignored: { tone: 'ignored' },
};

const QUALITY_LABELS: Record<(typeof QUALITIES)[number], MessageKey> = {
  blurry: 'filter.blurry',
  eyesSoft: 'filter.eyesSoft',
  eyesClosed: 'filter.eyesClosed',
  faces: 'filter.faces',
  smiling: 'filter.smiling',
  noFace: 'filter.noFace',
  best: 'filter.best',
};

export const QUALITY_GLYPHS: Record<(typeof QUALITIES)[number], string> = {
  blurry: '≋',
  eyesSoft: '◎',
  eyesClosed: '◡',
  faces: '◉',
  smiling: '☺',
  noFace: '⊘',
  best: '♛',
};

const STAR_MODES = [
  { key: 'ge', label: '≥' },
  { key: 'eq', label: '=' },
  { key: 'le', label: '≤' },
];

// Values 0 (unrated) to 5 stars.
const STAR_VALUES = Array.from({ length: MAX_RATING + 1 }, (_, stars) => String(stars));
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, k) => from + k);

function starOptions(): FilterOption[] {
  const sign = { glyph: '★', tone: 'star' };
  const options: FilterOption[] = [{ key: 'unrated', label: t('rating.unrated'), sign: { glyph: '☆', tone: 'star' }, accepts: [0] }];
  for (let stars = 1; stars <= MAX_RATING; stars++) {
    options.push(
      { key: `ge${stars}`, mode: 'ge', label: t('rating.atLeast', { stars }), sign, accepts: range(stars, MAX_RATING) },
      { key: `eq${stars}`, mode: 'eq', label: t('rating.exactly', { stars }), sign, accepts: [stars] },
      // Unrated photos have fewer stars than any: they count under "so many and under".
      { key: `le${stars}`, mode: 'le', label: t('rating.atMost', { stars }), sign, accepts: range(0, stars) },
    );
  }
  return options;
}

// One option per value, the common case.
function oneEach(values: readonly string[], label: (value: string, at: number) => string, sign: (value: string, at: number) => OptionSign) {
  return values.map((value, at) => ({ key: value, label: label(value, at), sign: sign(value, at), accepts: [at] }));
}

// The values of a kind where every photo has one, worked out once per photo.
function singleValued(size: number, keyOf: (index: number) => string) {
  const codes = new Int32Array(size);
  const seen = new Map<string, number>();
  const keys: string[] = [];
  for (let index = 0; index < codes.length; index++) {
    const key = keyOf(index);
    let code = seen.get(key);
    if (code === undefined) seen.set(key, (code = keys.push(key) - 1));
    codes[index] = code;
  }
  const sorted = [...keys].sort((a, b) => a.localeCompare(b, undefined, { numeric: true }));
  const rank = new Int32Array(keys.length);
  sorted.forEach((key, at) => (rank[seen.get(key)!] = at));
  return { values: sorted, codes: codes.map((code) => rank[code]) };
}

function folderOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

const UNKNOWN_CAMERA = '';

function cameraKey(facts: PhotoFacts | undefined): string {
  if (!facts || (!facts.make && !facts.model && !facts.serial)) return UNKNOWN_CAMERA;
  return [facts.make, facts.model, facts.serial].join('\n');
}

// A body by its model; the serial number is named only where two bodies share the model.
function cameraLabels(keys: readonly string[]): string[] {
  const models = keys.map((key) => {
    const [make = '', model = ''] = key.split('\n');
    return cameraText(make, model);
  });
  return keys.map((key, at) => {
    if (key === UNKNOWN_CAMERA) return t('filter.unknownCamera');
    const serial = key.split('\n')[2];
    const shared = models.some((model, other) => other !== at && model === models[at]);
    return shared && serial ? t('filter.cameraSerial', { camera: models[at], serial }) : models[at];
  });
}

export const FILTER_KINDS: FilterKind[] = [
  {
    id: 'status',
    panel: 'filter.title',
    facet: ({ records }) => ({
      values: STATUSES,
      options: oneEach(STATUSES, (status) => t(`status.${status as (typeof STATUSES)[number]}`), (status) => STATUS_SIGN[status]),
      valuesOf: (index, add) => {
        // A status another tool wrote is none of these: no filter of status shows it.
        const at = STATUSES.indexOf(records[index].status as (typeof STATUSES)[number]);
        if (at >= 0) add(at);
      },
    }),
  },
  {
    id: 'album',
    panel: 'filter.title',
    facet: ({ records, albums }) => {
      const names = albums.map((album) => album.name);
      const place = new Map(names.map((name, at) => [name, at]));
      return {
        values: names,
        options: oneEach(names, (name) => name, (_, at) => ({ color: albums[at].record.color })),
        valuesOf: (index, add) => {
          for (const name of records[index].albums) {
            const at = place.get(name);
            if (at !== undefined) add(at);
          }
        },
      };
    },
  },
  {
    id: 'stars',
    panel: 'rating.title',
    modes: STAR_MODES,
    facet: ({ records }) => ({
      values: STAR_VALUES,
      options: starOptions(),
      valuesOf: (index, add) => add(ratingOf(records[index])),
    }),
  },
  {
    id: 'audit',
    panel: 'filter.quality',
    facet: ({ records, blurThreshold }) => {
      const tests = QUALITIES.map((quality) => qualityTest(quality, blurThreshold));
      return {
        values: QUALITIES,
        options: oneEach(QUALITIES, (quality) => t(QUALITY_LABELS[quality as (typeof QUALITIES)[number]]), (quality) => ({
          glyph: QUALITY_GLYPHS[quality as (typeof QUALITIES)[number]],
          tone: quality,
        })),
        valuesOf: (index, add) => {
          const record = records[index];
          for (let at = 0; at < tests.length; at++) if (tests[at](record)) add(at);
        },
      };
    },
  },
  {
    // Photos whose files left the shoot are out of every view but their own, "Moved away",
    // which shows a pair when either of its files left.
    id: 'moved',
    implicit: ['inShoot'],
    facet: ({ records, partner }) => ({
      values: ['inShoot', 'moved'],
      options: oneEach(['inShoot', 'moved'], (key) => t(key === 'moved' ? 'rejects.movedAway' : 'filter.all'), () => ({ tone: 'moved' })),
      valuesOf: (index, add) => {
        const own = movedAway(records[index]) !== null;
        if (!own) add(0);
        if (own || (partner[index] >= 0 && movedAway(records[partner[index]]) !== null)) add(1);
      },
    }),
  },
  {
    id: 'folder',
    panel: 'filter.folders',
    fromFiles: true,
    onlyWhenSeveral: true,
    facet: ({ paths }) => {
      const { values, codes } = singleValued(paths.length, (index) => folderOf(paths[index]));
      return {
        values,
        options: oneEach(values, (folder) => folder || t('filter.topFolder'), () => ({ glyph: '▸' })),
        valuesOf: (index, add) => add(codes[index]),
      };
    },
  },
  {
    id: 'camera',
    panel: 'filter.cameras',
    fromFiles: true,
    onlyWhenSeveral: true,
    needsFacts: true,
    facet: (shoot) => {
      const { values, codes } = singleValued(shoot.paths.length, (index) => cameraKey(shoot.facts[index]));
      const labels = cameraLabels(values);
      return {
        values,
        options: oneEach(values, (_, at) => labels[at], () => ({ glyph: '◧' })),
        valuesOf: (index, add) => add(codes[index]),
      };
    },
  },
];

export function kindOf(id: string): FilterKind | undefined {
  return FILTER_KINDS.find((kind) => kind.id === id);
}

// The side panel's lists: kinds with the same title share one, in the order of their first.
export function filterPanels(): { title: MessageKey; kinds: FilterKind[] }[] {
  const panels: { title: MessageKey; kinds: FilterKind[] }[] = [];
  for (const kind of FILTER_KINDS) {
    if (!kind.panel) continue;
    const panel = panels.find((candidate) => candidate.title === kind.panel);
    if (panel) panel.kinds.push(kind);
    else panels.push({ title: kind.panel!, kinds: [kind] });
  }
  return panels;
}

// The options a kind lists now: those of the comparison in use, and those of none.
export function listedOptions(kind: FilterKind, view: FilterView, mode: string | undefined): readonly FilterOption[] {
  const options = (view.options[kind.id] ?? []).filter((option) => !option.mode || option.mode === mode);
  return kind.onlyWhenSeveral && options.length < 2 ? [] : options;
}

// --- the choice ----------------------------------------------------------------------

export const NO_FILTERS: FilterChoice = {};

export function isFiltering(choice: FilterChoice): boolean {
  return Object.values(choice).some((keys) => keys.length > 0);
}

export function isChosen(choice: FilterChoice, kind: string, key: string): boolean {
  return choice[kind]?.includes(key) ?? false;
}

function withKind(choice: FilterChoice, kind: string, keys: readonly string[]): FilterChoice {
  const next = { ...choice };
  if (keys.length === 0) delete next[kind];
  else next[kind] = keys;
  return next;
}

// A plain click: this option alone in its kind, or none when it already was.
export function chooseOnly(choice: FilterChoice, kind: string, key: string): FilterChoice {
  const keys = choice[kind] ?? [];
  return withKind(choice, kind, keys.length === 1 && keys[0] === key ? [] : [key]);
}

// Ctrl/⌘-click and the filter keys: the option added to its kind, or taken out of it.
export function toggleOption(choice: FilterChoice, kind: string, key: string): FilterChoice {
  const keys = choice[kind] ?? [];
  return withKind(choice, kind, keys.includes(key) ? keys.filter((other) => other !== key) : [...keys, key]);
}

export function renameOption(choice: FilterChoice, kind: string, from: string, to: string): FilterChoice {
  const keys = choice[kind];
  if (!keys?.includes(from)) return choice;
  return withKind(choice, kind, keys.map((key) => (key === from ? to : key)));
}

export function removeOption(choice: FilterChoice, kind: string, key: string): FilterChoice {
  const keys = choice[kind] ?? [];
  return keys.includes(key) ? withKind(choice, kind, keys.filter((other) => other !== key)) : choice;
}

// A choice read back from storage: only known kinds, and only text keys.
export function readChoice(stored: unknown): FilterChoice {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return NO_FILTERS;
  const choice: Record<string, string[]> = {};
  for (const kind of FILTER_KINDS) {
    const keys = (stored as Record<string, unknown>)[kind.id];
    if (!Array.isArray(keys)) continue;
    const texts = [...new Set(keys.filter((key): key is string => typeof key === 'string'))];
    if (texts.length > 0) choice[kind.id] = texts;
  }
  return choice;
}

// --- what the page shows of the choice ---------------------------------------------------

export interface Chip {
  kind: string;
  key: string;
  label: string;
  sign: OptionSign;
  count: number;
  // The kind cannot apply yet (its facts are still being read).
  waiting: boolean;
}

// The chosen options in the order of the kinds and of the person's choosing.
export function chipsOf(choice: FilterChoice, view: FilterView, source: Pick<FilterSource, 'factsRead'>): Chip[] {
  return FILTER_KINDS.flatMap((kind) =>
    (choice[kind.id] ?? []).map((key) => {
      const option = view.options[kind.id]?.find((candidate) => candidate.key === key);
      return {
        kind: kind.id,
        key,
        label: option?.label ?? key,
        sign: option?.sign ?? {},
        count: view.counts[kind.id]?.[key] ?? 0,
        waiting: Boolean(kind.needsFacts && !source.factsRead),
      };
    }),
  );
}

// Options that no longer exist (a deleted album, a folder gone) are dropped from the choice;
// kinds whose options are not known yet keep theirs.
export function pruneChoice(choice: FilterChoice, view: FilterView, source: Pick<FilterSource, 'factsRead'>): FilterChoice {
  let next = choice;
  for (const kind of FILTER_KINDS) {
    if (kind.needsFacts && !source.factsRead) continue;
    const known = new Set((view.options[kind.id] ?? []).map((option) => option.key));
    for (const key of choice[kind.id] ?? []) if (!known.has(key)) next = removeOption(next, kind.id, key);
  }
  return next;
}
