// The person's corrections of the bursts (the backend keeps them in the photo records, and
// every later grouping and best-shot run follows them): split the current burst before the
// photo in hand, join the first photo of a burst to the burst before it, or make the photo
// in hand its burst's best shot.
import { http } from '../api/client';
import type { CommandAnswer } from '../api/types';
import { notices } from '../notices.svelte';
import type { Workspace } from '../workspace/workspace.svelte';

export type BurstFix = 'split' | 'join' | 'best';

// Which corrections fit the photo in hand.
export function fixesAt(groups: number[][], at: { group: number; member: number }, isBest: boolean): BurstFix[] {
  const fixes: BurstFix[] = [];
  if (!groups[at.group]) return fixes;
  if (at.member > 0) fixes.push('split');
  if (at.member === 0 && at.group > 0) fixes.push('join');
  if (!isBest) fixes.push('best');
  return fixes;
}

// The paths of a burst of the page, with each pair's RAW half left to the backend.
function members(ws: Workspace, group: number[] | undefined) {
  return (group ?? []).map((index) => ({ path: ws.table.paths[index] }));
}

export async function correctBurst(ws: Workspace, fix: BurstFix): Promise<void> {
  const bursts = ws.analysis.bursts;
  const { group, member } = bursts.at;
  const photo = bursts.groups[group]?.[member];
  if (photo === undefined) return;
  try {
    await ws.sync.readStoredNow();
    await http.post<CommandAnswer>('/api/analysis/bursts/correct', {
      project_dir: ws.dir,
      fix,
      photo: ws.table.paths[photo],
      group: members(ws, bursts.groups[group]),
      previous: fix === 'join' ? members(ws, bursts.groups[group - 1]) : [],
    });
    await ws.sync.readStoredNow();
    await bursts.read();
    const at = bursts.groups.findIndex((members) => members.includes(photo));
    if (at >= 0) bursts.moveTo(at, bursts.groups[at].indexOf(photo));
  } catch (error) {
    notices.error('bursts', error);
  }
}
