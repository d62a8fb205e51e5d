// What the audit, burst and compare views use of the open project: its photos, where the
// person is, and the marks they make. The workspace is the one host; naming the members here
// keeps this folder from depending on the whole of it.
import type { PhotoRecord } from '../api/types';
import type { Album, PhotoTable } from '../workspace/photo-table';
import type { MarkChange } from '../workspace/marks';
import type { View } from '../workspace/view';
import type { JobsHost } from './jobs.svelte';
import type { Mark } from './keep-best';

export interface AnalysisHost extends JobsHost {
  view: View;
  readonly table: PhotoTable;
  // The photos chosen in the grid, and the project's albums in their order.
  readonly chosen: ReadonlySet<number>;
  readonly albums: readonly Album[];
  record(index: number): PhotoRecord;
  // The photos the filter shows, in order, and where one stands among them (-1 when hidden).
  readonly visible: ArrayLike<number>;
  positionOf(index: number): number;
  moveTo(index: number): void;
  clearFilters(): void;
  // One change that can be undone; `sentence` words its notice around the summary.
  markEach(marks: Mark[], sentence?: (summary: string) => string): void;
  // Marks of any kind, as one change that can be undone.
  changeMarks(changes: MarkChange[]): void;
}
