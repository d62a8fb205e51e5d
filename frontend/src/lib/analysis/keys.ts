// The keys of the burst and compare views, taken before the workspace's own: there the
// arrows walk the groups or switch sides, and P, X, U and the digit keys mark the photo in hand.
import { settings } from '../settings.svelte';
import type { KnownStatus } from '../workspace/photo-table';
import { digitAction } from '../workspace/shortcuts';
import type { Analysis } from './analysis.svelte';
import type { Bursts } from './bursts.svelte';
import type { Compare } from './compare.svelte';
import type { AnalysisHost } from './host';

const STATUS_KEYS: Record<string, KnownStatus> = { p: 'selected', x: 'ignored', u: 'pending' };

export function viewKey(event: KeyboardEvent, ws: AnalysisHost, analysis: Analysis): boolean {
  if (event.ctrlKey || event.metaKey || (event.altKey && !digitAction(event))) return false;
  if (ws.view === 'bursts') return burstKey(event, ws, analysis.bursts);
  if (ws.view === 'compare') return compareKey(event, ws, analysis.compare);
  return false;
}

function burstKey(event: KeyboardEvent, ws: AnalysisHost, bursts: Bursts): boolean {
  const { group, member } = bursts.at;
  const moves: Record<string, () => void> = {
    ArrowRight: () => bursts.step(1),
    j: () => bursts.step(1),
    ArrowLeft: () => bursts.step(-1),
    k: () => bursts.step(-1),
    ArrowDown: () => bursts.moveTo(group + 1, member),
    ArrowUp: () => bursts.moveTo(group - 1, member),
    Home: () => bursts.moveTo(0),
    End: () => bursts.moveTo(bursts.groups.length - 1),
    Escape: () => (ws.view = 'grid'),
    ' ': () => openInLoupe(ws, bursts.current),
    Enter: () => openInLoupe(ws, bursts.current),
  };
  const move = moves[event.key.length === 1 ? event.key.toLowerCase() : event.key];
  if (move) {
    move();
    return true;
  }
  if (!markKey(event, ws, bursts.current)) return false;
  if (event.key.toLowerCase() in STATUS_KEYS && settings.value.auto_advance) bursts.step(1);
  return true;
}

function compareKey(event: KeyboardEvent, ws: AnalysisHost, compare: Compare): boolean {
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    compare.active = event.key === 'ArrowLeft' ? 0 : 1;
    return true;
  }
  if (event.key === 'Escape') {
    compare.close();
    return true;
  }
  return markKey(event, ws, compare.activePhoto);
}

// P, X and U mark the photo; the digit keys put it in the album at that place or take it
// out, or (in the ratings scheme) give it stars.
function markKey(event: KeyboardEvent, ws: AnalysisHost, index: number): boolean {
  if (index < 0) return false;
  const status = event.altKey ? undefined : STATUS_KEYS[event.key.toLowerCase()];
  if (status) {
    ws.markEach([{ index, status }]);
    return true;
  }
  const digit = digitAction(event);
  if (digit && 'stars' in digit) {
    ws.rate(digit.stars, [index]);
    return true;
  }
  if (digit) {
    const album = ws.albums[digit.album - 1];
    if (album) ws.setAlbum([index], album.name, !ws.record(index).albums.includes(album.name));
    return true;
  }
  return false;
}

// The loupe on one photo; a filter that hides it gives way, so the loupe can step from it.
export function openInLoupe(ws: AnalysisHost, index: number) {
  if (index < 0) return;
  if (ws.positionOf(index) < 0) ws.setFilter({ kind: 'all' });
  ws.moveTo(index);
  ws.view = 'loupe';
}
