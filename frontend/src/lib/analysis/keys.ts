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

export function viewKey(event: KeyboardEvent, host: AnalysisHost, analysis: Analysis): boolean {
  if (event.ctrlKey || event.metaKey || (event.altKey && !digitAction(event))) return false;
  if (host.view === 'bursts') return burstKey(event, host, analysis.bursts);
  if (host.view === 'compare') return compareKey(event, host, analysis.compare);
  return false;
}

function burstKey(event: KeyboardEvent, host: AnalysisHost, bursts: Bursts): boolean {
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
    Escape: () => (host.view = 'grid'),
    ' ': () => openInLoupe(host, bursts.current),
    Enter: () => openInLoupe(host, bursts.current),
  };
  const move = moves[event.key.length === 1 ? event.key.toLowerCase() : event.key];
  if (move) {
    move();
    return true;
  }
  if (!markKey(event, host, bursts.current)) return false;
  if (event.key.toLowerCase() in STATUS_KEYS && settings.value.auto_advance) bursts.step(1);
  return true;
}

function compareKey(event: KeyboardEvent, host: AnalysisHost, compare: Compare): boolean {
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    compare.replaceActive(event.key === 'ArrowLeft' ? -1 : 1);
    return true;
  }
  if (event.key === 'Escape') {
    compare.close();
    return true;
  }
  return markKey(event, host, compare.activePhoto);
}

// P, X and U mark the photo; the digit keys put it in the album at that place or take it
// out, or (in the ratings scheme) give it stars.
function markKey(event: KeyboardEvent, host: AnalysisHost, index: number): boolean {
  if (index < 0) return false;
  const status = event.altKey ? undefined : STATUS_KEYS[event.key.toLowerCase()];
  if (status) {
    host.markEach([{ index, status }]);
    return true;
  }
  const digit = digitAction(event);
  if (digit && 'stars' in digit) {
    host.changeMarks([{ index, mark: 'rating', value: digit.stars }]);
    return true;
  }
  if (digit) {
    const album = host.albums[digit.album - 1];
    const action = album && host.record(index).albums.includes(album.name) ? 'remove' : 'add';
    if (album) host.changeMarks([{ index, mark: 'album', value: album.name, action }]);
    return true;
  }
  return false;
}

// The loupe on one photo; a filter that hides it gives way, so the loupe can step from it.
export function openInLoupe(host: AnalysisHost, index: number) {
  if (index < 0) return;
  if (host.positionOf(index) < 0) host.clearFilters();
  host.moveTo(index);
  host.view = 'loupe';
}
