// The page's side of moving ignored photos out of the shoot (lib/workspace/rejects.ts): the
// confirmation dialog's state, the move and the put-back, each read back from the stored
// document and kept in the history, so that undo puts the photos back and redo moves them
// again.
import { tn } from '../i18n/i18n.svelte';
import { notices } from '../notices.svelte';
import type { Change } from './history.svelte';
import { movedAway, rejectsApi, rejectsFolderName, type MoveAnswer, type MoveChoice } from './rejects';
import type { Workspace } from './workspace.svelte';

export class RejectMoves {
  dialogOpen = $state(false);
  busy = $state(false);

  constructor(private readonly ws: Workspace) {}

  // Moves the records at `indices` as `choice` says; false when it could not be asked.
  async move(choice: MoveChoice, indices: number[]): Promise<boolean> {
    const paths = indices.map((index) => this.ws.table.paths[index]);
    const answer = await this.run('moveRejects', () => rejectsApi.move(this.ws.dir, choice, paths));
    if (!answer) return false;
    this.dialogOpen = false;
    if (answer.moved.length === 0) return true;
    const moved = answer.moved;
    let first = true;
    const change: Change = {
      do: () => {
        if (!first) void this.run('moveRejects', () => rejectsApi.move(this.ws.dir, choice, moved));
        first = false;
        return true;
      },
      undo: () => void this.putBackPaths(moved),
      describe: () => tn('history.moveRejects', this.shownCount(moved)),
    };
    this.ws.history.run(change);
    const shown = this.shownCount(moved);
    const title =
      choice.place === 'trash'
        ? tn('rejects.movedTrash', shown)
        : tn('rejects.movedFolder', shown, { place: `${this.ws.dir.replace(/[\\/]+$/, '')}/${choice.folderName}` });
    notices.undoable(title, () => this.ws.history.undoLatest(change));
    return true;
  }

  // Puts the photos at `indices` (and the moved files of their pairs) back in the shoot.
  async putBack(indices: number[]) {
    const table = this.ws.table;
    const paths = table.withPartners(indices).filter((index) => table.leftTheShoot(index)).map((index) => table.paths[index]);
    if (paths.length === 0) return;
    const choice = this.choiceOf(paths);
    const answer = await this.putBackPaths(paths);
    if (!answer || answer.moved.length === 0) return;
    const back = answer.moved;
    let first = true;
    this.ws.history.run({
      do: () => {
        if (!first) void this.putBackPaths(back);
        first = false;
        return true;
      },
      undo: () => void this.run('moveRejects', () => rejectsApi.move(this.ws.dir, choice, back)),
      describe: () => tn('history.putBack', this.shownCount(back)),
    });
  }

  private putBackPaths(paths: string[]): Promise<MoveAnswer | null> {
    return this.run('putBack', () => rejectsApi.putBack(this.ws.dir, paths)).then((answer) => {
      if (answer && answer.moved.length > 0) notices.info(tn('rejects.putBackDone', this.shownCount(answer.moved)));
      return answer;
    });
  }

  // Sends, then reads the stored document into the page; failures of single files are
  // named, a refused request is told as any other.
  private async run(context: 'moveRejects' | 'putBack', send: () => Promise<MoveAnswer>): Promise<MoveAnswer | null> {
    this.busy = true;
    try {
      await this.ws.sync.readStoredNow();
      const answer = await send();
      await this.ws.sync.readStoredNow();
      if (answer.failed.length > 0) {
        const names = answer.failed.map((failure) => `${failure.path}: ${failure.reason}`).join('\n');
        notices.warning(tn('rejects.failed', answer.failed.length), names);
      }
      return answer;
    } catch (error) {
      notices.error(context, error);
      return null;
    } finally {
      this.busy = false;
    }
  }

  // Photos as the person sees them: a pair moved whole counts once.
  private shownCount(paths: string[]): number {
    const table = this.ws.table;
    return new Set(paths.map((path) => table.indexOf(path)).map((index) => (table.isRawHalf(index) ? table.partner[index] : index))).size;
  }

  // Where the photos lie now, so that an undo of their put-back sends them there again; only
  // the files put back go (`both` keeps to the listed records).
  private choiceOf(paths: string[]): MoveChoice {
    const table = this.ws.table;
    const moved = movedAway(table.records[table.indexOf(paths[0])]);
    const place = moved?.place === 'trash' ? 'trash' : 'folder';
    return { place, folderName: rejectsFolderName(table, this.ws.dir), pairFiles: 'both' };
  }
}
