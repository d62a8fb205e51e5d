// The workspace's keyboard: one table that both handles the keys and fills the help overlay.
// The digit keys follow the keyboard scheme setting: albums on 1-9, or stars on 0-5 with the
// albums moved to Alt+1-9.
import type { KeyboardScheme } from '../api/types';
import type { MessageKey } from '../i18n/i18n.svelte';
import { settings } from '../settings.svelte';
import type { Workspace } from './workspace.svelte';
import { zoom } from './zoom.svelte';
import { ui } from '../ui.svelte';

export interface KeyContext {
  ws: Workspace;
  // How far Up and Down move: a row of the grid, or one photo in the loupe.
  rowLength(): number;
  toggleHelp(): void;
  save(): void;
  // Keys that the view on screen takes before this table (the burst and compare views).
  viewKey?(event: KeyboardEvent): boolean;
}

export interface Shortcut {
  keys: string[];
  label: MessageKey;
  group: 'marking' | 'moving' | 'viewing' | 'albums' | 'bursts' | 'filters';
  // Only in this keyboard scheme; absent: in both.
  scheme?: KeyboardScheme;
  matches(event: KeyboardEvent): boolean;
  run(context: KeyContext, event: KeyboardEvent): void;
}

const mod = (event: KeyboardEvent) => event.ctrlKey || event.metaKey;
const plain = (event: KeyboardEvent) => !mod(event) && !event.altKey;
const letter = (key: string) => (event: KeyboardEvent) => plain(event) && event.key.toLowerCase() === key;
const keyIs =
  (...keys: string[]) =>
  (event: KeyboardEvent) =>
    plain(event) && keys.includes(event.key);

// What a digit key does in the scheme: the album at a place (from 1), or the stars.
export type DigitAction = { album: number } | { stars: number } | null;

export function digitAction(event: KeyboardEvent, scheme = settings.value.keyboard_scheme): DigitAction {
  if (mod(event)) return null;
  if (scheme === 'albums') return !event.altKey && /^[1-9]$/.test(event.key) ? { album: Number(event.key) } : null;
  // Alt+digit is read by the key's place, since Alt changes the character on some layouts (⌥1 is ¡).
  if (event.altKey) return /^Digit[1-9]$/.test(event.code) ? { album: Number(event.code.slice(5)) } : null;
  return /^[0-5]$/.test(event.key) ? { stars: Number(event.key) } : null;
}

// The key that files into the album at a place (from 1), as the help writes it.
export function albumKeyName(place: number, scheme = settings.value.keyboard_scheme): string {
  return scheme === 'ratings' ? `Alt ${place}` : String(place);
}

const albumKey = (event: KeyboardEvent) => {
  const action = digitAction(event);
  return action && 'album' in action ? action.album : 0;
};
const starsKey = (event: KeyboardEvent) => {
  const action = digitAction(event);
  return action && 'stars' in action ? action.stars : -1;
};

// Shift with a marking key adds the filter of that mark, or takes it away: Shift+P the
// selected photos, Shift with an album's key that album, Shift with a stars key so many
// stars and up (0: unrated). Digits are read by the key's place, since Shift changes them.
const STATUS_FILTER_KEYS: Record<string, string> = { p: 'selected', x: 'ignored', u: 'pending' };
const statusFilterKey = (event: KeyboardEvent) => (event.shiftKey && plain(event) ? STATUS_FILTER_KEYS[event.key.toLowerCase()] : undefined);

function filterDigit(event: KeyboardEvent): DigitAction {
  if (!event.shiftKey || !/^Digit\d$/.test(event.code)) return null;
  const digit = event.code.slice(5);
  return digitAction({ key: digit, code: event.code, altKey: event.altKey, ctrlKey: event.ctrlKey, metaKey: event.metaKey } as KeyboardEvent);
}

function toggleDigitFilter(ws: Workspace, event: KeyboardEvent) {
  const action = filterDigit(event);
  if (!action) return;
  if ('stars' in action) ws.chooseFilter('stars', action.stars === 0 ? 'unrated' : `ge${action.stars}`, true);
  else if (ws.albums[action.album - 1]) ws.chooseFilter('album', ws.albums[action.album - 1].name, true);
}

const FILTER_SHORTCUTS: Shortcut[] = [
  {
    keys: ['Shift P', 'Shift X', 'Shift U'],
    label: 'keys.filterStatus',
    group: 'filters',
    matches: (event) => statusFilterKey(event) !== undefined,
    run: ({ ws }, event) => ws.chooseFilter('status', statusFilterKey(event)!, true),
  },
  {
    keys: ['Shift 1 … 9'],
    label: 'keys.filterAlbum',
    group: 'filters',
    scheme: 'albums',
    matches: (event) => filterDigit(event) !== null,
    run: ({ ws }, event) => toggleDigitFilter(ws, event),
  },
  {
    keys: ['Shift 0 … 5'],
    label: 'keys.filterStars',
    group: 'filters',
    scheme: 'ratings',
    matches: (event) => !event.altKey && filterDigit(event) !== null,
    run: ({ ws }, event) => toggleDigitFilter(ws, event),
  },
  {
    keys: ['Shift Alt 1 … 9'],
    label: 'keys.filterAlbum',
    group: 'filters',
    scheme: 'ratings',
    matches: (event) => event.altKey && filterDigit(event) !== null,
    run: ({ ws }, event) => toggleDigitFilter(ws, event),
  },
];

function toggleAlbumAt(ws: Workspace, place: number) {
  const album = ws.albums[place - 1];
  if (album) ws.toggleAlbum(album.name);
}

function move(delta: (context: KeyContext) => number) {
  return (context: KeyContext, event: KeyboardEvent) => context.ws.moveBy(delta(context), event.shiftKey);
}

export const SHORTCUTS: Shortcut[] = [
  ...FILTER_SHORTCUTS,
  { keys: ['P'], label: 'keys.select', group: 'marking', matches: letter('p'), run: ({ ws }) => ws.mark('selected') },
  { keys: ['X'], label: 'keys.ignore', group: 'marking', matches: letter('x'), run: ({ ws }) => ws.mark('ignored') },
  { keys: ['U'], label: 'keys.pending', group: 'marking', matches: letter('u'), run: ({ ws }) => ws.mark('pending') },
  {
    keys: ['Ctrl/⌘ A'],
    label: 'keys.chooseAll',
    group: 'marking',
    matches: (event) => mod(event) && event.key.toLowerCase() === 'a',
    run: ({ ws }) => ws.chooseAll(),
  },
  {
    keys: ['Ctrl/⌘ Z'],
    label: 'keys.undo',
    group: 'marking',
    matches: (event) => mod(event) && !event.shiftKey && event.key.toLowerCase() === 'z',
    run: ({ ws }) => ws.undo(),
  },
  {
    keys: ['Ctrl/⌘ Shift Z', 'Ctrl Y'],
    label: 'keys.redo',
    group: 'marking',
    matches: (event) =>
      (mod(event) && event.shiftKey && event.key.toLowerCase() === 'z') ||
      (event.ctrlKey && !event.shiftKey && event.key.toLowerCase() === 'y'),
    run: ({ ws }) => ws.redo(),
  },
  {
    keys: ['Ctrl/⌘ S'],
    label: 'keys.save',
    group: 'marking',
    matches: (event) => mod(event) && event.key.toLowerCase() === 's',
    run: (context) => context.save(),
  },
  {
    keys: ['←', 'K'],
    label: 'keys.previous',
    group: 'moving',
    matches: (event) => keyIs('ArrowLeft')(event) || letter('k')(event),
    run: move(() => -1),
  },
  {
    keys: ['→', 'J'],
    label: 'keys.next',
    group: 'moving',
    matches: (event) => keyIs('ArrowRight')(event) || letter('j')(event),
    run: move(() => 1),
  },
  { keys: ['↑'], label: 'keys.up', group: 'moving', matches: keyIs('ArrowUp'), run: move((c) => -c.rowLength()) },
  { keys: ['↓'], label: 'keys.down', group: 'moving', matches: keyIs('ArrowDown'), run: move((c) => c.rowLength()) },
  {
    keys: ['Home', 'End'],
    label: 'keys.edges',
    group: 'moving',
    matches: keyIs('Home', 'End'),
    run: ({ ws }, event) => ws.moveToEdge(event.key === 'End', event.shiftKey),
  },
  { keys: ['Shift + ←→↑↓'], label: 'keys.extend', group: 'moving', matches: () => false, run: () => {} },
  {
    keys: ['Space', 'Enter'],
    label: 'keys.loupe',
    group: 'viewing',
    matches: keyIs(' ', 'Enter'),
    run: ({ ws }) => (ws.view = ws.view === 'loupe' ? 'grid' : 'loupe'),
  },
  {
    keys: ['Esc'],
    label: 'keys.back',
    group: 'viewing',
    matches: keyIs('Escape'),
    run: ({ ws }) => (ws.view === 'grid' ? ws.clearChoice() : (ws.view = 'grid')),
  },
  { keys: ['Z'], label: 'keys.zoom', group: 'viewing', matches: letter('z'), run: () => void zoom.keys?.toggle() },
  {
    keys: ['+', '−'],
    label: 'keys.zoomStep',
    group: 'viewing',
    matches: keyIs('+', '=', '-'),
    run: (_, event) => void zoom.keys?.step(event.key === '-' ? 1 / 1.25 : 1.25),
  },
  { keys: ['F'], label: 'keys.faces', group: 'viewing', matches: letter('f'), run: () => zoom.keys?.nextFace() },
  {
    keys: ['F11'],
    label: 'keys.fullScreen',
    group: 'viewing',
    matches: keyIs('F11'),
    run: ({ ws }) => ws.view !== 'grid' && ui.setFullScreen(!ui.fullScreen),
  },
  {
    keys: ['I'],
    label: 'keys.info',
    group: 'viewing',
    matches: letter('i'),
    run: ({ ws }) => {
      ws.infoShown = !ws.infoShown;
      if (ws.infoShown && ws.view === 'grid') ws.view = 'loupe';
    },
  },
  { keys: ['?'], label: 'keys.help', group: 'viewing', matches: (e) => e.key === '?', run: (c) => c.toggleHelp() },
  {
    keys: ['1 … 9'],
    label: 'keys.album',
    group: 'albums',
    scheme: 'albums',
    matches: (event) => albumKey(event) > 0,
    run: ({ ws }, event) => toggleAlbumAt(ws, albumKey(event)),
  },
  {
    keys: ['0 … 5'],
    label: 'keys.rate',
    group: 'marking',
    scheme: 'ratings',
    matches: (event) => starsKey(event) >= 0,
    run: ({ ws }, event) => ws.rateChosen(starsKey(event)),
  },
  {
    keys: ['Alt 1 … 9'],
    label: 'keys.album',
    group: 'albums',
    scheme: 'ratings',
    matches: (event) => albumKey(event) > 0,
    run: ({ ws }, event) => toggleAlbumAt(ws, albumKey(event)),
  },
  { keys: ['B'], label: 'keys.bursts', group: 'bursts', matches: letter('b'), run: ({ ws }) => ws.analysis.toggleBursts() },
  {
    keys: ['A'],
    label: 'keys.keepBest',
    group: 'bursts',
    matches: letter('a'),
    run: ({ ws }) => ws.view === 'bursts' && ws.analysis.bursts.keepBestOfCurrent(),
  },
  {
    keys: ['C'],
    label: 'keys.compare',
    group: 'bursts',
    matches: letter('c'),
    run: ({ ws }) => ws.analysis.compare.openFromView(),
  },
];

// The shortcuts of the scheme in use.
export function activeShortcuts(scheme: KeyboardScheme = settings.value.keyboard_scheme): Shortcut[] {
  return SHORTCUTS.filter((shortcut) => !shortcut.scheme || shortcut.scheme === scheme);
}

// Runs the shortcut for the key, if any; keys typed into a field or a dialog are theirs.
export function handleShortcut(event: KeyboardEvent, context: KeyContext): boolean {
  const target = event.target as HTMLElement | null;
  if (target?.closest('input, textarea, select, [contenteditable="true"], dialog, [role="dialog"]')) return false;
  if (target?.closest('button, a') && (event.key === ' ' || event.key === 'Enter')) return false;
  // Esc leaves full screen before it leaves the view.
  if (ui.fullScreen && event.key === 'Escape') {
    event.preventDefault();
    ui.setFullScreen(false);
    return true;
  }
  if (context.viewKey?.(event)) {
    event.preventDefault();
    return true;
  }
  const shortcut = activeShortcuts().find((candidate) => candidate.matches(event));
  if (!shortcut) return false;
  event.preventDefault();
  shortcut.run(context, event);
  return true;
}
